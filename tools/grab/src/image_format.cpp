// The image file formats the tool writes, told by the file name's extension.
#include "image_format.h"

#include <cctype>

#include "tool_error.h"

namespace OrvaneGrab {

// Picks the image format from the text after a name's last dot, ignoring case, and tells why a
// format cannot hold a given frame layout. "scan.01.TIF" gives Tiff; a name without a dot ends in
// the same ToolError as an unknown extension.
ImageFormat imageFormatOf(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
    // char may hold.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "png") return ImageFormat::Png;
    if (extension == "tif" || extension == "tiff") return ImageFormat::Tiff;
    if (extension == "pgm") return ImageFormat::Pgm;
    if (extension == "ppm") return ImageFormat::Ppm;
    if (extension == "pnm") return ImageFormat::Pnm;
    if (extension == "raw") return ImageFormat::Raw;
    throw ToolError("file name '" + fileName +
                    "' has no known image extension (known: .png, .tif, .tiff, .pgm, .ppm, .pnm, .raw)");
}

// An empty result means the layout fits; three channels with Pgm give the PGM text.
std::string unfitReason(ImageFormat format, const FrameLayout& layout) {
    // Checked first, so the cases below compare channel counts alone.
    if (!isWritable(layout)) return "the tool writes 1 to 4 channels of 8 or 16 bits";
    switch (format) {
        case ImageFormat::Pgm: return layout.channels == 1 ? "" : "PGM holds one channel (use .ppm, .png or .tif)";
        case ImageFormat::Ppm: return layout.channels == 3 ? "" : "PPM holds three channels (use .pgm, .png or .tif)";
        case ImageFormat::Pnm:
            return layout.channels == 1 || layout.channels == 3 ? "" : "PNM holds one or three channels";
        case ImageFormat::Png:
        case ImageFormat::Tiff:
        case ImageFormat::Raw: return "";
    }
    // A format without a case above would land here and count as fitting.
    return "";
}

}  // namespace OrvaneGrab
