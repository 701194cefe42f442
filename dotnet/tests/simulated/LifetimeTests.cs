// The facade's lifetime under a real collector: Dispose from another thread while frames stream, a
// facade dropped without Dispose, and a process that exits with a facade still streaming.
using System;
using System.Diagnostics;
using System.IO;
using System.Runtime.CompilerServices;
using System.Threading;
using NUnit.Framework;

namespace OrvaneIFCli.Tests
{
    [TestFixture]
    public class LifetimeTests
    {
        /// <summary>Counts frames, and those that arrive after Dispose returned.</summary>
        private sealed class LateFrameCallback : CountingCallback
        {
            internal volatile bool DisposeReturned;
            internal int LateFrames;

            public override void OnGrabCompleted(string cameraId, int scanId, int frameSeq, ImageData imageData, string extraData)
            {
                if (DisposeReturned) Interlocked.Increment(ref LateFrames);
                base.OnGrabCompleted(cameraId, scanId, frameSeq, imageData, extraData);
            }
        }

        [Test]
        public void DisposeFromAnotherThreadWhileStreamingLetsNoFrameFollow200Times()
        {
            for (int round = 0; round < 200; ++round)
            {
                var callback = new LateFrameCallback();
                var facade = new OrvaneIFCli("dispose-race", callback);
                Assert.That(facade.connectOrvane(SimulatedCameras.OneCamera("cam0", 16, 16)), Is.EqualTo(0));
                Assert.That(facade.startGrab("cam0", 1, 0, "{}"), Is.EqualTo(0));
                Assert.That(SimulatedCameras.WaitFor(() => callback.Count > round % 7), Is.True);
                Exception failure = null;
                var disposer = new Thread(() =>
                {
                    try
                    {
                        facade.Dispose();
                        callback.DisposeReturned = true;
                    }
                    catch (Exception error)
                    {
                        failure = error;
                    }
                });
                disposer.Start();
                disposer.Join();
                Assert.That(failure, Is.Null);
                int afterDispose = callback.Count;
                Thread.Sleep(round % 50 == 0 ? 20 : 0);
                Assert.That(callback.Count, Is.EqualTo(afterDispose), "round " + round);
                Assert.That(callback.LateFrames, Is.EqualTo(0), "round " + round);
            }
        }

        [Test]
        public void OperationsFromFourThreadsWhileFramesStreamReturnTheRunnerResultsAndLoseNoFrame()
        {
            var callback = new LastFrameCallback();
            using (var facade = new OrvaneIFCli("busy", callback))
            {
                Assert.That(facade.connectOrvane(SimulatedCameras.OneCamera("cam0", 16, 16)), Is.EqualTo(0));
                Assert.That(facade.startGrab("cam0", 1, 0, "{}"), Is.EqualTo(0));
                var failures = new System.Collections.Concurrent.ConcurrentQueue<string>();
                var callers = new Thread[4];
                for (int t = 0; t < callers.Length; ++t)
                {
                    int gain = 100 + t;
                    callers[t] = new Thread(() =>
                    {
                        for (int i = 0; i < 300; ++i)
                        {
                            if (facade.setGain("cam0", gain) != 0) failures.Enqueue("setGain");
                            int read = facade.getGain("cam0");
                            if (read < 100 || read > 103) failures.Enqueue("getGain " + read);
                            if (facade.getCameraList().Count != 1) failures.Enqueue("getCameraList");
                            if (facade.getExposure("nobody") != -2) failures.Enqueue("getExposure");
                        }
                    });
                    callers[t].Start();
                }
                foreach (Thread caller in callers) caller.Join();
                Assert.That(facade.stopGrab("cam0"), Is.EqualTo(0));
                Assert.That(failures, Is.Empty);
            }
            // Frames stream at rate 0 throughout; every frame number up to the last arrived once.
            Assert.That(callback.Count, Is.GreaterThan(0));
            Assert.That(callback.Count, Is.EqualTo(callback.LastFrameSeq + 1));
        }

        /// <summary>Counts frames and keeps the last frame number.</summary>
        private sealed class LastFrameCallback : CountingCallback
        {
            internal int LastFrameSeq = -1;

            public override void OnGrabCompleted(string cameraId, int scanId, int frameSeq, ImageData imageData, string extraData)
            {
                LastFrameSeq = frameSeq;
                base.OnGrabCompleted(cameraId, scanId, frameSeq, imageData, extraData);
            }
        }

        /// <summary>Tries to dispose of its own facade from inside the third frame.</summary>
        private sealed class SelfDisposingCallback : CountingCallback
        {
            internal OrvaneIFCli Facade;
            internal Exception Refusal;

            public override void OnGrabCompleted(string cameraId, int scanId, int frameSeq, ImageData imageData, string extraData)
            {
                base.OnGrabCompleted(cameraId, scanId, frameSeq, imageData, extraData);
                if (frameSeq != 2) return;
                try
                {
                    Facade.Dispose();
                }
                catch (Exception error)
                {
                    Refusal = error;
                }
            }
        }

