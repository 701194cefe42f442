// Conversion between the application's UTF-16 text and the runner's narrow text in the calling thread's
// code page, raising the runtime's errors. The code-page rules themselves belong to the code-page layer.
#pragma once

#include <string>
#include <string_view>

#include "orvane/codepage/code_page.h"
#include "orvane/system/string.h"

namespace OrvaneIFCli {

/// Converts `text` to narrow text in the calling thread's code page, best fit off: a character without an
/// exact counterpart becomes the default character `?`. Zero units convert like any other.
/// Throws ArgumentNullException (parameter name "NULLPTR is not supported for this conversion.") for a
/// null string, ArgumentException when the code page cannot convert, ArgumentOutOfRangeException when
/// the result would not fit a buffer of INT_MAX bytes. Safe on any thread.
[[nodiscard]] std::string toNarrowText(const System::String& text);

/// Converts as `toNarrowText(text)` does, into `narrow`: replaces its contents and keeps its capacity, so
/// that a caller converting text after text into one buffer allocates only for a text longer than the
/// ones before. Throws what `toNarrowText` throws; `narrow` then holds no useful text.
void toNarrowText(const System::String& text, std::string& narrow);

/// Converts narrow text in the calling thread's code page to a (never null) string of the same content;
/// bytes that cannot be decoded become one replacement character each. Throws ArgumentOutOfRangeException
/// for a text longer than INT_MAX bytes or a result of more than INT_MAX - 1 units, ArgumentException
/// when the code page cannot convert, InsufficientMemoryException when the result cannot be allocated.
[[nodiscard]] System::String toManagedText(std::string_view text);

/// Converts as `toManagedText(text)` does, in `threadCharset`, the calling thread's code page as
/// `CodePage::threadCharset()` gave it: for a caller converting several texts at once on one thread (a
/// frame event), which then looks the code page up once.
[[nodiscard]] System::String toManagedText(std::string_view text, const CodePage::Charset& threadCharset);

/// Converts as `toManagedText(text, threadCharset)` does, into `managed`: a text of up to 1 KiB is written
/// into `managed`'s own buffer when no other string shares it and it has room, else into a new string
/// with some room to spare, so that a caller handing out one text after another (a frame event) allocates
/// only while somebody keeps the last one. A string kept elsewhere is never written. Throws what
/// `toManagedText` throws; `managed` then holds no useful text.
void toManagedText(std::string_view text, const CodePage::Charset& threadCharset, System::String& managed);

}  // namespace OrvaneIFCli
