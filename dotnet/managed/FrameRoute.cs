// The event route of one facade: the delegate bound to the facade's frame handler, the strong handle that
// keeps it (and through it the facade) alive while the runner may call it, and its native entry.
using System;
using System.Runtime.InteropServices;

namespace OrvaneIFCli
{
    /// <summary>
    /// Made on the constructing thread before the runner exists; released by Dispose only after the
    /// runner was destroyed, so a frame still in flight finishes on a live delegate.
    /// </summary>
    internal sealed class FrameRoute
    {
        private readonly NativeMethods.FrameEntry mDelegate;
        private GCHandle mDelegateRoot;

        /// <summary>Roots <paramref name="handler"/> and takes its native-callable entry.</summary>
        internal FrameRoute(NativeMethods.FrameEntry handler)
        {
            mDelegate = handler;
            mDelegateRoot = GCHandle.Alloc(mDelegate, GCHandleType.Normal);
            try
            {
                DelegateEntry = Marshal.GetFunctionPointerForDelegate(mDelegate);
            }
            catch
            {
                mDelegateRoot.Free();
                throw;
            }
        }

        /// <summary>The native entry; callable while the route is not released.</summary>
        internal IntPtr DelegateEntry { get; private set; }

        /// <summary>Frees the strong handle: the delegate, and with it the facade, become collectable.</summary>
        internal void Release()
        {
            if (mDelegateRoot.IsAllocated) mDelegateRoot.Free();
            DelegateEntry = IntPtr.Zero;
        }
    }
}
