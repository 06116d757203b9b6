#pragma once
// The exception hierarchy the whole program shares. Every error carries a message
// meant for the user, formatted with the path it concerns.
#include <stdexcept>
#include <string>

namespace sleevit {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

class EStreamError : public Exception {
    using Exception::Exception;
};
class EFOpenError : public EStreamError {
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
    using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
public:
    EReadError() : EStreamError("Stream-Read-Fehler") {}
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    EWriteError() : EStreamError("Stream-Schreibfehler") {}
    using EStreamError::EStreamError;
};

class EID3LibException : public Exception {
    using Exception::Exception;
};
class EID3LibSaveException : public EID3LibException {
    using EID3LibException::EID3LibException;
};

// Replaces the first "%s" of a message pattern with the argument.
std::string FormatMessage(const std::string& pattern, const std::string& argument);

}  // namespace sleevit
