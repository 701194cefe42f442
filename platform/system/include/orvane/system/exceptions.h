// The managed runtime's exceptions that the bridge raises, with the runtime's message rules and
// hierarchy, so that callers catch a base type and read `Message()` as the runtime would give it.
#pragma once

#include <exception>
#include <string>

#include "orvane/system/string.h"

namespace System {

/// The base of every runtime exception. `what()` gives the message as UTF-8.
class Exception : public std::exception {
public:
    explicit Exception(String message);
    /// Returns the message as the runtime composes it.
    [[nodiscard]] const String& Message() const noexcept { return mMessage; }
    [[nodiscard]] const char* what() const noexcept override { return mWhat.c_str(); }

private:
    String mMessage;
    std::string mWhat;
};

/// The base of the exceptions the runtime itself raises.
class SystemException : public Exception {
public:
    using Exception::Exception;
};

/// An argument that is not valid. The message gets "\r\nParameter name: " and the name when one is given.
class ArgumentException : public SystemException {
public:
    explicit ArgumentException(const String& message);
    ArgumentException(const String& message, const String& paramName);
    [[nodiscard]] const String& ParamName() const noexcept { return mParamName; }

private:
    String mParamName;
};

/// A null argument: "Value cannot be null.", then the parameter name on a line of its own.
class ArgumentNullException : public ArgumentException {
public:
    explicit ArgumentNullException(const String& paramName);
};

/// An argument outside its valid range: "Specified argument was out of the range of valid values.", then
/// the parameter name on a line of its own.
class ArgumentOutOfRangeException : public ArgumentException {
public:
    explicit ArgumentOutOfRangeException(const String& paramName);
};

/// A call that is not valid in the object's current state.
class InvalidOperationException : public SystemException {
public:
    using SystemException::SystemException;
};

/// A call on an object that was disposed: "Cannot access a disposed object.", then "Object name: 'X'.".
class ObjectDisposedException : public InvalidOperationException {
public:
    explicit ObjectDisposedException(const String& objectName);
    [[nodiscard]] const String& ObjectName() const noexcept { return mObjectName; }

private:
    String mObjectName;
};

/// Memory ran out.
class OutOfMemoryException : public SystemException {
public:
    using SystemException::SystemException;
};

/// Memory for a requested buffer could not be had: "Insufficient memory to continue the execution of
/// the program.".
class InsufficientMemoryException : public OutOfMemoryException {
public:
    InsufficientMemoryException();
};

}  // namespace System
