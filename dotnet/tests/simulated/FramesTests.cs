// Frames from the camera runner through the managed facade: the ramp read pixel by pixel from the
// runner's own buffer, the runner's threads, garbage collections while frames stream, a throwing handler.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using System.Threading;
using NUnit.Framework;

namespace OrvaneIFCli.Tests
{
    [TestFixture]
    public class FramesTests
    {
        /// <summary>Copies every frame's samples out during the call, widened to 32 bits.</summary>
        private sealed class CopyingCallback : IOrvaneCallback
        {
            internal readonly List<int[]> Samples = new List<int[]>();
            internal readonly List<int> FrameSeqs = new List<int>();
            internal readonly List<ImageData> Images = new List<ImageData>();

            public void OnGrabCompleted(string cameraId, int scanId, int frameSeq, ImageData imageData, string extraData)
            {
                int count = imageData.width * imageData.height * imageData.channel;
                var samples = new int[count];
                if (imageData.bitDepth == 8)
                {
                    var bytes = new byte[count];
                    Marshal.Copy(imageData.image, bytes, 0, count);
                    for (int i = 0; i < count; ++i) samples[i] = bytes[i];
                }
                else
                {
                    var shorts = new short[count];
                    Marshal.Copy(imageData.image, shorts, 0, count);
                    for (int i = 0; i < count; ++i) samples[i] = (ushort)shorts[i];
                }
                lock (Samples)
                {
                    Samples.Add(samples);
                    FrameSeqs.Add(frameSeq);
                    Images.Add(imageData);
                }
            }
        }

        [Test]
        [TestCase(1, 8, 8, 300, 4)]
        [TestCase(3, 8, 8, 300, 4)]
        [TestCase(1, 16, 16, 300, 4)]
        [TestCase(3, 16, 16, 300, 4)]
        [TestCase(1, 16, 12, 300, 2000)]
        public void RampArrivesSampleBySampleFromTheRunnerBuffer(int channels, int bitDepth, int sensorBits, int width, int height)
        {
            const int frames = 3;
            var callback = new CopyingCallback();
            using (var facade = new OrvaneIFCli("ramp", callback))
            {
                Assert.That(facade.connectOrvane(SimulatedCameras.OneCamera("cam0", width, height, channels, bitDepth, 0,
                                                                            "\"sensorBits\": " + sensorBits)), Is.EqualTo(0));
                Assert.That(facade.startGrab("cam0", 1, frames, "{}"), Is.EqualTo(0));
                Assert.That(SimulatedCameras.WaitFor(() => { lock (callback.Samples) return callback.Samples.Count == frames; }), Is.True);
                facade.stopGrab("cam0");
            }
            int modulus = 1 << sensorBits;
            for (int f = 0; f < frames; ++f)
            {
                int n = callback.FrameSeqs[f];
                Assert.That(n, Is.EqualTo(f));
                ImageData image = callback.Images[f];
                Assert.That(new[] { image.width, image.height, image.channel, image.bitDepth }, Is.EqualTo(new[] { width, height, channels, bitDepth }));
                Assert.That(image.image, Is.Not.EqualTo(IntPtr.Zero));
                int[] samples = callback.Samples[f];
                for (int y = 0; y < height; ++y)
                {
                    for (int x = 0; x < width; ++x)
                    {
                        for (int c = 0; c < channels; ++c)
                        {
                            int expected = (x + 2 * y + 3 * n + 85 * c) % modulus;
                            int actual = samples[(y * width + x) * channels + c];
                            if (actual != expected)
                                Assert.Fail("frame {0} x {1} y {2} channel {3}: {4}, expected {5}", n, x, y, c, actual, expected);
                        }
                    }
                }
            }
        }

        /// <summary>Notes the managed thread of every frame, per camera.</summary>
        private sealed class ThreadNotingCallback : IOrvaneCallback
        {
            internal readonly Dictionary<string, HashSet<int>> Threads = new Dictionary<string, HashSet<int>>();
            internal int Count;

            public void OnGrabCompleted(string cameraId, int scanId, int frameSeq, ImageData imageData, string extraData)
            {
                lock (Threads)
                {
                    if (!Threads.ContainsKey(cameraId)) Threads[cameraId] = new HashSet<int>();
                    Threads[cameraId].Add(Thread.CurrentThread.ManagedThreadId);
                    ++Count;
                }
            }
        }

