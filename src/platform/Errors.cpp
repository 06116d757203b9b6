/*
 * Turns error codes into the text a user reads. Codes of the program's own category take their
 * wording from the message table, while those of the generic and system categories go to the C
 * library. WithCause joins that text to a message and fits its punctuation and first letter to how
 * the message ends.
 */
#include "platform/Errors.h"

#include <locale.h>
#include <string.h>

#include <cerrno>

#include "platform/Messages.h"

namespace sleevit {
namespace {

class FileErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "sleevit-file"; }
    std::string message(int code) const override {
        switch (static_cast<FileErrc>(code)) {
            case FileErrc::Locked:
                return std::string(MessageText(Msg::cause_locked));
            case FileErrc::NotAFile:
                return std::string(MessageText(Msg::cause_not_a_file));
            case FileErrc::EndedEarly:
                return std::string(MessageText(Msg::cause_ended_early));
            case FileErrc::TempTaken:
                return std::string(MessageText(Msg::cause_temp_taken));
            case FileErrc::TooManyTries:
                return std::string(MessageText(Msg::cause_too_many_tries));
            case FileErrc::IsLink:
                return std::string(MessageText(Msg::cause_is_link));
            case FileErrc::ForeignOwner:
                return std::string(MessageText(Msg::cause_foreign_owner));
            case FileErrc::OthersMayWrite:
                return std::string(MessageText(Msg::cause_others_may_write));
            case FileErrc::NoFreeName:
                return std::string(MessageText(Msg::cause_no_folder_name));
            case FileErrc::NoTempFolder:
                return std::string(MessageText(Msg::cause_no_temp_folder));
            case FileErrc::EndsInsideTag:
                return std::string(MessageText(Msg::cause_ends_inside_tag));
        }
        // Reached for a value that names no enumerator, such as 0. The switch has no default,
        // which lets a compiler warn when a new FileErrc is left without a case.
        return "unknown reason";
    }
};

// The system's texts in English whatever locale the window set, so one message never mixes
// two languages.
std::string SystemText(int code) {
    // Created on the first call and kept for the life of the process, so it is never freed.
    static const locale_t english = newlocale(LC_ALL_MASK, "C", locale_t{});
    // Without the locale object the text may follow the process's locale.
    if (english == locale_t{}) return std::generic_category().message(code);
    return strerror_l(code, english);
}

}  // namespace

const std::error_category& FileCategory() {
    // Error categories compare by address, so all codes must share this one object; a second
    // instance would make equal codes differ.
    static const FileErrorCategory category;
    return category;
}

// Must run before any other call that may set errno, cleanup included.
std::error_code LastSystemError() { return {errno, std::generic_category()}; }

std::string CauseText(std::error_code cause) {
    if (cause.category() == std::generic_category() || cause.category() == std::system_category())
        return SystemText(cause.value());
    return cause.message();
}

std::string WithCause(std::string message, std::error_code cause) {
    if (!cause) return message;
    std::string text = CauseText(cause);
    if (!message.empty() && (message.back() == '!' || message.back() == '.')) {
        // Only ASCII letters are raised: "Not saved!" with the cause "file is locked" gives "Not
        // saved! File is locked.", while a first byte outside a to z stays as it is.
        if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() -= 'a' - 'A';
        return message + " " + text + ".";
    }
    return message + ": " + text;
}

}  // namespace sleevit
