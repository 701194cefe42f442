// The tests' readers of TIFF (libtiff), PGM/PPM and raw files (parsed here, sidecar through jsoncpp).
#include "image_decode.h"

#include <json/reader.h>
#include <json/value.h>
#include <tiffio.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "tool_process.h"

namespace OrvaneGrabTest {
namespace {

// Turns an image file back into one number per sample, whatever its byte order or row padding, so
// that tests can compare values. decodeImage picks a reader by extension; the TIFF, PNM and raw
// readers check the header or sidecar, then let takeSamples join the bytes in the order the format
// calls for. They report failure by returning false with a text in `error`, and `image` may be
// partly filled by then, so it counts only after true. The PNG path is not given `extras`, which
// stays as the caller passed it.
struct TiffCloser {
    void operator()(TIFF* tiff) const noexcept { TIFFClose(tiff); }
};

// Keeps the case and takes only what follows the last dot: "a.b.raw" gives "raw". No dot, or a dot
// at the end, gives an empty string, which decodeImage rejects.
std::string extensionOf(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

/// Fills `image.samples` from `bytes` of `depth` bits in big- or little-endian order.
void takeSamples(const std::uint8_t* bytes, std::size_t count, int depth, bool bigEndian, DecodedPng& image) {
    image.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (depth == 8) {
            image.samples[i] = bytes[i];
        } else {
            // `count` is in samples, so `bytes` must hold twice as many here. The bytes 0x12 0x34
            // make 0x1234 in big-endian order and 0x3412 in little-endian.
            const std::uint32_t first = bytes[2 * i];
            const std::uint32_t second = bytes[2 * i + 1];
            image.samples[i] = bigEndian ? (first << 8) | second : (second << 8) | first;
        }
    }
}

// Looks at the lower-addressed byte of a 16-bit 1: it is 1 on a little-endian host and 0 on a
// big-endian one.
bool hostIsBigEndian() {
    const std::uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 0;
}

}  // namespace

bool decodeTiff(const std::string& path, DecodedPng& image, ImageExtras& extras, std::string& error) {
    // The handlers are global to the process. Without them libtiff prints nothing, and a failure
    // shows only in return values and `error`.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "r"));
    if (!tiff) {
        error = "libtiff cannot open " + path;
        return false;
    }
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, channels = 0, planar = PLANARCONFIG_CONTIG, photometric = 0, maxValue = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &channels);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    // Only a value the file holds: the defaulted one is always 2^bits - 1.
    if (TIFFGetField(tiff.get(), TIFFTAG_MAXSAMPLEVALUE, &maxValue) == 1) extras.maxSampleValue = maxValue;
    // With separate planes a scanline holds a single channel, and other depths do not come as
    // whole one- or two-byte samples, so takeSamples could read neither.
    if (planar != PLANARCONFIG_CONTIG || (bits != 8 && bits != 16)) {
        error = "unexpected TIFF layout";
        return false;
    }
    image.width = width;
    image.height = height;
    image.bitDepth = bits;
    image.channels = channels;
    image.colourType = photometric;
    const std::size_t rowBytes = static_cast<std::size_t>(TIFFScanlineSize(tiff.get()));
    std::vector<std::uint8_t> bytes(rowBytes * height);
    for (std::uint32_t row = 0; row < height; ++row) {
        if (TIFFReadScanline(tiff.get(), bytes.data() + row * rowBytes, row, 0) != 1) {
            error = "cannot read row " + std::to_string(row);
            return false;
        }
    }
    // libtiff hands 16-bit samples over in the host's order, whatever the file's.
    takeSamples(bytes.data(), static_cast<std::size_t>(width) * height * channels, bits, hostIsBigEndian(), image);
    return true;
}

