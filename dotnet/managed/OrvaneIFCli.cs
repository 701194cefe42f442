// The facade: what a .NET application constructs over a named runner, calls for every operation and
// disposes of. It owns the native facade and the event route; conversions and rules are the bridge's.
using System;
using System.Collections.Generic;
using System.Threading;

namespace OrvaneIFCli
{
    /// <summary>
    /// One runner, driven by one application. Every operation runs on the caller's thread, converts its
    /// texts to the thread's code page, calls the runner operation of the same name and returns the
    /// runner's result unchanged. Frames arrive on the runner's threads at the callback's
    /// <see cref="IOrvaneCallback.OnGrabCompleted"/>.
    /// </summary>
    /// <remarks>
    /// Errors: <see cref="ArgumentNullException"/> for a null text or callback, <see cref="ArgumentException"/>
    /// and <see cref="ArgumentOutOfRangeException"/> for texts that do not convert,
    /// <see cref="InvalidOperationException"/> when the runner library makes no runner under the name,
    /// <see cref="ObjectDisposedException"/> after disposal, <see cref="InsufficientMemoryException"/>, and
    /// <see cref="System.Runtime.InteropServices.SEHException"/> for a C++ exception of the runner library or
    /// of the JSON reader (a JSON text nested 1000 levels deep gives "Exceeded stackLimit in readValue()."),
    /// with its C++ type in <c>Data["OrvaneIFCli.NativeType"]</c>. A facade that is never disposed stays
    /// alive and receiving frames (its event route roots it) until the process exits, which disposes of it.
    /// </remarks>
    public class OrvaneIFCli : IDisposable
    {
        private readonly IOrvaneCallback mCallback;
        private readonly FacadeHandle mOrvaneIFCaller;
        private FrameRoute mOrvaneIFCallback;
        // Set once at process exit, read by every frame: a plain volatile flag, no lock on the frame path.
        private volatile bool mAbandoned;

        /// <summary>
        /// Creates the runner named <paramref name="name"/> through the runner library's factory, with
        /// frames going to <paramref name="callback"/>. Throws ArgumentNullException ("callback") for a
        /// null callback before anything else, ArgumentNullException for a null name,
        /// InvalidOperationException when the factory makes no runner, and what the factory raises; a
        /// failed construction leaves nothing behind.
        /// </summary>
        public unsafe OrvaneIFCli(string name, IOrvaneCallback callback)
        {
            mCallback = callback;
            // The route first, as the runner may call back as soon as it exists. No callback, no route:
            // the bridge refuses a null entry as a null callback.
            FrameRoute route = callback != null ? new FrameRoute(this) : null;
            NativeMethods.Error error;
            FacadeHandle handle;
            fixed (char* units = name)
            {
                handle = NativeMethods.orvane_dotnet_create(units, NativeResults.Length(name),
                                                            route != null ? route.Entry : IntPtr.Zero,
                                                            route != null ? route.Context : IntPtr.Zero, out error);
            }
            if (error.Kind != 0)
            {
                handle.Dispose();
                if (route != null) route.Release();
                NativeResults.Check(ref error);
            }
            mOrvaneIFCaller = handle;
            mOrvaneIFCallback = route;
            ExitDisposal.Register(this);
        }

        /// <summary>
        /// Destroys the runner by name (no frame arrives after this returns), then releases the event
        /// route; operations under way on other threads finish first, later ones throw
        /// ObjectDisposedException. A second call does nothing. Throws InvalidOperationException inside an
        /// OnGrabCompleted (of any facade), where it would wait for itself; the facade then stays live.
        /// </summary>
        public void Dispose()
        {
            Dispose(true);
            GC.SuppressFinalize(this);
        }

        /// <summary>
        /// <c>true</c> releases the runner and then the event route; <c>false</c> releases nothing native.
        /// </summary>
        protected virtual void Dispose(bool disposing)
        {
            if (!disposing) return;
            NativeMethods.Error error;
            NativeMethods.orvane_dotnet_dispose(mOrvaneIFCaller, out error);
            // A refused disposal leaves the runner, so the route it calls must stay.
            NativeResults.Check(ref error);
            FrameRoute route = Interlocked.Exchange(ref mOrvaneIFCallback, null);
            if (route != null) route.Release();
            ExitDisposal.Unregister(this);
        }

