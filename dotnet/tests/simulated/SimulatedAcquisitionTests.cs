// A whole acquisition against the camera runner through the managed facade: every operation with its
// observable effect, a non-ASCII camera name on its round trip, an image trigger and a refused name.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Threading;
using NUnit.Framework;

namespace OrvaneIFCli.Tests
{
    [TestFixture]
    public class SimulatedAcquisitionTests
    {
        private const string Camera = "kamera-\u00fc-\u65e5\u672c";

        /// <summary>Keeps each frame's texts, numbers and first bytes.</summary>
        private sealed class KeepingCallback : IOrvaneCallback
        {
            internal readonly List<string> Lines = new List<string>();
            internal readonly List<byte[]> Pixels = new List<byte[]>();

            public void OnGrabCompleted(string cameraId, int scanId, int frameSeq, ImageData imageData, string extraData)
            {
                var pixels = new byte[Math.Min(8, imageData.width * imageData.height)];
                Marshal.Copy(imageData.image, pixels, 0, pixels.Length);
                lock (Lines)
                {
                    Lines.Add(cameraId + " " + scanId + " " + frameSeq + " " + imageData.width + "x" + imageData.height + " " + extraData);
                    Pixels.Add(pixels);
                }
            }

            internal int Count
            {
                get { lock (Lines) return Lines.Count; }
            }
        }

        [Test]
        public void AcquisitionRunsThroughEveryOperationWithTheRunnerResults()
        {
            var callback = new KeepingCallback();
            string image = Path.Combine(Path.GetTempPath(), "orvane-dotnet-" + Guid.NewGuid().ToString("N") + ".pgm");
            var header = System.Text.Encoding.ASCII.GetBytes("P5\n4 2\n255\n");
            var file = new List<byte>(header);
            file.AddRange(new byte[] { 10, 20, 30, 40, 50, 60, 70, 80 });
            File.WriteAllBytes(image, file.ToArray());
            try
            {
                using (var facade = new OrvaneIFCli("acquisition", callback))
                {
                    Assert.That(facade.getInterfaceVersion(), Is.EqualTo("orvane-camera-runner 1.0"));
                    Assert.That(facade.getAdapterVersion(), Is.EqualTo("OrvaneCameras_CameraRunner.1.0"));
                    Assert.That(facade.stopGrab(Camera), Is.EqualTo(-1), "NotConnected");
                    Assert.That(facade.connectOrvane(SimulatedCameras.OneCamera(Camera, 8, 8, 1, 8, 30)), Is.EqualTo(0));
                    Assert.That(facade.getCameraList(), Is.EqualTo(new[] { Camera }));
                    Assert.That(facade.setExposure(Camera, 5000), Is.EqualTo(0));
                    Assert.That(facade.getExposure(Camera), Is.EqualTo(5000));
                    Assert.That(facade.setGain(Camera, 0), Is.EqualTo(-3), "BadParameter");
                    Assert.That(facade.setGain(Camera, 200), Is.EqualTo(0));
                    Assert.That(facade.getGain(Camera), Is.EqualTo(200));
                    Assert.That(facade.getExposure("nobody"), Is.EqualTo(-2), "UnknownCamera");
                    Assert.That(facade.setCameraSetting(Camera, "{\"frameRate\": 0}"), Is.EqualTo(0));
                    Assert.That(facade.getCameraSetting(Camera), Contains.Substring("\"frameRate\" : 0.0,\n"));
                    Assert.That(facade.changeRunMode(Camera, (RunMode)7), Is.EqualTo(-3), "BadParameter");
                    Assert.That(facade.changeRunMode(Camera, RunMode.SW_TRIGGER), Is.EqualTo(0));
                    Assert.That(facade.getRunMode(Camera), Is.EqualTo(RunMode.SW_TRIGGER));
                    Assert.That(facade.swtrigger(Camera), Is.EqualTo(-6), "NotGrabbing");
                    Assert.That(facade.prepareGrab(Camera, "{\"poolSize\": 2}"), Is.EqualTo(0));
                    Assert.That(facade.startGrab(Camera, 9, 3, "{}"), Is.EqualTo(0));
                    Assert.That(facade.swtrigger(Camera), Is.EqualTo(0));
                    Assert.That(facade.swtrigger(Camera), Is.EqualTo(0));
                    Assert.That(SimulatedCameras.WaitFor(() => callback.Count == 2), Is.True);
                    Assert.That(facade.swtrigger(Camera, image), Is.EqualTo(0));
                    Assert.That(SimulatedCameras.WaitFor(() => callback.Count == 3), Is.True);
                    Assert.That(facade.hookCommand(Camera, "{\"command\": \"bogus\"}"), Is.EqualTo(-3), "BadParameter");
                    facade.logging("a line from the tests");
                    Assert.That(facade.stopGrab(Camera), Is.EqualTo(0));
                    Assert.That(facade.disconnectOrvane(), Is.EqualTo(0));
                    Assert.That(facade.getCameraList(), Is.Empty);
                }
            }
            finally
            {
                File.Delete(image);
            }
            Assert.That(callback.Lines[0], Is.StringStarting(Camera + " 9 0 8x8 {\"camera\":\"" + Camera + "\",\"scan\":9,\"frame\":0,"));
            Assert.That(callback.Lines[1], Contains.Substring("\"trigger\":\"software\""));
            Assert.That(callback.Lines[2], Is.StringStarting(Camera + " 9 2 4x2 "));
            Assert.That(callback.Lines[2], Contains.Substring("\"trigger\":\"image\""));
            Assert.That(callback.Pixels[2], Is.EqualTo(new byte[] { 10, 20, 30, 40, 50, 60, 70, 80 }));
        }

        [Test]
        public void RunnerNameInUseIsRefusedWithInvalidOperationException()
        {
            using (new OrvaneIFCli("twice", new CountingCallback()))
            {
                var error = Assert.Throws<InvalidOperationException>(() => new OrvaneIFCli("twice", new CountingCallback()));
                Assert.That(error.Message, Is.EqualTo("The runner library made no runner named 'twice'."));
            }
            // Released with the first facade, the name serves again.
            using (var again = new OrvaneIFCli("twice", new CountingCallback())) Assert.That(again.getInterfaceVersion(), Is.EqualTo("orvane-camera-runner 1.0"));
        }
    }
}
