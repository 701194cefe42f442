// The native facade's handle: the runtime counts the calls under way on it and frees the native facade
// only after the last one, so a call racing Dispose never meets freed memory.
using System;
using System.Runtime.InteropServices;

namespace OrvaneIFCli
{
    /// <summary>
    /// Owns one native facade. Disposal of the managed facade disposes of the native one (the runner goes)
    /// but keeps it allocated, so later calls are refused by the bridge itself; the allocation is freed
    /// when the managed facade is collected, on the finalizer thread.
    /// </summary>
    internal sealed class FacadeHandle : SafeHandle
    {
        private FacadeHandle() : base(IntPtr.Zero, true) { }

        /// <summary>True for the null handle a failed creation returns.</summary>
        public override bool IsInvalid
        {
            get { return handle == IntPtr.Zero; }
        }

        /// <summary>Frees the native facade (disposing of it first if nobody did); any thread.</summary>
        protected override bool ReleaseHandle()
        {
            NativeMethods.orvane_dotnet_free(handle);
            return true;
        }
    }
}
