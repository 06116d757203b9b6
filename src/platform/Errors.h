#pragma once
// Why a file operation failed: the system's error code as the failing call gave it, or one of
// the program's own reasons below, and the text a user reads for it.
#include <string>
#include <system_error>

namespace sleevit {

// Reasons the system has no code for.
enum class FileErrc {
    Locked = 1,      // another program holds the file (our emulation of sharing modes)
    NotAFile,        // a pipe, a device or a socket where a file was expected
    EndedEarly,      // fewer bytes than expected, with no error from the system
    TempTaken,       // the temporary file's name no longer leads to our temporary file
    TooManyTries,    // no free name for a temporary file
    IsLink,          // a symbolic link where the program makes or keeps a folder of its own
    ForeignOwner,    // a folder the program would keep its files in belongs to another user
    OthersMayWrite,  // ... or other users may write to it
    NoFreeName,      // every name for the window's own temp folder is taken
    NoTempFolder,    // a file goes into the temp folder, and there is none
    EndsInsideTag,   // the file ends before the end of its tag
};

const std::error_category& FileCategory();
inline std::error_code make_error_code(FileErrc code) { return {static_cast<int>(code), FileCategory()}; }

// errno of the call that just failed.
std::error_code LastSystemError();

// The reason as a user reads it: the system's own English text, or ours from the message table.
std::string CauseText(std::error_code cause);

// The message followed by its cause: "message: cause", or "message! Cause." when the message
// already ends a sentence. Without a cause the message stands alone.
std::string WithCause(std::string message, std::error_code cause);

}  // namespace sleevit

template <>
struct std::is_error_code_enum<sleevit::FileErrc> : std::true_type {};
