/*
 * The full text is composed at construction, so what() already ends with the cause, while the code
 * itself is kept for callers that branch on it.
 */
#include "platform/Exceptions.h"

#include "platform/Errors.h"
#include "platform/Messages.h"

namespace sleevit {

Exception::Exception(const std::string& message, std::error_code cause)
    : std::runtime_error(WithCause(message, cause)), cause_(cause) {}

EReadError::EReadError() : EStreamError(Format(Msg::err_read)) {}

EWriteError::EWriteError() : EStreamError(Format(Msg::err_write)) {}

std::string FormatMessage(const std::string& pattern, const std::string& argument) {
    std::string result = pattern;
    // A pattern without "%s" comes back unchanged, and a "%s" inside the argument stays literal
    // because only one replacement is made.
    if (const auto at = result.find("%s"); at != std::string::npos) result.replace(at, 2, argument);
    return result;
}

}  // namespace sleevit
