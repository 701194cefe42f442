// Disposal of the facades still live when the process exits, before the runtime shuts down.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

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