        // Acquisition control.

        /// <summary>Connects the runner with <paramref name="config"/>, passed on as it comes.</summary>
        public unsafe int connectOrvane(string config)
        {
            NativeMethods.Error error;
            int result;
            fixed (char* c = config) result = NativeMethods.orvane_dotnet_connectOrvane(mOrvaneIFCaller, c, NativeResults.Length(config), out error);
            NativeResults.Check(ref error);
            return result;
        }

        /// <summary>Disconnects the runner.</summary>
        public int disconnectOrvane()
        {
            NativeMethods.Error error;
            int result = NativeMethods.orvane_dotnet_disconnectOrvane(mOrvaneIFCaller, out error);
            NativeResults.Check(ref error);
            return result;
        }

        /// <summary>
        /// Returns the runner's camera identifiers in its order (an empty list when it has none); the
        /// runner's result code is dropped.
        /// </summary>
        public List<String> getCameraList()
        {
            NativeMethods.Error error;
            IntPtr texts = NativeMethods.orvane_dotnet_getCameraList(mOrvaneIFCaller, out error);
            return NativeResults.TakeList(texts, ref error);
        }

        /// <summary>
        /// Prepares acquisition; <paramref name="param"/> is a JSON text, parsed leniently (a text that is
        /// not JSON arrives as a null document).
        /// </summary>
        public unsafe int prepareGrab(string cameraId, string param)
        {
            NativeMethods.Error error;
            int result;
            fixed (char* c = cameraId)
            fixed (char* p = param)
            {
                result = NativeMethods.orvane_dotnet_prepareGrab(mOrvaneIFCaller, c, NativeResults.Length(cameraId), p,
                                                                 NativeResults.Length(param), out error);
            }
            NativeResults.Check(ref error);
            return result;
        }

        /// <summary>Starts acquisition of <paramref name="frameCount"/> frames under <paramref name="scanId"/>; <paramref name="inspectParam"/> is a JSON text.</summary>
        public unsafe int startGrab(string cameraId, uint scanId, uint frameCount, string inspectParam)
        {
            NativeMethods.Error error;
            int result;
            fixed (char* c = cameraId)
            fixed (char* p = inspectParam)
            {
                result = NativeMethods.orvane_dotnet_startGrab(mOrvaneIFCaller, c, NativeResults.Length(cameraId), scanId,
                                                               frameCount, p, NativeResults.Length(inspectParam), out error);
            }
            NativeResults.Check(ref error);
            return result;
        }

        /// <summary>Stops acquisition; no frame of the camera follows when the runner says so.</summary>
        public unsafe int stopGrab(string cameraId)
        {
            NativeMethods.Error error;
            int result;
            fixed (char* c = cameraId) result = NativeMethods.orvane_dotnet_stopGrab(mOrvaneIFCaller, c, NativeResults.Length(cameraId), out error);
            NativeResults.Check(ref error);
            return result;
        }

        /// <summary>Triggers the camera by software with the image file at <paramref name="imagePath"/>.</summary>
        public unsafe int swtrigger(string cameraId, string imagePath)
        {
            NativeMethods.Error error;
            int result;
            fixed (char* c = cameraId)
            fixed (char* p = imagePath)
            {
                result = NativeMethods.orvane_dotnet_swtriggerImage(mOrvaneIFCaller, c, NativeResults.Length(cameraId), p,
                                                                    NativeResults.Length(imagePath), out error);
            }
            NativeResults.Check(ref error);
            return result;
        }

        /// <summary>Triggers the camera by software.</summary>
        public unsafe int swtrigger(string cameraId)
        {
            NativeMethods.Error error;
            int result;
            fixed (char* c = cameraId) result = NativeMethods.orvane_dotnet_swtrigger(mOrvaneIFCaller, c, NativeResults.Length(cameraId), out error);
            NativeResults.Check(ref error);
            return result;
        }

        // Camera parameters, versions and logging.

        /// <summary>Sets the exposure; <paramref name="value"/> passes unchanged.</summary>
        public unsafe int setExposure(string cameraId, int value)
        {
            NativeMethods.Error error;
            int result;
            fixed (char* c = cameraId) result = NativeMethods.orvane_dotnet_setExposure(mOrvaneIFCaller, c, NativeResults.Length(cameraId), value, out error);
            NativeResults.Check(ref error);
            return result;
        }

