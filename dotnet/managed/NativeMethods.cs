// The interop with the C ABI library orvane_dotnet: its entries, records and the frame delegate, each
// with the thread it runs on. Nothing here is public; the facade is the only caller.
using System;
using System.Runtime.InteropServices;

namespace OrvaneIFCli
{
    /// <summary>
    /// The entries of the native library. Every operation entry runs on the calling application thread
    /// and returns after the runner returned; <see cref="FrameEntry"/> is the one entry the native side
    /// calls, on the runner's own thread. Texts go in as UTF-16 units with their count (a null pointer is
    /// a null string) and come back as library-owned texts freed with <see cref="orvane_dotnet_freeTexts"/>.
    /// </summary>
    internal static unsafe class NativeMethods
    {
        /// <summary>The library's name: liborvane_dotnet.so on Linux, found next to this assembly.</summary>
        private const string Library = "orvane_dotnet";

        /// <summary>
        /// Runs before the first entry is called, on that caller's thread. Texts convert in the code page of
        /// the process's locale, which Mono takes from the environment and the .NET runtime leaves at "C"
        /// (where every non-ASCII character would become '?'): the environment's is taken on both.
        /// </summary>
        static NativeMethods()
        {
#if NET8_0_OR_GREATER
            NativeLibrary.SetDllImportResolver(typeof(NativeMethods).Assembly, FindBesideAssembly);
#endif
            orvane_dotnet_useEnvironmentCodePage();
        }

#if NET8_0_OR_GREATER
        /// <summary>
        /// Finds the native library beside this assembly first, wherever the assembly was loaded from (a
        /// plug-in folder, an install prefix), and otherwise where the runtime looks: the application's
        /// folder and the package's runtimes/linux-x64/native.
        /// </summary>
        private static IntPtr FindBesideAssembly(string name, System.Reflection.Assembly assembly, DllImportSearchPath? searchPath)
        {
            if (name != Library || string.IsNullOrEmpty(assembly.Location)) return IntPtr.Zero;
            string beside = System.IO.Path.Combine(System.IO.Path.GetDirectoryName(assembly.Location), "lib" + Library + ".so");
            IntPtr handle;
            return System.IO.File.Exists(beside) && NativeLibrary.TryLoad(beside, out handle) ? handle : IntPtr.Zero;
        }
#endif

        /// <summary>The error record every fallible entry fills: a kind, and texts to free (or zero).</summary>
        [StructLayout(LayoutKind.Sequential)]
        internal struct Error
        {
            internal int Kind;
            internal IntPtr Texts;
        }

        /// <summary>One frame as the frame entry receives it; valid only during that call.</summary>
        [StructLayout(LayoutKind.Sequential)]
        internal struct Frame
        {
            internal char* CameraId;
            internal int CameraIdLength;
            internal int ScanId;
            internal int FrameSeq;
            internal int Width;
            internal int Height;
            internal int Channel;
            internal int BitDepth;
            internal IntPtr Image;
            internal char* ExtraData;
            internal int ExtraDataLength;
            internal IntPtr Context;
        }

        /// <summary>
        /// Runs on the runner's thread, once per frame, while the runner waits. Returns 0, or 1 after it
        /// stored a failure text with <see cref="orvane_dotnet_setFrameError"/>. Must not throw.
        /// </summary>
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate int FrameEntry(Frame* frame);

        // Texts the library returned; any thread.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int orvane_dotnet_textCount(IntPtr texts);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern char* orvane_dotnet_textAt(IntPtr texts, int index, out int length);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void orvane_dotnet_freeTexts(IntPtr texts);

        // Lifecycle, on the application's thread. Free runs on whichever thread releases the handle,
        // the finalizer thread included.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern FacadeHandle orvane_dotnet_create(char* name, int nameLength, IntPtr entry, IntPtr context, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void orvane_dotnet_dispose(FacadeHandle facade, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void orvane_dotnet_free(IntPtr facade);

        /// <summary>At process exit, on the exiting thread: whether it is inside a frame handler.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int orvane_dotnet_insideFrameHandler();

        /// <summary>Once, from this class's initializer, before the first facade.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        private static extern void orvane_dotnet_useEnvironmentCodePage();

        /// <summary>On the runner's thread, from inside a frame entry that is about to report its failure.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void orvane_dotnet_setFrameError(char* text, int length);

        // The operations, on the application's thread.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int orvane_dotnet_connectOrvane(FacadeHandle facade, char* config, int configLength, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int orvane_dotnet_disconnectOrvane(FacadeHandle facade, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr orvane_dotnet_getCameraList(FacadeHandle facade, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int orvane_dotnet_prepareGrab(FacadeHandle facade, char* cameraId, int cameraIdLength,
                                                             char* param, int paramLength, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int orvane_dotnet_startGrab(FacadeHandle facade, char* cameraId, int cameraIdLength,
                                                           uint scanId, uint frameCount, char* inspectParam,
                                                           int inspectParamLength, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int orvane_dotnet_stopGrab(FacadeHandle facade, char* cameraId, int cameraIdLength, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int orvane_dotnet_swtriggerImage(FacadeHandle facade, char* cameraId, int cameraIdLength,
                                                                char* imagePath, int imagePathLength, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int orvane_dotnet_swtrigger(FacadeHandle facade, char* cameraId, int cameraIdLength, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int orvane_dotnet_setExposure(FacadeHandle facade, char* cameraId, int cameraIdLength,
                                                             int value, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int orvane_dotnet_getExposure(FacadeHandle facade, char* cameraId, int cameraIdLength, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int orvane_dotnet_setGain(FacadeHandle facade, char* cameraId, int cameraIdLength,
                                                         int value, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int orvane_dotnet_getGain(FacadeHandle facade, char* cameraId, int cameraIdLength, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int orvane_dotnet_setCameraSetting(FacadeHandle facade, char* cameraId, int cameraIdLength,
                                                                  char* param, int paramLength, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr orvane_dotnet_getCameraSetting(FacadeHandle facade, char* cameraId, int cameraIdLength,
                                                                     out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int orvane_dotnet_changeRunMode(FacadeHandle facade, char* cameraId, int cameraIdLength,
                                                               int mode, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int orvane_dotnet_getRunMode(FacadeHandle facade, char* cameraId, int cameraIdLength, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int orvane_dotnet_hookCommand(FacadeHandle facade, char* cameraId, int cameraIdLength,
                                                             char* param, int paramLength, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr orvane_dotnet_getInterfaceVersion(FacadeHandle facade, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr orvane_dotnet_getAdapterVersion(FacadeHandle facade, out Error error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void orvane_dotnet_logging(FacadeHandle facade, char* message, int messageLength, out Error error);
    }
}