bool decodePnm(const std::string& path, DecodedPng& image, ImageExtras& extras, std::string& error) {
    const std::string content = readFile(path);
    std::istringstream in(content);
    std::string magic;
    std::uint32_t width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    // get() must come last: it consumes the one newline after the maximum, which leaves tellg()
    // below at the first sample byte.
    if (!in || (magic != "P5" && magic != "P6") || maxValue == 0 || maxValue > 65535 || in.get() != '\n') {
        error = "bad PNM header";
        return false;
    }
    image.width = width;
    image.height = height;
    image.channels = magic == "P5" ? 1 : 3;
    // The maximum sets the sample size: 255 still means one byte, 4095 means two.
    image.bitDepth = maxValue > 255 ? 16 : 8;
    extras.maxSampleValue = maxValue;
    const std::size_t count = static_cast<std::size_t>(width) * height * image.channels;
    const std::size_t offset = static_cast<std::size_t>(in.tellg());
    // The size must match exactly, so a cut file and trailing bytes both fail. A 37 x 11 grey
    // image of 16 bits needs 814 bytes after the header.
    if (content.size() != offset + count * (image.bitDepth / 8)) {
        error = "PNM data of " + std::to_string(content.size() - offset) + " bytes";
        return false;
    }
    takeSamples(reinterpret_cast<const std::uint8_t*>(content.data()) + offset, count, image.bitDepth, true, image);
    for (std::uint32_t sample : image.samples) {
        if (sample > maxValue) {
            error = "sample above the maximum";
            return false;
        }
    }
    return true;
}

bool decodeRaw(const std::string& path, DecodedPng& image, ImageExtras& extras, std::string& error) {
    extras.sidecar = readFile(path + ".json");
    Json::Value meta;
    Json::CharReaderBuilder builder;
    std::istringstream sidecar(extras.sidecar);
    std::string parseError;
    // jsoncpp refuses lookups by key on an array or a number, hence the isObject() test before the
    // fields are read.
    if (!Json::parseFromStream(builder, sidecar, &meta, &parseError) || !meta.isObject()) {
        error = "bad sidecar: " + parseError;
        return false;
    }
    image.width = meta["width"].asUInt();
    image.height = meta["height"].asUInt();
    image.channels = meta["channels"].asInt();
    image.bitDepth = meta["depth"].asInt();
    const std::size_t stride = meta["stride"].asUInt64();
    const std::size_t bytesPerSample = image.bitDepth > 8 ? 2 : 1;
    const std::string content = readFile(path);
    const std::size_t perRow = static_cast<std::size_t>(image.width) * image.channels;
    // A stride above the packed row size is accepted as padding. Five RGB pixels of 16 bits need
    // at least 30 bytes per row.
    if (stride < perRow * bytesPerSample || content.size() != stride * image.height) {
        error = "raw file of " + std::to_string(content.size()) + " bytes";
        return false;
    }
    const bool bigEndian = meta["byteOrder"].asString() == "big";
    image.samples.clear();
    DecodedPng row;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // Each row starts at a multiple of the stride and only `perRow` samples are taken, so
        // padding never reaches `image`. takeSamples resizes `row` each time, which makes it
        // reusable.
        takeSamples(reinterpret_cast<const std::uint8_t*>(content.data()) + y * stride, perRow, image.bitDepth,
                    bigEndian, row);
        image.samples.insert(image.samples.end(), row.samples.begin(), row.samples.end());
    }
    return true;
}

bool decodeImage(const std::string& path, DecodedPng& image, ImageExtras& extras, std::string& error) {
    const std::string extension = extensionOf(path);
    if (extension == "png") return decodePng(path, image, error);
    if (extension == "tif" || extension == "tiff") return decodeTiff(path, image, extras, error);
    if (extension == "pgm" || extension == "ppm" || extension == "pnm") return decodePnm(path, image, extras, error);
    if (extension == "raw") return decodeRaw(path, image, extras, error);
    error = "unknown extension of " + path;
    return false;
}

}  // namespace OrvaneGrabTest