        [Test]
        public void EachCameraFramesArriveOnItsOwnRunnerThread()
        {
            var callback = new ThreadNotingCallback();
            using (var facade = new OrvaneIFCli("threads", callback))
            {
                string config = "{\"cameras\": [" + SimulatedCameras.Camera("a", 8, 8) + ", " + SimulatedCameras.Camera("b", 8, 8) + "]}";
                Assert.That(facade.connectOrvane(config), Is.EqualTo(0));
                facade.startGrab("a", 1, 50, "");
                facade.startGrab("b", 1, 50, "");
                Assert.That(SimulatedCameras.WaitFor(() => { lock (callback.Threads) return callback.Count == 100; }), Is.True);
                facade.disconnectOrvane();
            }
            int self = Thread.CurrentThread.ManagedThreadId;
            Assert.That(callback.Threads["a"].Count, Is.EqualTo(1));
            Assert.That(callback.Threads["b"].Count, Is.EqualTo(1));
            Assert.That(callback.Threads["a"].Single(), Is.Not.EqualTo(self));
            Assert.That(callback.Threads["b"].Single(), Is.Not.EqualTo(self));
            Assert.That(callback.Threads["a"].Single(), Is.Not.EqualTo(callback.Threads["b"].Single()));
        }

        /// <summary>Marks each frame number seen, and allocates as a handler would.</summary>
        private sealed class MarkingCallback : CountingCallback
        {
            internal readonly int[] Seen;
            internal MarkingCallback(int frames) { Seen = new int[frames]; }

            public override void OnGrabCompleted(string cameraId, int scanId, int frameSeq, ImageData imageData, string extraData)
            {
                var garbage = new byte[256];
                garbage[0] = Marshal.ReadByte(imageData.image);
                Interlocked.Increment(ref Seen[frameSeq]);
                base.OnGrabCompleted(cameraId, scanId, frameSeq, imageData, extraData);
            }
        }

        [Test]
        public void GarbageCollectionsWhile10000FramesStreamLoseNone()
        {
            const int frames = 10000;
            var callback = new MarkingCallback(frames);
            using (var facade = new OrvaneIFCli("collections", callback))
            {
                Assert.That(facade.connectOrvane(SimulatedCameras.OneCamera("cam0", 32, 32)), Is.EqualTo(0));
                Assert.That(facade.startGrab("cam0", 1, frames, "{}"), Is.EqualTo(0));
                Assert.That(SimulatedCameras.WaitFor(() =>
                {
                    GC.Collect();
                    GC.WaitForPendingFinalizers();
                    return callback.Count == frames;
                }, 120), Is.True, "frames received: " + callback.Count);
                Assert.That(facade.getCameraSetting("cam0"), Contains.Substring("\"delivered\" : 10000"));
            }
            Assert.That(callback.Seen.All(times => times == 1), Is.True);
        }

        /// <summary>An exception whose Message getter throws in turn.</summary>
        private sealed class UnreadableMessageException : Exception
        {
            public override string Message
            {
                get { throw new InvalidOperationException("no message"); }
            }
        }

        /// <summary>Fails its third frame in the way the test asks: an unreadable exception, or an abort of the runner's thread.</summary>
        private sealed class ThirdFrameFailure : CountingCallback
        {
            internal string How;

            public override void OnGrabCompleted(string cameraId, int scanId, int frameSeq, ImageData imageData, string extraData)
            {
                base.OnGrabCompleted(cameraId, scanId, frameSeq, imageData, extraData);
                if (frameSeq != 2) return;
                if (How == "unreadable") throw new UnreadableMessageException();
#if XUNIT
#pragma warning disable SYSLIB0006 // the point: what an abort does to the runner's thread
#endif
                Thread.CurrentThread.Abort();
#if XUNIT
#pragma warning restore SYSLIB0006
#endif
            }
        }

        private static bool IsMono
        {
            get { return Type.GetType("Mono.Runtime") != null; }
        }

