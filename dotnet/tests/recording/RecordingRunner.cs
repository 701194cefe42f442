// The tests' view of the recording runner behind their facades: programming it, reading what it received
// and delivering frames, through the C entries of the tests' native library.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;

namespace OrvaneIFCli.RecordingTests
{
    /// <summary>The recording runner's entries; runners are found by the name their facade was made with.</summary>
    internal static unsafe class RecordingRunner
    {
        private const string Library = "orvane_dotnet";

        [DllImport(Library)] internal static extern void orvane_test_reset();
        [DllImport(Library)] private static extern IntPtr orvane_test_factoryNames();
        [DllImport(Library)] private static extern IntPtr orvane_test_calls(string name);
        [DllImport(Library)] internal static extern void orvane_test_setResult(string name, string operation, int result);
        [DllImport(Library)] internal static extern void orvane_test_raiseOnNext(string name, string operation, string kind, string message);
        [DllImport(Library)] internal static extern void orvane_test_raiseOnNextCreate(string kind, string message);
        [DllImport(Library)] internal static extern void orvane_test_returnNullOnNextCreate();
        [DllImport(Library)] private static extern void orvane_test_setCameraList(string name, byte[] packed, int[] lengths, int count);
        [DllImport(Library)] private static extern void orvane_test_setInterfaceVersion(string name, byte[] text, int length);
        [DllImport(Library)] internal static extern void orvane_test_setVersionInfo(string name, string versionName, string adapterName, uint major, uint minor);
        [DllImport(Library)] internal static extern void orvane_test_setRunMode(string name, int mode);
        [DllImport(Library)] internal static extern void orvane_test_setCameraSetting(string name, string json);
        [DllImport(Library)]
        [return: MarshalAs(UnmanagedType.I1)]
        private static extern bool orvane_test_deliverFrame(string name, byte[] cameraId, int cameraIdLength, uint scanId, uint frameSeq,
                                                            long width, long height, int channel, int bitDepth, IntPtr pixels,
                                                            byte[] extraData, int extraDataLength);
        [DllImport(Library)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool orvane_test_onRunnerThread(string name);

        [DllImport(Library)] private static extern int orvane_dotnet_textCount(IntPtr texts);
        [DllImport(Library)] private static extern char* orvane_dotnet_textAt(IntPtr texts, int index, out int length);
        [DllImport(Library)] private static extern void orvane_dotnet_freeTexts(IntPtr texts);

        /// <summary>Returns the runner's calls, one line each: "operation|hex texts|documents|numbers".</summary>
        internal static List<string> Calls(string name)
        {
            return Take(orvane_test_calls(name));
        }

        /// <summary>Returns "create HEX" lines for every Create, then "destroy HEX" lines for every Destroy.</summary>
        internal static List<string> FactoryNames()
        {
            return Take(orvane_test_factoryNames());
        }

        /// <summary>Makes the runner list <paramref name="cameras"/>, each given as its narrow bytes.</summary>
        internal static void SetCameraList(string name, params byte[][] cameras)
        {
            var packed = new List<byte>();
            var lengths = new int[cameras.Length];
            for (int i = 0; i < cameras.Length; ++i)
            {
                packed.AddRange(cameras[i]);
                lengths[i] = cameras[i].Length;
            }
            orvane_test_setCameraList(name, packed.ToArray(), lengths, cameras.Length);
        }

        internal static void SetInterfaceVersion(string name, byte[] text)
        {
            orvane_test_setInterfaceVersion(name, text, text.Length);
        }

        /// <summary>Delivers one frame on the runner's thread and returns once the callback returned.</summary>
        internal static bool DeliverFrame(string name, byte[] cameraId, uint scanId, uint frameSeq, long width, long height,
                                          int channel, int bitDepth, IntPtr pixels, byte[] extraData)
        {
            return orvane_test_deliverFrame(name, cameraId, cameraId.Length, scanId, frameSeq, width, height, channel,
                                            bitDepth, pixels, extraData, extraData.Length);
        }

        /// <summary>Returns the call line the runner records for these arguments (texts as UTF-8 bytes).</summary>
        internal static string Line(string operation, string[] texts = null, string[] documents = null, long[] numbers = null)
        {
            var hexTexts = new List<string>();
            foreach (string text in texts ?? new string[0]) hexTexts.Add(Hex(Encoding.UTF8.GetBytes(text)));
            return operation + "|" + string.Join(",", hexTexts) + "|" + string.Join(";", documents ?? new string[0]) + "|" +
                   string.Join(",", Array.ConvertAll(numbers ?? new long[0], n => n.ToString()));
        }

        /// <summary>Returns the bytes in lower-case hex, two digits each.</summary>
        internal static string Hex(byte[] bytes)
        {
            var hex = new StringBuilder();
            foreach (byte b in bytes) hex.Append(b.ToString("x2"));
            return hex.ToString();
        }

        private static List<string> Take(IntPtr texts)
        {
            var list = new List<string>();
            if (texts == IntPtr.Zero) return list;
            int count = orvane_dotnet_textCount(texts);
            for (int i = 0; i < count; ++i)
            {
                int length;
                char* units = orvane_dotnet_textAt(texts, i, out length);
                list.Add(new string(units, 0, length));
            }
            orvane_dotnet_freeTexts(texts);
            return list;
        }
    }
}
