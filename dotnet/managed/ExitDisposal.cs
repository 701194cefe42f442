// Disposal of the facades still live when the process exits, before the runtime shuts down.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Threading;

namespace OrvaneIFCli
{
    /// <summary>
    /// Keeps the live facades (they are rooted by their event routes anyway) and disposes of them when the
    /// process exits or their application domain unloads: a runner still streaming would otherwise call
    /// into a runtime that is shutting down, and a runner library may need Destroy to release its cameras.
    /// Register and Unregister run on the application's threads; the exit handler on the exiting thread.
    /// </summary>
    internal static class ExitDisposal
    {
        private static readonly object sLock = new object();
        // By identity: an application's subclass may give its facades an equality of their own.
        private static readonly HashSet<OrvaneIFCli> sLive = new HashSet<OrvaneIFCli>(new IdentityComparer());
        private static bool sSubscribed;

        /// <summary>Adds a facade that was just constructed.</summary>
        internal static void Register(OrvaneIFCli facade)
        {
            lock (sLock)
            {
                if (!sSubscribed)
                {
                    AppDomain.CurrentDomain.ProcessExit += DisposeLive;
                    AppDomain.CurrentDomain.DomainUnload += DisposeLive;
                    sSubscribed = true;
                }
                sLive.Add(facade);
            }
        }

        /// <summary>Removes a facade that was disposed.</summary>
        internal static void Unregister(OrvaneIFCli facade)
        {
            lock (sLock) sLive.Remove(facade);
        }

        private sealed class IdentityComparer : IEqualityComparer<OrvaneIFCli>
        {
            public bool Equals(OrvaneIFCli a, OrvaneIFCli b)
            {
                return ReferenceEquals(a, b);
            }

            public int GetHashCode(OrvaneIFCli facade)
            {
                return RuntimeHelpers.GetHashCode(facade);
            }
        }

        private static void DisposeLive(object sender, EventArgs args)
        {
            OrvaneIFCli[] live;
            lock (sLock) live = new List<OrvaneIFCli>(sLive).ToArray();
            if (live.Length == 0) return;
            // A handler that ends the process (Mono raises this event on its thread) runs on a runner's
            // thread, which no runner's Destroy may wait for: waiting held the exit until the runtime gave
            // up on its finalizer, about 40 s. The facades then only stop passing frames on, and their
            // runners end with the process.
            if (NativeMethods.orvane_dotnet_insideFrameHandler() != 0)
            {
                foreach (OrvaneIFCli facade in live) facade.AbandonAtExit();
                return;
            }
            // The .NET runtime raises it on a thread of its own while the thread that called Exit waits,
            // and that one may be inside a handler too: a disposal that has not ended in time waits for
            // such a thread, and the facades still live are abandoned instead.
            var disposer = new Thread(() => DisposeAll(live)) { IsBackground = true, Name = "OrvaneIFCli exit disposal" };
            try
            {
                disposer.Start();
            }
            catch (Exception)
            {
                DisposeAll(live);
                return;
            }
            if (disposer.Join(DisposalWait)) return;
            foreach (OrvaneIFCli facade in live) facade.AbandonAtExit();
        }

        /// <summary>How long the exit waits for the live facades' disposal.</summary>
        private static readonly TimeSpan DisposalWait = TimeSpan.FromSeconds(1);

        private static void DisposeAll(OrvaneIFCli[] live)
        {
            foreach (OrvaneIFCli facade in live)
            {
                try
                {
                    facade.Dispose();
                }
                catch (Exception)
                {
                    // Nothing can be reported during exit; the other facades still go.
                }
            }
        }
    }
}
