// The README's example: grabs five frames from each of the camera runner's default cameras.
using System; using System.Runtime.InteropServices; using System.Threading; using OrvaneIFCli;

class Printer : IOrvaneCallback {  // runs on the runner's thread; the pixels are valid only during the call
    public void OnGrabCompleted(string cameraId, int scanId, int frameSeq, ImageData image, string extraData) =>
        Console.WriteLine($"{cameraId} scan {scanId} frame {frameSeq}: {image.width}x{image.height}, " +
                          $"first pixel {Marshal.ReadByte(image.image)}, {extraData}");
}
static class Grab { static void Main() {
    using (var camera = new OrvaneIFCli.OrvaneIFCli("sim", new Printer())) {
        camera.connectOrvane("");                                  // "": the camera runner's two default cameras
        foreach (string id in camera.getCameraList()) camera.startGrab(id, 1, 5, "{}");
        Thread.Sleep(1000);                                        // frames arrive on the runner's threads meanwhile
    }                                                              // Dispose: the runner goes, no frame follows
}}
