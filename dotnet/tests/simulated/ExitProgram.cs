// A program that leaves a facade streaming as fast as the runner can and then ends, by returning from
// Main, by Environment.Exit, or by Environment.Exit inside a frame handler of one of its two cameras; the
// lifetime tests run it as a child process and expect exit code 0, and that no frame arrives once the
// exit's disposal of live facades (subscribed before ours) has run.
using System;
using System.Threading;
using OrvaneIFCli;

internal static class ExitProgram
{
    private sealed class Counter : IOrvaneCallback
    {
        internal int Count;
        internal volatile bool ExitInHandler;

        public void OnGrabCompleted(string cameraId, int scanId, int frameSeq, ImageData imageData, string extraData)
        {
            int count = Interlocked.Increment(ref Count);
            if (ExitInHandler && cameraId == "cam0" && count >= 2000) Environment.Exit(0);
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
            // A frame already under way when the facades were disposed or abandoned may still finish.
            Thread.Sleep(20);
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
        if (args.Length > 0 && args[0] == "exit-in-handler")
        {
            counter.ExitInHandler = true;
            Thread.Sleep(Timeout.Infinite);
        }
        return 0;
    }
}