        /// <summary>What the runner's log says of the third frame's failure, on the runtime running the tests.</summary>
        private static string ThirdFrameLogLine(string how)
        {
            const string Start = "[orvane-camera-runner failing] OnGrabCompleted failed for camera 'cam0' frame 2: ";
            if (how == "unreadable")
                return Start + typeof(UnreadableMessageException).FullName + ": (its Message could not be read: System.InvalidOperationException)";
            // Mono aborts the thread; the .NET runtime has no thread aborts and throws instead.
            return Start + (IsMono ? "System.Threading.ThreadAbortException: " : "System.PlatformNotSupportedException: ");
        }

        [Test]
        [TestCase("unreadable")]
        [TestCase("abort")]
        public void HandlerFailureOfAnyKindIsLoggedAndTheCameraGoesOnAndEndsItsAcquisition(string how)
        {
            string log = Path.Combine(Path.GetTempPath(), "orvane-dotnet-" + Guid.NewGuid().ToString("N") + ".log");
            var callback = new ThirdFrameFailure { How = how };
            try
            {
                using (var facade = new OrvaneIFCli("failing", callback))
                {
                    string config = "{\"logFile\": \"" + log + "\", \"cameras\": [" + SimulatedCameras.Camera("cam0", 8, 8) + "]}";
                    Assert.That(facade.connectOrvane(config), Is.EqualTo(0));
                    Assert.That(facade.startGrab("cam0", 1, 5, "{}"), Is.EqualTo(0));
                    Assert.That(SimulatedCameras.WaitFor(() => callback.Count == 5), Is.True, "frames received: " + callback.Count);
                    // The acquisition ended as asked, so the camera takes the next one.
                    Assert.That(SimulatedCameras.WaitFor(() => facade.getCameraSetting("cam0").Contains("\"grabbing\" : false")), Is.True,
                                facade.getCameraSetting("cam0"));
                    Assert.That(facade.startGrab("cam0", 2, 3, "{}"), Is.EqualTo(0));
                    Assert.That(SimulatedCameras.WaitFor(() => callback.Count == 8), Is.True, "frames received: " + callback.Count);
                    facade.disconnectOrvane();
                }
                string[] failures = File.ReadAllLines(log).Where(line => line.Contains("OnGrabCompleted")).ToArray();
                Assert.That(failures.Length, Is.EqualTo(2), string.Join("\n", failures));
                Assert.That(failures[0], Is.StringStarting(ThirdFrameLogLine(how)));
                Assert.That(failures[1], Is.StringStarting(ThirdFrameLogLine(how)));
            }
            finally
            {
                File.Delete(log);
            }
        }

        /// <summary>Throws on every tenth frame.</summary>
        private sealed class TenthFrameThrower : CountingCallback
        {
            public override void OnGrabCompleted(string cameraId, int scanId, int frameSeq, ImageData imageData, string extraData)
            {
                base.OnGrabCompleted(cameraId, scanId, frameSeq, imageData, extraData);
                if (frameSeq % 10 == 9) throw new InvalidOperationException("tenth frame " + frameSeq);
            }
        }

        [Test]
        public void HandlerThrowingOnEveryTenthFrameIsLoggedAndEveryFrameArrives()
        {
            string log = Path.Combine(Path.GetTempPath(), "orvane-dotnet-" + Guid.NewGuid().ToString("N") + ".log");
            var callback = new TenthFrameThrower();
            try
            {
                using (var facade = new OrvaneIFCli("thrower", callback))
                {
                    string config = "{\"logFile\": \"" + log + "\", \"cameras\": [" + SimulatedCameras.Camera("cam0", 8, 8) + "]}";
                    Assert.That(facade.connectOrvane(config), Is.EqualTo(0));
                    Assert.That(facade.startGrab("cam0", 1, 100, "{}"), Is.EqualTo(0));
                    Assert.That(SimulatedCameras.WaitFor(() => callback.Count == 100), Is.True);
                    facade.disconnectOrvane();
                }
                var expected = Enumerable.Range(0, 10).Select(i => 10 * i + 9).Select(frame =>
                    "[orvane-camera-runner thrower] OnGrabCompleted failed for camera 'cam0' frame " + frame +
                    ": System.InvalidOperationException: tenth frame " + frame);
                Assert.That(File.ReadAllLines(log).Where(line => line.Contains("OnGrabCompleted")), Is.EqualTo(expected));
            }
            finally
            {
                File.Delete(log);
            }
        }
    }
}
