// What comes back from the C ABI: library-owned texts read into managed strings and freed, and error
// records turned into the runtime exceptions the bridge raised.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace OrvaneIFCli
{
    /// <summary>Reads native texts and raises native errors; on whichever thread made the call.</summary>
    internal static unsafe class NativeResults
    {
        /// <summary>The key under which a native error's C++ type ("Json::RuntimeError", ...) is in Exception.Data.</summary>
        internal const string NativeTypeKey = "OrvaneIFCli.NativeType";

        private const int ArgumentNull = 1;
        private const int Argument = 2;
        private const int ArgumentOutOfRange = 3;
        private const int InvalidOperation = 4;
        private const int ObjectDisposed = 5;
        private const int InsufficientMemory = 6;
        private const int OutOfMemory = 7;
        private const int SystemError = 8;
        private const int NativeError = 9;

        /// <summary>Returns the string for <paramref name="length"/> units at <paramref name="units"/>; null for a null pointer.</summary>
        internal static string Text(char* units, int length)
        {
            return units == null ? null : new string(units, 0, length);
        }

        /// <summary>Returns the length to pass with <paramref name="text"/>; 0 for null.</summary>
        internal static int Length(string text)
        {
            return text == null ? 0 : text.Length;
        }

        /// <summary>Throws the exception <paramref name="error"/> records, if any, and frees its texts.</summary>
        internal static void Check(ref NativeMethods.Error error)
        {
            if (error.Kind != 0) throw ToException(ref error);
        }

        /// <summary>Throws the recorded error, if any; otherwise returns the texts as a list and frees them.</summary>
        internal static List<string> TakeList(IntPtr texts, ref NativeMethods.Error error)
        {
            Check(ref error);
            try
            {
                int count = NativeMethods.orvane_dotnet_textCount(texts);
                var list = new List<string>(count);
                for (int i = 0; i < count; ++i) list.Add(TextAt(texts, i));
                return list;
            }
            finally
            {
                NativeMethods.orvane_dotnet_freeTexts(texts);
            }
        }

        /// <summary>Throws the recorded error, if any; otherwise returns the one text and frees it.</summary>
        internal static string TakeText(IntPtr texts, ref NativeMethods.Error error)
        {
            Check(ref error);
            try
            {
                return TextAt(texts, 0);
            }
            finally
            {
                NativeMethods.orvane_dotnet_freeTexts(texts);
            }
        }

        private static string TextAt(IntPtr texts, int index)
        {
            int length;
            char* units = NativeMethods.orvane_dotnet_textAt(texts, index, out length);
            return Text(units, length);
        }

        private static Exception ToException(ref NativeMethods.Error error)
        {
            string message = null;
            string name = null;
            if (error.Texts != IntPtr.Zero)
            {
                try
                {
                    message = TextAt(error.Texts, 0);
                    name = TextAt(error.Texts, 1);
                }
                finally
                {
                    NativeMethods.orvane_dotnet_freeTexts(error.Texts);
                    error.Texts = IntPtr.Zero;
                }
            }
            // The one-text constructors, as the bridge made its exceptions: the runtime composes the message.
            switch (error.Kind)
            {
                case ArgumentNull:
                    return name != null ? new ArgumentNullException(name) : new ArgumentNullException();
                case Argument:
                    return string.IsNullOrEmpty(name) ? new ArgumentException(message) : new ArgumentException(message, name);
                case ArgumentOutOfRange:
                    return name != null ? new ArgumentOutOfRangeException(name) : new ArgumentOutOfRangeException();
                case InvalidOperation:
                    return new InvalidOperationException(message);
                case ObjectDisposed:
                    return new ObjectDisposedException(name);
                case InsufficientMemory:
                    return new InsufficientMemoryException();
                case OutOfMemory:
                    return message != null ? new OutOfMemoryException(message) : new OutOfMemoryException();
                case SystemError:
                    return new SystemException(message);
                default:
                    // A C++ exception of the runner or jsoncpp: what a C++ exception becomes when it reaches
                    // managed code through a mixed assembly, with its text and its C++ type kept.
                    var native = new SEHException(message ?? "A native exception without a description.");
                    native.Data[NativeTypeKey] = name ?? "unknown";
                    return native;
            }
        }
    }
}
