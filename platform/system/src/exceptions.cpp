// The runtime exceptions' message composition.
#include "orvane/system/exceptions.h"

#include <string_view>

namespace System {
namespace {

// Composes each exception's full text before its base is constructed: derived constructors add the
// parameter or object name through the two helpers here, and the text passes up to Exception,
// which keeps it in UTF-16 and UTF-8.
String join(std::u16string_view head, const String& name, std::u16string_view tail = {}) {
    std::u16string text(head);
    text.append(name.view());
    text.append(tail);
    return String(text);
}

String withParamName(const String& message, const String& paramName) {
    // A null name has length 0 too, so it also leaves the message as it is.
    if (paramName.length() == 0) return message;
    // The temporary head outlives the call, so the view that join takes of it stays valid.
    return join(std::u16string(message.view()) + u"\r\nParameter name: ", paramName);
}

}  // namespace

// Converts the member because `message` is already moved from; this relies on mMessage being
// declared before mWhat.
Exception::Exception(String message) : mMessage(std::move(message)), mWhat(mMessage.toUtf8()) {}

ArgumentException::ArgumentException(const String& message) : SystemException(message) {}

ArgumentException::ArgumentException(const String& message, const String& paramName)
    : SystemException(withParamName(message, paramName)), mParamName(paramName) {}

ArgumentNullException::ArgumentNullException(const String& paramName)
    : ArgumentException(u"Value cannot be null.", paramName) {}

ArgumentOutOfRangeException::ArgumentOutOfRangeException(const String& paramName)
    : ArgumentException(u"Specified argument was out of the range of valid values.", paramName) {}

ObjectDisposedException::ObjectDisposedException(const String& objectName)
    : InvalidOperationException(objectName.length() == 0
                                    ? String(u"Cannot access a disposed object.")
                                    : join(u"Cannot access a disposed object.\r\nObject name: '", objectName, u"'.")),
      mObjectName(objectName) {}

InsufficientMemoryException::InsufficientMemoryException()
    : OutOfMemoryException(u"Insufficient memory to continue the execution of the program.") {}

}  // namespace System
