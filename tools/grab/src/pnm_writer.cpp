// Binary PGM/PPM files and raw sample files with their sidecar: plain writes on a descriptor.
#include "pnm_writer.h"

#include <json/value.h>
#include <json/writer.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace OrvaneGrab {
namespace {

// The value 1 has its set bit in the lowest byte, so the first byte in memory reads 1 on a
// little-endian host and 0 on a big-endian one.
bool hostIsLittleEndian() noexcept {
    const std::uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

}  // namespace

void writeAll(int descriptor, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // One write() may take only part of the block, so the pointer and the remaining size move on
    // by what it took; a size of 0 writes nothing.
    while (size > 0) {
        const ssize_t written = write(descriptor, bytes, size);
        if (written < 0) {
            // A signal that arrived before anything was written is no failure, and the same bytes
            // are offered again.
            if (errno == EINTR) continue;
            throw std::runtime_error(std::strerror(errno));
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

// A 640 by 480 one-channel layout with maxValue 4095 starts with "P5", "640 480" and "4095" on
// lines of their own. Readers take the sample size from that maximum, two bytes above 255 and one
// otherwise, so it has to agree with the layout's bit depth.
void encodePnm(int descriptor, const FrameLayout& layout, const std::uint8_t* pixels, std::uint32_t maxValue) {
    const std::string header = std::string(layout.channels == 1 ? "P5" : "P6") + "\n" + std::to_string(layout.width) +
                               " " + std::to_string(layout.height) + "\n" + std::to_string(maxValue) + "\n";
    writeAll(descriptor, header.data(), header.size());
    // Single bytes have no order, and a big-endian host already holds what the format wants, so
    // both cases go out in one block without a copy.
    if (layout.bitDepth == 8 || !hostIsLittleEndian()) {
        writeAll(descriptor, pixels, layout.byteCount());
        return;
    }
    // Big-endian, a row at a time, so the copy stays small.
    std::vector<std::uint8_t> row(layout.rowBytes());
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        const std::uint8_t* source = pixels + y * layout.rowBytes();
        // The sample 0x1234 lies in memory as 34 12 and leaves as 12 34.
        for (std::size_t i = 0; i + 1 < row.size(); i += 2) {
            row[i] = source[i + 1];
            row[i + 1] = source[i];
        }
        writeAll(descriptor, row.data(), row.size());
    }
}

void encodeRaw(int descriptor, const FrameLayout& layout, const std::uint8_t* pixels) {
    writeAll(descriptor, pixels, layout.byteCount());
}

std::string rawSidecarText(const FrameLayout& layout, std::uint32_t significantBits, bool scaled) {
    Json::Value document(Json::objectValue);
    document["width"] = layout.width;
    document["height"] = layout.height;
    document["channels"] = layout.channels;
    document["depth"] = layout.bitDepth;
    document["significantBits"] = significantBits;
    document["stride"] = static_cast<Json::UInt64>(layout.rowBytes());
    // This describes the raw file correctly because encodeRaw() writes the samples unswapped, in
    // the order of the host that runs this.
    document["byteOrder"] = hostIsLittleEndian() ? "little" : "big";
    document["scaled"] = scaled;
    document["layout"] = "interleaved";
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    return Json::writeString(builder, document) + "\n";
}

}  // namespace OrvaneGrab