        [Test]
        public void DisposeInsideOnGrabCompletedIsRefusedAndTheFacadeStaysLive()
        {
            var callback = new SelfDisposingCallback();
            using (var facade = new OrvaneIFCli("self-dispose", callback))
            {
                callback.Facade = facade;
                Assert.That(facade.connectOrvane(SimulatedCameras.OneCamera("cam0", 16, 16, 1, 8, 1000)), Is.EqualTo(0));
                Assert.That(facade.startGrab("cam0", 1, 0, "{}"), Is.EqualTo(0));
                // Frames go on arriving after the refusal: the runner and the route were left alone.
                Assert.That(SimulatedCameras.WaitFor(() => callback.Count >= 20), Is.True, "frames received: " + callback.Count);
                Assert.That(facade.getInterfaceVersion(), Is.EqualTo("orvane-camera-runner 1.0"));
            }
            Assert.That(callback.Refusal, Is.InstanceOf<InvalidOperationException>());
            Assert.That(callback.Refusal.GetType(), Is.EqualTo(typeof(InvalidOperationException)));
            Assert.That(callback.Refusal.Message, Is.StringStarting("Dispose cannot run inside a frame handler (OnGrabCompleted)"));
        }

        [Test]
        public void OperationsRacingDisposeCompleteOrRaiseObjectDisposedException()
        {
            for (int round = 0; round < 50; ++round)
            {
                var facade = new OrvaneIFCli("race", new CountingCallback());
                Assert.That(facade.connectOrvane(SimulatedCameras.OneCamera("cam0", 16, 16)), Is.EqualTo(0));
                Assert.That(facade.startGrab("cam0", 1, 0, "{}"), Is.EqualTo(0));
                var failures = new System.Collections.Concurrent.ConcurrentQueue<Exception>();
                int refused = 0;
                var callers = new Thread[3];
                for (int t = 0; t < callers.Length; ++t)
                {
                    callers[t] = new Thread(() =>
                    {
                        try
                        {
                            while (true)
                            {
                                if (facade.getGain("cam0") != 100) throw new Exception("getGain");
                                if (facade.getCameraList().Count != 1) throw new Exception("getCameraList");
                                if (facade.getExposure("cam0") != 10000) throw new Exception("getExposure");
                            }
                        }
                        catch (ObjectDisposedException error)
                        {
                            if (error.ObjectName != "OrvaneIFCli") failures.Enqueue(error);
                            Interlocked.Increment(ref refused);
                        }
                        catch (Exception error)
                        {
                            failures.Enqueue(error);
                        }
                    });
                    callers[t].Start();
                }
                Thread.Sleep(round % 5);
                facade.Dispose();
                foreach (Thread caller in callers) Assert.That(caller.Join(30000), Is.True);
                Assert.That(failures, Is.Empty);
                Assert.That(refused, Is.EqualTo(callers.Length));
            }
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static WeakReference StartAndDrop(CountingCallback callback, int frames)
        {
            var facade = new OrvaneIFCli("dropped", callback);
            Assert.That(facade.connectOrvane(SimulatedCameras.OneCamera("cam0", 16, 16, 1, 8, 2000)), Is.EqualTo(0));
            Assert.That(facade.startGrab("cam0", 1, (uint)frames, "{}"), Is.EqualTo(0));
            return new WeakReference(facade);
        }

        [Test]
        public void FacadeDroppedWithoutDisposeStaysAliveAndKeepsReceivingFramesThroughCollections()
        {
            const int frames = 600;
            var callback = new CountingCallback();
            WeakReference dropped = StartAndDrop(callback, frames);
            Assert.That(SimulatedCameras.WaitFor(() =>
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
                return callback.Count == frames;
            }), Is.True, "frames received: " + callback.Count);
            // Its event route roots it: the collector kept it, and its runner with it.
            Assert.That(dropped.IsAlive, Is.True);
            ((OrvaneIFCli)dropped.Target).Dispose();
        }

        [Test]
        [TestCase("return")]
        [TestCase("exit")]
        [TestCase("exit-in-handler")]
        public void ProcessExitsCleanlyWithAFacadeStillStreaming(string how)
        {
            var clock = Stopwatch.StartNew();
            using (Process child = Process.Start(SimulatedCameras.ExitProgram(how)))
            {
                // Read while waiting, so that a child that never ends fails the test instead of holding it.
                System.Threading.Tasks.Task<string> outputRead = child.StandardOutput.ReadToEndAsync();
                System.Threading.Tasks.Task<string> errorsRead = child.StandardError.ReadToEndAsync();
                bool exited = child.WaitForExit(60000);
                if (!exited) child.Kill();
                child.WaitForExit();
                string output = outputRead.Result;
                string errors = errorsRead.Result;
                Assert.That(exited, Is.True, "the child did not exit: " + output + errors);
                // An exit from inside a handler once waited about 40 s for a disposal that joined the
                // exiting thread; without a camera, exiting takes well under a second.
                Assert.That(clock.Elapsed.TotalSeconds < 15, Is.True, "the child took " + clock.Elapsed);
                Assert.That(child.ExitCode, Is.EqualTo(0), output + errors);
                Assert.That(output, Contains.Substring("streaming"));
                // The facade still live at exit was disposed then: its runner stopped before the runtime went.
                Assert.That(output, Contains.Substring("frames after the exit's disposal: 0\n"));
            }
        }
    }
}
