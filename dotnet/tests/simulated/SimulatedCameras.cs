// What the tests over the camera runner share: connect texts for its virtual cameras, and a callback
// that counts frames and waits for them.
using System;
using System.Diagnostics;
using System.Threading;

namespace OrvaneIFCli.Tests
{
    /// <summary>Connect texts for the camera runner.</summary>
    internal static class SimulatedCameras
    {
        /// <summary>One ramp camera; <paramref name="extra"/> is more JSON members for it, e.g. "\"sensorBits\": 12".</summary>
        internal static string OneCamera(string id, int width, int height, int channels = 1, int bitDepth = 8, int frameRate = 0,
                                         string extra = null)
        {
            return "{\"cameras\": [" + Camera(id, width, height, channels, bitDepth, frameRate, extra) + "]}";
        }

        internal static string Camera(string id, int width, int height, int channels = 1, int bitDepth = 8, int frameRate = 0,
                                      string extra = null)
        {
            return "{\"id\": \"" + id + "\", \"width\": " + width + ", \"height\": " + height + ", \"channels\": " + channels +
                   ", \"bitDepth\": " + bitDepth + ", \"frameRate\": " + frameRate + ", \"pattern\": \"ramp\"" +
                   (extra != null ? ", " + extra : "") + "}";
        }

        /// <summary>Waits until <paramref name="done"/> holds, up to <paramref name="seconds"/>; returns whether it did.</summary>
        internal static bool WaitFor(Func<bool> done, double seconds = 30)
        {
            var clock = Stopwatch.StartNew();
            while (!done())
            {
                if (clock.Elapsed.TotalSeconds > seconds) return false;
                Thread.Sleep(1);
            }
            return true;
        }
    }

    /// <summary>Counts frames; safe to read from any thread.</summary>
    internal class CountingCallback : IOrvaneCallback
    {
        private int mCount;

        internal int Count
        {
            get { return Volatile.Read(ref mCount); }
        }

        public virtual void OnGrabCompleted(string cameraId, int scanId, int frameSeq, ImageData imageData, string extraData)
        {
            Interlocked.Increment(ref mCount);
        }
    }
}
