#pragma once
// The exception hierarchy the whole program shares. Every error carries a message meant for
// the user, formatted with the path it concerns, and, where a call gave one, the cause: the
// message ends with its text, and Cause() lets a caller tell a lock from a permission.
#include <stdexcept>
#include <string>
#include <system_error>

namespace sleevit {

class Exception : public std::runtime_error {
public:
    // The message gets the cause's text appended (see WithCause).
    explicit Exception(const std::string& message, std::error_code cause = {});
    std::string Message() const { return what(); }
    std::error_code Cause() const { return cause_; }

private:
    std::error_code cause_;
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
    // Msg::err_read ("Stream read error")
    EReadError();
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    // Msg::err_write ("Stream write error")
    EWriteError();
    using EStreamError::EStreamError;
};
// A finished new file could not take the place of the old one, which stays as it was.
class EFileReplaceError : public EStreamError {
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
