// The runtime exceptions' messages and hierarchy, as callers catch and read them.
#include <gtest/gtest.h>

#include <functional>

#include "orvane/system/exceptions.h"

namespace {

using namespace System;

// Raises the runtime exceptions and checks what a handler sees: message text, base types and
// stored names. The first test runs a table of throwing lambdas, catches each by const Exception&
// and compares both the UTF-16 Message() and the narrow what() with one expected text. The second
// pins the catch hierarchy link by link, and the third reads names back. The tests share no state.
TEST(RuntimeExceptions, MessagesFollowTheRuntimeRules) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::u16string message;
    };
    // A null or empty name drops the whole second line, including its CRLF, so the message ends
    // after the first sentence.
    const Case cases[] = {
        {"null", [] { throw ArgumentNullException(u"value"); }, u"Value cannot be null.\r\nParameter name: value"},
        {"null without a name", [] { throw ArgumentNullException(String()); }, u"Value cannot be null."},
        {"range", [] { throw ArgumentOutOfRangeException(u"size"); },
         u"Specified argument was out of the range of valid values.\r\nParameter name: size"},
        {"argument", [] { throw ArgumentException(u"Bad text."); }, u"Bad text."},
        {"argument with a name", [] { throw ArgumentException(u"Bad text.", u"text"); },
         u"Bad text.\r\nParameter name: text"},
        {"disposed", [] { throw ObjectDisposedException(u"OrvaneIFCli"); },
         u"Cannot access a disposed object.\r\nObject name: 'OrvaneIFCli'."},
        {"disposed without a name", [] { throw ObjectDisposedException(u""); }, u"Cannot access a disposed object."},
        {"memory", [] { throw InsufficientMemoryException(); },
         u"Insufficient memory to continue the execution of the program."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            // FAIL() returns from the test body, so a case that throws nothing also ends the loop
            // before the later cases.
            FAIL() << "nothing was raised";
        } catch (const Exception& error) {
            EXPECT_EQ(std::u16string(error.Message().view()), c.message);
            EXPECT_EQ(std::string(error.what()), String(c.message).toUtf8());
        }
    }
}

TEST(RuntimeExceptions, DeriveFromTheRuntimeBaseTypes) {
    // EXPECT_THROW accepts a type derived from the named one, so each line proves one link, such
    // as ArgumentNullException to ArgumentException.
    EXPECT_THROW(throw ArgumentNullException(u"x"), ArgumentException);
    EXPECT_THROW(throw ArgumentOutOfRangeException(u"x"), ArgumentException);
    EXPECT_THROW(throw ArgumentException(u"x"), SystemException);
    EXPECT_THROW(throw ObjectDisposedException(u"x"), InvalidOperationException);
    EXPECT_THROW(throw InvalidOperationException(u"x"), SystemException);
    EXPECT_THROW(throw InsufficientMemoryException(), OutOfMemoryException);
    EXPECT_THROW(throw OutOfMemoryException(u"x"), SystemException);
    EXPECT_THROW(throw SystemException(u"x"), Exception);
    EXPECT_THROW(throw Exception(u"x"), std::exception);
}

TEST(RuntimeExceptions, KeepTheirParameterAndObjectNames) {
    // A single argument is the parameter name even when it reads like a message, so the sentence
    // must come back unchanged.
    const ArgumentNullException null(u"NULLPTR is not supported for this conversion.");
    EXPECT_EQ(null.ParamName(), String(u"NULLPTR is not supported for this conversion."));
    EXPECT_EQ(ObjectDisposedException(u"OrvaneIFCli").ObjectName(), String(u"OrvaneIFCli"));
}

}  // namespace
