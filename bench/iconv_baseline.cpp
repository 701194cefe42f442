// The cached-iconv baseline's descriptors and conversions.
#include "iconv_baseline.h"

#include <stdexcept>

namespace OrvaneBench {
namespace {

iconv_t opened(const char* to, const char* from) {
    const iconv_t descriptor = iconv_open(to, from);
    if (descriptor == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    return descriptor;
}

/// Converts all of `in` through `descriptor` into `out`; returns the bytes written.
std::size_t convert(iconv_t descriptor, const char* in, std::size_t inBytes, char* out, std::size_t outBytes) {
    // The descriptor is shared by every call; a shift state left behind would change the next result.
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    char* input = const_cast<char*>(in);
    char* output = out;
    std::size_t outLeft = outBytes;
    if (iconv(descriptor, &input, &inBytes, &output, &outLeft) == static_cast<std::size_t>(-1)) {
        throw std::runtime_error("iconv could not convert the text");
    }
    return outBytes - outLeft;
}

}  // namespace

IconvBaseline::IconvBaseline(const std::string& charset)
    : mToNarrow(opened(charset.c_str(), "UTF-16LE")) {
    try {
        mToWide = opened("UTF-16LE", charset.c_str());
    } catch (...) {
        iconv_close(mToNarrow);
        throw;
    }
}

IconvBaseline::~IconvBaseline() {
    iconv_close(mToWide);
    iconv_close(mToNarrow);
}

std::string IconvBaseline::toNarrow(std::u16string_view text) {
    // Four bytes per unit hold any character set's longest sequence.
    if (mNarrowScratch.size() < text.size() * 4) mNarrowScratch.resize(text.size() * 4);
    const std::size_t written = convert(mToNarrow, reinterpret_cast<const char*>(text.data()),
                                        text.size() * sizeof(char16_t), mNarrowScratch.data(), mNarrowScratch.size());
    return std::string(mNarrowScratch.data(), written);
}

System::String IconvBaseline::toWide(std::string_view text) {
    // A byte never makes more than one unit in the character sets measured here.
    if (mWideScratch.size() < text.size()) mWideScratch.resize(text.size());
    const std::size_t written =
        convert(mToWide, text.data(), text.size(), reinterpret_cast<char*>(mWideScratch.data()),
                mWideScratch.size() * sizeof(char16_t));
    return System::String(std::u16string_view(mWideScratch.data(), written / sizeof(char16_t)));
}

}  // namespace OrvaneBench
