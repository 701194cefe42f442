// Frames from the recording runner: the thread they arrive on, the record's numbers and texts as the
// runner gave them, the pixel address without a copy, and a handler's exception written to the log.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;
using NUnit.Framework;

namespace OrvaneIFCli.RecordingTests
{
    [TestFixture]
    public class FrameEventTests : RecordingFixture
    {
        private const string Name = "frames";

        /// <summary>Keeps every frame's arguments and what it saw of its thread.</summary>
        private sealed class KeepingCallback : IOrvaneCallback
        {
            internal readonly List<object[]> Frames = new List<object[]>();
            internal readonly List<bool> OnRunnerThread = new List<bool>();
            internal int ThrowOnFrame = -1;
            internal int DelayMilliseconds;

            public void OnGrabCompleted(string cameraId, int scanId, int frameSeq, ImageData imageData, string extraData)
            {
                OnRunnerThread.Add(RecordingRunner.orvane_test_onRunnerThread(Name));
                if (DelayMilliseconds > 0) Thread.Sleep(DelayMilliseconds);
                Frames.Add(new object[] { cameraId, scanId, frameSeq, imageData.width, imageData.height, imageData.channel, imageData.bitDepth, imageData.image, extraData });
                if (frameSeq == ThrowOnFrame) throw new InvalidOperationException("boom\r\nsecond line");
            }
        }

        private KeepingCallback mCallback;
        private OrvaneIFCli mFacade;
        private IntPtr mPixels;

        protected override void SetUp()
        {
            mCallback = new KeepingCallback();
            mFacade = new OrvaneIFCli(Name, mCallback);
            mPixels = Marshal.AllocHGlobal(64);
        }

        protected override void TearDown()
        {
            mFacade.Dispose();
            Marshal.FreeHGlobal(mPixels);
        }

        private bool Deliver(byte[] cameraId, uint scanId, uint frameSeq, long width, long height, byte[] extraData)
        {
            return RecordingRunner.DeliverFrame(Name, cameraId, scanId, frameSeq, width, height, 3, 16, mPixels, extraData);
        }

        [Test]
        public void FrameArrivesOnTheRunnerThreadWithTheRunnerPixelAddressBeforeTheRunnerCallReturns()
        {
            mCallback.DelayMilliseconds = 50;
            Assert.That(Deliver(new byte[] { 0x63, 0x00, 0xc3, 0xa4 }, 7, 41, 640, 480, Encoding.UTF8.GetBytes("{\"x\":\"\u00fc\"}")), Is.True);
            // The runner's call returned only after OnGrabCompleted had returned.
            Assert.That(mCallback.Frames.Count, Is.EqualTo(1));
            Assert.That(mCallback.OnRunnerThread, Is.EqualTo(new[] { true }));
            Assert.That(mCallback.Frames[0], Is.EqualTo(new object[] { "c\u0000\u00e4", 7, 41, 640, 480, 3, 16, mPixels, "{\"x\":\"\u00fc\"}" }));
        }

        [Test]
        public void LargestNumbersArriveBitForBitAndSizesAsTheirLow32Bits()
        {
            Deliver(new byte[] { 0x61 }, 4294967295u, 4294967295u, (1L << 32) + 5, 0x80000000L, new byte[0]);
            Assert.That(mCallback.Frames[0], Is.EqualTo(new object[] { "a", -1, -1, 5, int.MinValue, 3, 16, mPixels, "" }));
        }

        [Test]
        public void HandlerExceptionIsLoggedAsOneLineAndLaterFramesArrive()
        {
            mCallback.ThrowOnFrame = 3;
            for (uint frame = 0; frame < 6; ++frame) Assert.That(Deliver(new byte[] { 0x63, 0x61, 0x6d }, 1, frame, 4, 4, new byte[0]), Is.True);
            Assert.That(mCallback.Frames.Count, Is.EqualTo(6));
            string line = "OnGrabCompleted failed for camera 'cam' frame 3: System.InvalidOperationException: boom second line";
            Assert.That(RecordingRunner.Calls(Name), Is.EqualTo(new[] { RecordingRunner.Line("logging", new[] { line }) }));
        }

        [Test]
        public void NoFrameEntersAfterDispose()
        {
            Deliver(new byte[] { 0x61 }, 1, 0, 4, 4, new byte[0]);
            mFacade.Dispose();
            Assert.That(Deliver(new byte[] { 0x61 }, 1, 1, 4, 4, new byte[0]), Is.False);
            Assert.That(mCallback.Frames.Count, Is.EqualTo(1));
        }
    }
}
