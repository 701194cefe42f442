// The managed frame route's cost on the runtime running it (Mono, or the .NET SDK's): per frame through
// the facade against a bare reverse P/Invoke callback that marshals the same two texts, both fed by the
// camera runner in one run, and pixel throughput with a handler that reads one byte.
// Usage: mono OrvaneIFCli.Bench.exe [--quick], or dotnet OrvaneIFCli.Bench.dll [--quick]
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using System.Runtime.InteropServices;
using System.Threading;
using OrvaneIFCli;

internal static class FrameRouteBench
{
    /// <summary>The application: counts frames and reads one byte of each.</summary>
    private sealed class CountingHandler : IOrvaneCallback
    {
        internal long Count;
        internal long Sum;

        public void OnGrabCompleted(string cameraId, int scanId, int frameSeq, ImageData imageData, string extraData)
        {
            Sum += Marshal.ReadByte(imageData.image) + cameraId.Length + extraData.Length;
            Volatile.Write(ref Count, Count + 1);
        }
    }

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    private delegate void BareEntry(string cameraId, uint scanId, uint frameSeq, int width, int height, int channel,
                                    int bitDepth, IntPtr image, string extraData);

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    private delegate void BlittableEntry(uint scanId, uint frameSeq, IntPtr image);

    [DllImport("orvane_dotnet_bench")] private static extern IntPtr bare_create(string name, BareEntry entry);
    [DllImport("orvane_dotnet_bench")] private static extern IntPtr bare_createBlittable(string name, BlittableEntry entry);
    [DllImport("orvane_dotnet_bench")] private static extern int bare_connect(IntPtr route, string config);
    [DllImport("orvane_dotnet_bench")] private static extern int bare_startGrab(IntPtr route, string cameraId, uint scanId, uint frameCount);
    [DllImport("orvane_dotnet_bench")] private static extern int bare_stopGrab(IntPtr route, string cameraId);
    [DllImport("orvane_dotnet_bench")] private static extern void bare_destroy(IntPtr route);
    [DllImport("orvane_dotnet_bench")] private static extern long bare_nativeCount(IntPtr route);

    private static long sBareCount;
    private static long sBareSum;

    /// <summary>The baseline's handler: the same work as the counting handler, on the same arguments.</summary>
    private static void OnBareFrame(string cameraId, uint scanId, uint frameSeq, int width, int height, int channel,
                                    int bitDepth, IntPtr image, string extraData)
    {
        var imageData = new ImageData(width, height, channel, bitDepth, image);
        sBareSum += Marshal.ReadByte(imageData.image) + cameraId.Length + extraData.Length;
        Volatile.Write(ref sBareCount, sBareCount + 1);
    }

    private static long sBlittableCount;
    private static long sBlittableSum;

    /// <summary>Reads one byte, as the others do, but gets no texts: the runtime's call alone.</summary>
    private static void OnBlittableFrame(uint scanId, uint frameSeq, IntPtr image)
    {
        sBlittableSum += Marshal.ReadByte(image);
        Volatile.Write(ref sBlittableCount, sBlittableCount + 1);
    }

    private static string Config(int width, int height)
    {
        return "{\"cameras\": [{\"id\": \"camera01\", \"width\": " + width + ", \"height\": " + height +
               ", \"frameRate\": 0, \"pattern\": \"ramp\"}]}";
    }

    /// <summary>Returns the seconds from starting <paramref name="frames"/> frames until the last was counted.</summary>
    private static double Time(Func<int> start, Func<long> count, long frames)
    {
        var clock = Stopwatch.StartNew();
        if (start() != 0) throw new InvalidOperationException("startGrab failed");
        while (count() < frames) Thread.SpinWait(64);
        return clock.Elapsed.TotalSeconds;
    }

    /// <summary>The facade assembly's target framework, which decides its frame entry.</summary>
    private static string FacadeTarget()
    {
        object[] targets = typeof(OrvaneIFCli.OrvaneIFCli).Assembly.GetCustomAttributes(typeof(System.Runtime.Versioning.TargetFrameworkAttribute), false);
        return targets.Length != 0 ? ((System.Runtime.Versioning.TargetFrameworkAttribute)targets[0]).FrameworkName : "the Mono build";
    }

    private static double Median(List<double> values)
    {
        var sorted = values.OrderBy(v => v).ToList();
        return sorted[sorted.Count / 2];
    }

