// What the tests over the camera runner share: connect texts for its virtual cameras, a callback that
// counts frames and waits for them, and the child program the lifetime tests start.
using System;
using System.Diagnostics;
using System.IO;
using System.Runtime.InteropServices;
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

        /// <summary>
        /// Returns how to start the lifetime tests' child program with <paramref name="arguments"/> on the
        /// runtime running the tests: OrvaneIFCli.ExitProgram.exe under Mono, OrvaneIFCli.ExitProgram.dll
        /// under the .NET host, both beside the assembly; output and errors redirected.
        /// </summary>
        internal static ProcessStartInfo ExitProgram(string arguments)
        {
            string folder = Path.GetDirectoryName(typeof(OrvaneIFCli).Assembly.Location);
            string runtime = Process.GetCurrentProcess().MainModule.FileName;
            string program = Path.Combine(folder, "OrvaneIFCli.ExitProgram.exe");
            if (Type.GetType("Mono.Runtime") == null)
            {
                program = Path.ChangeExtension(program, ".dll");
                // The test host may be a program of its own; the .NET host is the one beside the runtime's folder.
                if (Path.GetFileName(runtime) != "dotnet")
                    runtime = Path.GetFullPath(Path.Combine(RuntimeEnvironment.GetRuntimeDirectory(), "..", "..", "..", "dotnet"));
            }
            return new ProcessStartInfo(runtime, "\"" + program + "\" " + arguments)
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
            };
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
