// Owns iconv descriptors (RAII) and the one-piece conversions the builder and the reference path share;
// leaves the choice of what to convert, and what the answers mean, to its callers.
#pragma once

#include <cstddef>
#include <iconv.h>

namespace CodePage {

/// The iconv name of UTF-16 in this machine's byte order, so iconv output can land in char16_t buffers.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
inline constexpr const char* NativeUtf16 = "UTF-16LE";
#else
inline constexpr const char* NativeUtf16 = "UTF-16BE";
#endif

/// The outcome of one iconv conversion call: the error it stopped with (0, EILSEQ, EINVAL or E2BIG) and
/// how far it got on each side.
struct IconvStep {
    int error = 0;
    std::size_t consumed = 0;  ///< Input bytes consumed.
    std::size_t written = 0;   ///< Output bytes written.
};

/// The outcome of converting a whole piece from the initial state, then returning to it.
struct PieceOutcome {
    int error = 0;                 ///< 0, or the errno of the conversion (EILSEQ, EINVAL, E2BIG).
    std::size_t written = 0;       ///< Output bytes, those of the closing reset included.
    std::size_t resetWritten = 0;  ///< Output bytes written by the closing reset alone.
};

/// An open iconv descriptor, closed when the object goes away.
class IconvDescriptor {
public:
    /// Makes a closed descriptor.
    IconvDescriptor() noexcept = default;
    /// Opens a descriptor converting from `from` to `to`; check `isOpen()`.
    IconvDescriptor(const char* to, const char* from) noexcept;
    ~IconvDescriptor();
    IconvDescriptor(IconvDescriptor&& other) noexcept;
    IconvDescriptor& operator=(IconvDescriptor&& other) noexcept;
    IconvDescriptor(const IconvDescriptor&) = delete;
    IconvDescriptor& operator=(const IconvDescriptor&) = delete;

    /// Tells whether iconv_open succeeded.
    [[nodiscard]] bool isOpen() const noexcept;

    /// Converts as much of `in` as fits into `out`, keeping the shift state for the next call.
    [[nodiscard]] IconvStep convert(const void* in, std::size_t inBytes, void* out,
                                    std::size_t outBytes) noexcept;

    /// Writes what returning to the initial state needs into `out` and returns to it.
    [[nodiscard]] IconvStep finish(void* out, std::size_t outBytes) noexcept;

    /// Drops any shift state without writing anything.
    void reset() noexcept;

    /// Converts the whole of `in` from the initial state and returns to it (also after a failure), so
    /// the descriptor is ready for the next piece.
    [[nodiscard]] PieceOutcome convertPiece(const void* in, std::size_t inBytes, void* out,
                                            std::size_t outBytes) noexcept;

private:
    iconv_t mHandle = reinterpret_cast<iconv_t>(-1);
};

}  // namespace CodePage
