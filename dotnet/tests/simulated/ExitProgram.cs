// A program that leaves a facade streaming as fast as the runner can and then ends, by returning from
// Main or by Environment.Exit; the lifetime tests run it as a child process and expect exit code 0, and
// that no frame arrives once the exit's disposal of live facades (subscribed before ours) has run.
using System;
using System.Threading;
using OrvaneIFCli;

internal static class ExitProgram
{
    private sealed class Counter : IOrvaneCallback
    {
        internal int Count;

        public void OnGrabCompleted(string cameraId, int scanId, int frameSeq, ImageData imageData, string extraData)
        {
            Interlocked.Increment(ref Count);
        }
    }

    private static int Main(string[] args)
    {
        var counter = new Counter();
        var facade = new OrvaneIFCli.OrvaneIFCli("exit-program", counter);
        facade.connectOrvane("{\"cameras\": [{\"id\": \"cam0\", \"width\": 64, \"height\": 64, \"frameRate\": 0}," +
                             " {\"id\": \"cam1\", \"width\": 64, \"height\": 64, \"frameRate\": 0}]}");
        AppDomain.CurrentDomain.ProcessExit += (sender, arguments) =>
        {
            int before = Volatile.Read(ref counter.Count);
            Thread.Sleep(50);
            Console.WriteLine("frames after the exit's disposal: " + (Volatile.Read(ref counter.Count) - before));
        };
        facade.startGrab("cam0", 1, 0, "{}");
        facade.startGrab("cam1", 1, 0, "{}");
        while (Volatile.Read(ref counter.Count) < 1000) Thread.Sleep(1);
        Console.WriteLine("streaming " + Volatile.Read(ref counter.Count));
        Console.Out.Flush();
        GC.Collect();
        if (args.Length > 0 && args[0] == "exit") Environment.Exit(0);
        return 0;
    }
}
