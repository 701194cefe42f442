// The event route of one facade: the native entry the runner's frames enter by, the strong handle that
// keeps the facade alive while the runner may call it, and the context each frame record carries back.
using System;
using System.Runtime.InteropServices;
#if NET8_0_OR_GREATER
using System.Runtime.CompilerServices;
#endif

namespace OrvaneIFCli
{
    /// <summary>
    /// Made on the constructing thread before the runner exists; released by Dispose only after the
    /// runner was destroyed, so a frame still in flight finishes on a live facade. On net8.0 the entry is
    /// one static function that the runtime exports without a delegate, and the record's context finds the
    /// facade; elsewhere it is a delegate bound to the facade, and the context is unused.
    /// </summary>
    internal sealed unsafe class FrameRoute
    {
        private GCHandle mRoot;

#if NET8_0_OR_GREATER
        /// <summary>Roots <paramref name="facade"/>; frames reach its <see cref="OrvaneIFCli.DeliverFrame"/>.</summary>
        internal FrameRoute(OrvaneIFCli facade)
        {
            mRoot = GCHandle.Alloc(facade, GCHandleType.Normal);
            Context = GCHandle.ToIntPtr(mRoot);
            delegate* unmanaged[Cdecl]<NativeMethods.Frame*, int> entry = &Receive;
            Entry = (IntPtr)entry;
        }

        /// <summary>The exported entry, on the runner's thread: the context is the facade's handle.</summary>
        [UnmanagedCallersOnly(CallConvs = new[] { typeof(CallConvCdecl) })]
        private static int Receive(NativeMethods.Frame* frame)
        {
            return ((OrvaneIFCli)GCHandle.FromIntPtr(frame->Context).Target).DeliverFrame(frame);
        }
#else
        /// <summary>Roots a delegate bound to <paramref name="facade"/> and takes its native-callable entry.</summary>
        internal FrameRoute(OrvaneIFCli facade)
        {
            NativeMethods.FrameEntry handler = facade.DeliverFrame;
            mRoot = GCHandle.Alloc(handler, GCHandleType.Normal);
            try
            {
                Entry = Marshal.GetFunctionPointerForDelegate(handler);
            }
            catch
            {
                mRoot.Free();
                throw;
            }
            Context = IntPtr.Zero;
        }
#endif

        /// <summary>The native entry; callable while the route is not released.</summary>
        internal IntPtr Entry { get; private set; }

        /// <summary>What every frame record carries to the entry.</summary>
        internal IntPtr Context { get; private set; }

        /// <summary>Frees the strong handle: the facade becomes collectable.</summary>
        internal void Release()
        {
            if (mRoot.IsAllocated) mRoot.Free();
            Entry = IntPtr.Zero;
        }
    }
}
