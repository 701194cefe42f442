// The managed image record: a frame's size, layout and pixel address as the application receives it.
using System;

namespace OrvaneIFCli
{
    /// <summary>
    /// One frame's geometry and pixel address. <see cref="image"/> points into the runner's buffer and is
    /// valid only while the <see cref="IOrvaneCallback.OnGrabCompleted"/> call that carries it runs; an
    /// application that keeps a frame copies it (for example with <c>Marshal.Copy</c>) during that call.
    /// </summary>
    public class ImageData
    {
        /// <summary>Sets the five fields in order.</summary>
        public ImageData(int _width, int _height, int _channel, int _bitDepth, IntPtr _image)
        {
            width = _width;
            height = _height;
            channel = _channel;
            bitDepth = _bitDepth;
            image = _image;
        }

        /// <summary>Pixels per row: the low 32 bits of the runner's 64-bit width.</summary>
        public int width;
        /// <summary>Rows: the low 32 bits of the runner's 64-bit height.</summary>
        public int height;
        /// <summary>Samples per pixel (1 grey, 3 interleaved RGB).</summary>
        public int channel;
        /// <summary>Bits per sample container (8, or 16 in native byte order).</summary>
        public int bitDepth;
        /// <summary>The address of the first pixel byte in the runner's buffer; no byte count comes with it.</summary>
        public IntPtr image;
    }
}
