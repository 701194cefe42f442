// The iconv baseline's descriptors and conversions.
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

/// Converts all of `in` through `descriptor` into `out`; returns the bytes written. The character sets
/// measured keep no shift state, so no reset call is needed between texts.
std::size_t convert(iconv_t descriptor, const char* in, std::size_t inBytes, char* out, std::size_t outBytes) {
    char* input = const_cast<char*>(in);
    char* output = out;
    std::size_t outLeft = outBytes;
    if (iconv(descriptor, &input, &inBytes, &output, &outLeft) == static_cast<std::size_t>(-1)) {
        throw std::runtime_error("iconv could not convert the text");
    }
    return outBytes - outLeft;
}

}  // namespace

IconvBaseline::IconvBaseline(const std::string& charset, std::size_t maxUnits)
    : mToNarrow(opened(charset.c_str(), "UTF-16LE")),
      // Four bytes per unit hold any character set's longest sequence; a byte never makes more than one
      // unit in the character sets measured here.
      mNarrow(maxUnits * 4 + 4),
      mWide(maxUnits * 4 + 4) {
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

std::size_t IconvBaseline::toNarrow(std::u16string_view text) {
    return convert(mToNarrow, reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t),
                   mNarrow.data(), mNarrow.size());
}

std::size_t IconvBaseline::toWide(std::string_view text) {
    return convert(mToWide, text.data(), text.size(), reinterpret_cast<char*>(mWide.data()),
                   mWide.size() * sizeof(char16_t)) /
           sizeof(char16_t);
}

}  // namespace OrvaneBench