        /// <summary>Returns the runner's number as it is.</summary>
        public unsafe int getExposure(string cameraId)
        {
            NativeMethods.Error error;
            int result;
            fixed (char* c = cameraId) result = NativeMethods.orvane_dotnet_getExposure(mOrvaneIFCaller, c, NativeResults.Length(cameraId), out error);
            NativeResults.Check(ref error);
            return result;
        }

        /// <summary>Sets the gain; <paramref name="value"/> passes unchanged.</summary>
        public unsafe int setGain(string cameraId, int value)
        {
            NativeMethods.Error error;
            int result;
            fixed (char* c = cameraId) result = NativeMethods.orvane_dotnet_setGain(mOrvaneIFCaller, c, NativeResults.Length(cameraId), value, out error);
            NativeResults.Check(ref error);
            return result;
        }

        /// <summary>Returns the runner's number as it is.</summary>
        public unsafe int getGain(string cameraId)
        {
            NativeMethods.Error error;
            int result;
            fixed (char* c = cameraId) result = NativeMethods.orvane_dotnet_getGain(mOrvaneIFCaller, c, NativeResults.Length(cameraId), out error);
            NativeResults.Check(ref error);
            return result;
        }

        /// <summary>Changes the camera settings given in the JSON text <paramref name="param"/>.</summary>
        public unsafe int setCameraSetting(string cameraId, string param)
        {
            NativeMethods.Error error;
            int result;
            fixed (char* c = cameraId)
            fixed (char* p = param)
            {
                result = NativeMethods.orvane_dotnet_setCameraSetting(mOrvaneIFCaller, c, NativeResults.Length(cameraId), p,
                                                                      NativeResults.Length(param), out error);
            }
            NativeResults.Check(ref error);
            return result;
        }

        /// <summary>Returns the camera's settings document as styled JSON text (three blanks per level, a final line feed).</summary>
        public unsafe string getCameraSetting(string cameraId)
        {
            NativeMethods.Error error;
            IntPtr texts;
            fixed (char* c = cameraId) texts = NativeMethods.orvane_dotnet_getCameraSetting(mOrvaneIFCaller, c, NativeResults.Length(cameraId), out error);
            return NativeResults.TakeText(texts, ref error);
        }

        /// <summary>Hands <paramref name="mode"/> to the runner by number, without a range test.</summary>
        public unsafe int changeRunMode(string cameraId, RunMode mode)
        {
            NativeMethods.Error error;
            int result;
            fixed (char* c = cameraId) result = NativeMethods.orvane_dotnet_changeRunMode(mOrvaneIFCaller, c, NativeResults.Length(cameraId), (int)mode, out error);
            NativeResults.Check(ref error);
            return result;
        }

        /// <summary>Returns the runner's run mode by number, without a range test.</summary>
        public unsafe RunMode getRunMode(string cameraId)
        {
            NativeMethods.Error error;
            int result;
            fixed (char* c = cameraId) result = NativeMethods.orvane_dotnet_getRunMode(mOrvaneIFCaller, c, NativeResults.Length(cameraId), out error);
            NativeResults.Check(ref error);
            return (RunMode)result;
        }

        /// <summary>Hands the JSON command text <paramref name="param"/> to the camera.</summary>
        public unsafe int hookCommand(string cameraId, string param)
        {
            NativeMethods.Error error;
            int result;
            fixed (char* c = cameraId)
            fixed (char* p = param)
            {
                result = NativeMethods.orvane_dotnet_hookCommand(mOrvaneIFCaller, c, NativeResults.Length(cameraId), p,
                                                                 NativeResults.Length(param), out error);
            }
            NativeResults.Check(ref error);
            return result;
        }

        /// <summary>Returns the runner's interface version text.</summary>
        public string getInterfaceVersion()
        {
            NativeMethods.Error error;
            IntPtr texts = NativeMethods.orvane_dotnet_getInterfaceVersion(mOrvaneIFCaller, out error);
            return NativeResults.TakeText(texts, ref error);
        }