    private static int Main(string[] args)
    {
        bool quick = args.Contains("--quick");
        int repetitions = quick ? 3 : 9;
        uint frames = quick ? 20000u : 200000u;

        // Per frame, 1 KiB frames at rate 0: the facade's route and the bare callback, alternating.
        var handler = new CountingHandler();
        var facade = new OrvaneIFCli.OrvaneIFCli("bench-facade", handler);
        facade.connectOrvane(Config(32, 32));
        BareEntry bareEntry = OnBareFrame;
        IntPtr bare = bare_create("bench-bare", bareEntry);
        bare_connect(bare, Config(32, 32));
        IntPtr native = bare_create("bench-native", null);
        bare_connect(native, Config(32, 32));
        BlittableEntry blittableEntry = OnBlittableFrame;
        IntPtr blittable = bare_createBlittable("bench-blittable", blittableEntry);
        bare_connect(blittable, Config(32, 32));

        var facadeTimes = new List<double>();
        var bareTimes = new List<double>();
        var nativeTimes = new List<double>();
        var blittableTimes = new List<double>();
        for (int i = 0; i < repetitions + 1; ++i)
        {
            Interlocked.Exchange(ref handler.Count, 0);
            double facadeSeconds = Time(() => facade.startGrab("camera01", 1, frames, "{}"), () => Volatile.Read(ref handler.Count), frames);
            facade.stopGrab("camera01");
            Interlocked.Exchange(ref sBareCount, 0);
            double bareSeconds = Time(() => bare_startGrab(bare, "camera01", 1, frames), () => Volatile.Read(ref sBareCount), frames);
            bare_stopGrab(bare, "camera01");
            long before = bare_nativeCount(native);
            double nativeSeconds = Time(() => bare_startGrab(native, "camera01", 1, frames), () => bare_nativeCount(native) - before, frames);
            bare_stopGrab(native, "camera01");
            Interlocked.Exchange(ref sBlittableCount, 0);
            double blittableSeconds = Time(() => bare_startGrab(blittable, "camera01", 1, frames), () => Volatile.Read(ref sBlittableCount), frames);
            bare_stopGrab(blittable, "camera01");
            if (i == 0) continue;  // the first round warms up the JIT and the runners' pools
            facadeTimes.Add(facadeSeconds / frames * 1e9);
            bareTimes.Add(bareSeconds / frames * 1e9);
            nativeTimes.Add(nativeSeconds / frames * 1e9);
            blittableTimes.Add(blittableSeconds / frames * 1e9);
        }
        facade.Dispose();
        bare_destroy(bare);
        bare_destroy(native);
        bare_destroy(blittable);
        GC.KeepAlive(bareEntry);
        GC.KeepAlive(blittableEntry);

        // Pixel throughput: 2448x2048 8-bit frames at rate 0, a handler that reads one byte.
        var pixelHandler = new CountingHandler();
        var throughputs = new List<double>();
        using (var camera = new OrvaneIFCli.OrvaneIFCli("bench-pixels", pixelHandler))
        {
            camera.connectOrvane(Config(2448, 2048));
            uint bigFrames = quick ? 200u : 1000u;
            for (int i = 0; i < (quick ? 2 : 5) + 1; ++i)
            {
                Interlocked.Exchange(ref pixelHandler.Count, 0);
                double seconds = Time(() => camera.startGrab("camera01", 1, bigFrames, "{}"), () => Volatile.Read(ref pixelHandler.Count), bigFrames);
                camera.stopGrab("camera01");
                if (i > 0) throughputs.Add(2448.0 * 2048.0 * bigFrames / seconds / 1e9);
            }
        }

        double facadeNs = Median(facadeTimes);
        double bareNs = Median(bareTimes);
        double nativeNs = Median(nativeTimes);
        double blittableNs = Median(blittableTimes);
        double ratio = facadeNs / bareNs;
        double gbps = Median(throughputs);
        string runtime = Type.GetType("Mono.Runtime") != null ? "Mono" : System.Runtime.InteropServices.RuntimeInformation.FrameworkDescription;
        Console.WriteLine("{0} (CLR {1}), facade built for {2}; {3} repetitions of {4} frames, medians", runtime, Environment.Version,
                          FacadeTarget(), repetitions, frames);
        Console.WriteLine("| figure | measured | baseline | ratio | target |");
        Console.WriteLine("|---|---:|---:|---:|---:|");
        Console.WriteLine("| frame through the managed facade, 1 KiB at rate 0 | {0:F1} ns | {1:F1} ns bare reverse P/Invoke | {2:F2}× | ≤ 1.3×{3} |",
                          facadeNs, bareNs, ratio, ratio <= 1.3 ? "" : " (not met)");
        Console.WriteLine("| the camera runner alone, native callback counting (the floor of both) | {0:F1} ns | | | |", nativeNs);
        Console.WriteLine("| the call into managed code alone (numbers and an address, no texts), over the runner's own cost | {0:F1} ns | | | |", blittableNs - nativeNs);
        Console.WriteLine("| what each route adds to the runner's own cost | {0:F1} ns | {1:F1} ns bare | {2:F2}× | |",
                          facadeNs - nativeNs, bareNs - nativeNs, (facadeNs - nativeNs) / (bareNs - nativeNs));
        Console.WriteLine("| pixel throughput, 2448×2048 8-bit at rate 0, one byte read | {0:F2} GB/s | | | ≥ 1 GB/s{1} |",
                          gbps, gbps >= 1.0 ? "" : " (not met)");
        Console.WriteLine("(checksums {0} {1} {2})", handler.Sum + pixelHandler.Sum, sBareSum, sBlittableSum);
        return 0;
    }
}
