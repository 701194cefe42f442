// JSON parameter texts to documents with the classic reader, and documents to text with the styled
// writer. Both are kept deliberately: runners rely on their exact leniency and layout.
#include "orvane/convert/json_conversion.h"

#include <cstddef>
#include <string>

#include <json/reader.h>
#include <json/writer.h>

#include "orvane/convert/text_conversion.h"

// The classic reader and writer are marked deprecated in newer jsoncpp releases; they are what we want.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace OrvaneIFCli {

namespace {

/// The most bytes of narrow text a thread keeps between parses; a longer text's buffer goes with it.
constexpr std::size_t KeptNarrowBytes = 64 * 1024;

/// The calling thread's narrow copy of the text being parsed, kept between parses. A fresh heap block of
/// a few KiB for every text would cost the parse more than the conversion does: glibc's allocator
/// consolidates the small blocks the previous document freed before it hands out a block that size,
/// and the reader then builds its nodes from the merged memory (about a sixth more time for 4 KiB).
/// A buffer grown past the limit is released when its parse ends, however it ends.
class ThreadNarrowText {
public:
    ThreadNarrowText() noexcept : mText(tText) {}
    ~ThreadNarrowText() {
        if (mText.capacity() > KeptNarrowBytes) std::string().swap(mText);
    }
    ThreadNarrowText(const ThreadNarrowText&) = delete;
    ThreadNarrowText& operator=(const ThreadNarrowText&) = delete;

    std::string& text() noexcept { return mText; }

private:
    static thread_local std::string tText;
    std::string& mText;
};

thread_local std::string ThreadNarrowText::tText;

}  // namespace

Json::Value parseParamText(const System::String& text) {
    // The reader calls back into nothing, so one buffer per thread is never in use twice.
    ThreadNarrowText scratch;
    std::string& narrow = scratch.text();
    toNarrowText(text, narrow);
    Json::Value document(Json::nullValue);
    Json::Reader reader;
    // The verdict is ignored on purpose: a partly read document goes on as it is.
    (void)reader.parse(narrow.data(), narrow.data() + narrow.size(), document, true);
    return document;
}

std::string toStyledText(const Json::Value& document) {
    Json::StyledWriter writer;
    return writer.write(document);
}

}  // namespace OrvaneIFCli