        /// <summary>Returns the runner's version record as "name_adapter.major.minor".</summary>
        public string getAdapterVersion()
        {
            NativeMethods.Error error;
            IntPtr texts = NativeMethods.orvane_dotnet_getAdapterVersion(mOrvaneIFCaller, out error);
            return NativeResults.TakeText(texts, ref error);
        }

        /// <summary>Passes <paramref name="message"/> to the runner's log.</summary>
        public unsafe void logging(string message)
        {
            NativeMethods.Error error;
            fixed (char* m = message) NativeMethods.orvane_dotnet_logging(mOrvaneIFCaller, m, NativeResults.Length(message), out error);
            NativeResults.Check(ref error);
        }

        /// <summary>
        /// Leaves the facade to the process's end, on a thread that ends the process from inside a frame
        /// handler: destroying the runner would wait for that very thread. No frame reaches the callback
        /// after this, and neither disposal nor collection will touch the runner any more.
        /// </summary>
        internal void AbandonAtExit()
        {
            mAbandoned = true;
            mOrvaneIFCaller.SetHandleAsInvalid();
        }

        /// <summary>
        /// The route's target, on the runner's thread: turns one native frame into one OnGrabCompleted
        /// call. Nothing may unwind into the runner, so the application's exception is handed back as a
        /// failure text, which the bridge writes to the runner's log as one line.
        /// </summary>
        internal unsafe int DeliverFrame(NativeMethods.Frame* frame)
        {
            // The runner's frames still come into managed code, where Mono's shutdown can hold their
            // threads; one that kept them in native code would wait for ever to be stopped.
            if (mAbandoned) return 0;
            try
            {
#if NET8_0_OR_GREATER
                string cameraId = CameraIdText(frame->CameraId, frame->CameraIdLength);
#else
                string cameraId = NativeResults.Text(frame->CameraId, frame->CameraIdLength);
#endif
                var imageData = new ImageData(frame->Width, frame->Height, frame->Channel, frame->BitDepth, frame->Image);
                string extraData = NativeResults.Text(frame->ExtraData, frame->ExtraDataLength);
                mCallback.OnGrabCompleted(cameraId, frame->ScanId, frame->FrameSeq, imageData, extraData);
                return 0;
            }
            catch (Exception error)
            {
                // The runner's thread is not the handler's to end: an abort (Mono) would unwind through the
                // runner and leave its camera acquiring for ever, so it is cancelled like any other failure.
#if !NET5_0_OR_GREATER
                if (error is ThreadAbortException) ResetAbort();
#endif
                string text = FailureText(error);
                fixed (char* units = text) NativeMethods.orvane_dotnet_setFrameError(units, text.Length);
                return 1;
            }
        }

#if NET8_0_OR_GREATER
        // A runner's thread delivers one camera's frames, so its camera id is the same text frame after
        // frame: the string is made again only when the text changes, not once per frame.
        [ThreadStatic] private static string tLastCameraId;

        private static unsafe string CameraIdText(char* units, int length)
        {
            if (units == null) return null;
            string last = tLastCameraId;
            if (last != null && new ReadOnlySpan<char>(units, length).SequenceEqual(last)) return last;
            return tLastCameraId = new string(units, 0, length);
        }
#endif

#if !NET5_0_OR_GREATER
        private static void ResetAbort()
        {
            try
            {
                Thread.ResetAbort();
            }
            catch (Exception)
            {
                // No abort to cancel (a runtime without aborts): the failure is reported all the same.
            }
        }
#endif

        /// <summary>
        /// Returns the exception's type and message on one line. The handler's exception is the
        /// application's own: its Message getter may throw in turn (or run out of memory), which must not
        /// reach the runner either, so a fixed text stands in for what cannot be read.
        /// </summary>
        private static string FailureText(Exception error)
        {
            try
            {
                string message;
                try
                {
                    message = error.Message;
                }
                catch (Exception unreadable)
                {
                    message = "(its Message could not be read: " + unreadable.GetType().FullName + ")";
                }
                return (error.GetType().FullName + ": " + message).Replace("\r\n", " ").Replace('\n', ' ').Replace('\r', ' ');
            }
            catch (Exception)
            {
                return "the frame handler failed with an exception that could not be described";
            }
        }
    }
}
