// The error record: which runtime exception the managed side raises for each C++ exception, and the texts
// it needs to raise it the way the runtime's own constructors would.
#include "error_record.h"

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <json/value.h>

#include "native_texts.h"
#include "orvane/system/exceptions.h"

namespace OrvaneDotnet {
namespace {

void fill(OrvaneDotnetError* error, OrvaneDotnetErrorKind kind, std::vector<System::String> texts) noexcept {
    error->kind = kind;
    try {
        error->texts = newTexts(std::move(texts));
    } catch (...) {
        // The kind alone still raises the right exception, with the runtime's default message.
        error->texts = nullptr;
    }
}

/// The bridge's ArgumentException message carries "\r\nParameter name: X"; the managed constructor adds
/// that itself, so the record carries the message without it.
System::String bareMessage(const System::ArgumentException& exception) {
    const std::u16string_view message = exception.Message().view();
    const std::u16string suffix = std::u16string(u"\r\nParameter name: ") + std::u16string(exception.ParamName().view());
    if (exception.ParamName().length() != 0 && message.size() >= suffix.size() &&
        message.substr(message.size() - suffix.size()) == suffix) {
        return System::String(message.substr(0, message.size() - suffix.size()));
    }
    return exception.Message();
}

void fillNative(OrvaneDotnetError* error, const char* what, const char16_t* type) noexcept {
    try {
        // Runner and jsoncpp messages are narrow texts; read as UTF-8 (invalid bytes become U+FFFD).
        fill(error, OrvaneDotnetNativeError, {System::String::fromUtf8(what), System::String(type)});
    } catch (...) {
        fill(error, OrvaneDotnetNativeError, {});
    }
}

}  // namespace

void recordCurrentError(OrvaneDotnetError* error) noexcept {
    try {
        throw;
    } catch (const System::ArgumentNullException& exception) {
        fill(error, OrvaneDotnetArgumentNull, {exception.Message(), exception.ParamName()});
    } catch (const System::ArgumentOutOfRangeException& exception) {
        fill(error, OrvaneDotnetArgumentOutOfRange, {exception.Message(), exception.ParamName()});
    } catch (const System::ArgumentException& exception) {
        try {
            fill(error, OrvaneDotnetArgument, {bareMessage(exception), exception.ParamName()});
        } catch (...) {
            fill(error, OrvaneDotnetArgument, {});
        }
    } catch (const System::ObjectDisposedException& exception) {
        fill(error, OrvaneDotnetObjectDisposed, {exception.Message(), exception.ObjectName()});
    } catch (const System::InvalidOperationException& exception) {
        fill(error, OrvaneDotnetInvalidOperation, {exception.Message()});
    } catch (const System::InsufficientMemoryException& exception) {
        fill(error, OrvaneDotnetInsufficientMemory, {exception.Message()});
    } catch (const System::OutOfMemoryException& exception) {
        fill(error, OrvaneDotnetOutOfMemory, {exception.Message()});
    } catch (const System::Exception& exception) {
        fill(error, OrvaneDotnetSystemError, {exception.Message()});
    } catch (const std::bad_alloc&) {
        fill(error, OrvaneDotnetOutOfMemory, {});
    } catch (const Json::RuntimeError& exception) {
        fillNative(error, exception.what(), u"Json::RuntimeError");
    } catch (const Json::LogicError& exception) {
        fillNative(error, exception.what(), u"Json::LogicError");
    } catch (const std::exception& exception) {
        fillNative(error, exception.what(), u"std::exception");
    } catch (...) {
        fillNative(error, "a C++ exception that is not a std::exception", u"unknown");
    }
}

}  // namespace OrvaneDotnet
