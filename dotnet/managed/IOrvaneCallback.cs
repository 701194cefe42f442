// The interface an application implements to receive frames from the bridge.
namespace OrvaneIFCli
{
    /// <summary>
    /// Receives every frame a runner acquires. <see cref="OnGrabCompleted"/> runs on the runner's own
    /// thread, once per frame, and the runner waits for it to return. An exception it throws is written to
    /// the runner's log as one line and the next frame still arrives.
    /// </summary>
    public interface IOrvaneCallback
    {
        /// <summary>
        /// Takes one frame: the camera, the scan and frame numbers (the runner's unsigned numbers bit for
        /// bit, so 4294967295 arrives as -1), the image record, whose pixels are valid only during this
        /// call, and the runner's extra-data text (never null).
        /// </summary>
        void OnGrabCompleted(string cameraId, int scanId, int frameSeq, ImageData imageData, string extraData);
    }
}
