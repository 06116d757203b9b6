#include "settings/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/FileDescriptor.h"
#include "platform/ReplacementFile.h"
#include "platform/StrToInt.h"
#include "platform/Text.h"

namespace sleevit {

namespace fs = std::filesystem;

namespace {

// Far beyond any settings or language file a person writes; a bigger file is treated as
// unreadable rather than loaded whole.
constexpr size_t kMaxProfileFileBytes = size_t{1} << 20;

// A settings file made by a save gets the mode an editor gives a file under the usual umask
// (which applies as well).
constexpr mode_t kNewProfileMode = 0644;

constexpr std::string_view kUtf8Signature = "\xEF\xBB\xBF";

enum class LoadStatus { Missing, Unreadable, Read };

struct ProfileBytes {
    LoadStatus status;
    std::string bytes;
    std::error_code cause;
};

ProfileBytes ReadProfileBytes(const fs::path& path) {
    const auto unreadable = [](std::error_code cause) {
        return ProfileBytes{LoadStatus::Unreadable, {}, cause};
    };
    if (path.empty())
        return {LoadStatus::Missing, {}, std::make_error_code(std::errc::no_such_file_or_directory)};
    // Non-blocking, so that a FIFO in the file's place cannot stall the program.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file)
        return {errno == ENOENT || errno == ENOTDIR ? LoadStatus::Missing : LoadStatus::Unreadable,
                {},
                LastSystemError()};
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) return unreadable(LastSystemError());
    if (!S_ISREG(info.st_mode)) return unreadable(FileErrc::NotAFile);
    errno = 0;  // a read error sets it, a file too big does not
    auto bytes = ReadToEnd(file.Get(), kMaxProfileFileBytes);
    if (!bytes)
        return unreadable(errno != 0 ? LastSystemError() : std::make_error_code(std::errc::file_too_large));
    return {LoadStatus::Read, std::move(*bytes), {}};
}

// The reader's own idea of white space and line breaks: a lone carriage return ends a line too.
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return IsBlank(c) || IsLineBreak(c); }

std::string TrimmedEnd(std::string_view text) {
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Cuts a value at the profile API's limit without leaving half a UTF-8 sequence at its end.
std::string CutText(std::string_view value) {
    if (value.size() <= kMaxProfileTextLength) return std::string(value);
    constexpr size_t kMaxContinuationBytes = 3;
    size_t end = kMaxProfileTextLength;
    for (size_t step = 0; step < kMaxContinuationBytes && end > 0; ++step) {
        if ((static_cast<unsigned char>(value[end]) & 0xC0) != 0x80) break;
        --end;
    }
    return std::string(value.substr(0, end));
}

// A value lives on one line; a line break would let it write other keys.
std::string_view FirstLine(std::string_view value) {
    return value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
}

// Replaces the file in one step: it holds either its old bytes or all the new ones. A link
// stays a link; the file it leads to changes.
bool ReplaceFile(const fs::path& path, std::string_view bytes) {
    try {
        ReplaceFileContents(WidePath(path.string()),
                            std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                            {.NewFileMode = kNewProfileMode});
        return true;
    } catch (const EStreamError&) {
        return false;
    }
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {
    auto file = ReadProfileBytes(path_);
    readable_ = file.status != LoadStatus::Unreadable;
    whyNotRead_ = file.cause;
    if (file.status == LoadStatus::Read) text_ = std::move(file.bytes);
    readBegin_ = std::string_view(text_).starts_with(kUtf8Signature) ? kUtf8Signature.size() : 0;
    readEnd_ = std::min(text_.find('\0', readBegin_), text_.size());
    Scan();
}

// The lines as the usual profile reader takes them: white space before a line's text is skipped,
// line breaks included; a line starting with ';' or '#' is a comment; "[name]" opens a section
// (the blanks and even line breaks after '[' are skipped, the name ends at ']' and loses its
// trailing blanks, the rest of the line is ignored; without ']' the keys that follow lie in a
// section no name reaches, as that reader files them under a name holding line breaks); a line
// holding '=' after at least one character is a key (its name before '=', its value after, both
// without surrounding blanks); any other line is ignored. Keys before any section lie in the
// section "".
void IniFile::Scan() {
    lines_.clear();
    const std::string_view text(text_.data(), readEnd_);
    const auto endOfLine = [&](size_t at) {
        while (at < text.size() && !IsLineBreak(text[at])) ++at;
        return at;
    };
    std::optional<std::string> section = "";
    lastHeaderBegin_.reset();
    size_t at = readBegin_;
    while (at < text.size()) {
        while (at < text.size() && IsSpace(text[at])) ++at;
        if (at == text.size()) break;
        size_t begin = at;
        while (begin > readBegin_ && !IsLineBreak(text[begin - 1])) --begin;
        if (text[at] == ';' || text[at] == '#') {
            at = endOfLine(at);
        } else if (text[at] == '[') {
            lastHeaderBegin_ = begin;
            ++at;
            while (at < text.size() && IsSpace(text[at])) ++at;
            const size_t nameBegin = at;
            while (at < text.size() && text[at] != ']' && !IsLineBreak(text[at])) ++at;
            if (at == text.size() || text[at] != ']') {
                section.reset();
                continue;
            }
            section = TrimmedEnd(text.substr(nameBegin, at - nameBegin));
            at = endOfLine(at);
            lines_.push_back({section, {}, 0, 0, begin, at});
        } else {
            const size_t keyBegin = at;
            while (at < text.size() && text[at] != '=' && !IsLineBreak(text[at])) ++at;
            if (at == text.size() || text[at] != '=') continue;
            if (at == keyBegin) {
                at = endOfLine(at);
                continue;
            }
            std::string key = TrimmedEnd(text.substr(keyBegin, at - keyBegin));
            ++at;
            while (at < text.size() && IsBlank(text[at])) ++at;
            const size_t valueBegin = at;
            at = endOfLine(at);
            size_t valueEnd = at;
            while (valueEnd > valueBegin && IsSpace(text[valueEnd - 1])) --valueEnd;
            lines_.push_back({section, std::move(key), valueBegin, valueEnd, begin, at});
        }
    }
}

bool IniFile::Line::IsIn(std::string_view section) const {
    return Section && EqualsIgnoreAsciiCase(*Section, section);
}

bool IniFile::Line::IsKey(std::string_view section, std::string_view key) const {
    return !Key.empty() && EqualsIgnoreAsciiCase(Key, key) && IsIn(section);
}

std::optional<std::string> IniFile::ReadRaw(std::string_view section, std::string_view key) const {
    for (auto line = lines_.rbegin(); line != lines_.rend(); ++line)
        if (line->IsKey(section, key))
            return text_.substr(line->ValueBegin, line->ValueEnd - line->ValueBegin);
    return std::nullopt;
}
std::string IniFile::ReadText(std::string_view section, std::string_view key,
                              std::string_view fallback) const {
    const auto value = ReadRaw(section, key);
    return value ? CutText(*value) : std::string(fallback);
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const {
    const auto value = ReadRaw(section, key);
    return value ? StrToIntDef(*value, fallback) : fallback;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::WriteText(std::string_view section, std::string_view key, std::string_view value) {
    const std::string_view written = FirstLine(value);
    bool found = false;
    // From the end, so that a change leaves the places of the lines before it as they are.
    for (auto line = lines_.rbegin(); line != lines_.rend(); ++line) {
        if (!line->IsKey(section, key)) continue;
        found = true;
        if (std::string_view(text_).substr(line->ValueBegin, line->ValueEnd - line->ValueBegin) != written)
            text_.replace(line->ValueBegin, line->ValueEnd - line->ValueBegin, written);
    }
    if (!found) {
        const auto [at, bytes] = NewKeyLine(section, key, written);
        text_.insert(at, bytes);
    }
    readEnd_ = std::min(text_.find('\0', readBegin_), text_.size());
    Scan();
}

std::pair<size_t, std::string> IniFile::NewKeyLine(std::string_view section, std::string_view key,
                                                   std::string_view value) const {
    const std::string eol = LineEnd();
    const std::string keyLine = std::string(key) + "=" + std::string(value);
    // New lines never go behind a NUL byte, where the reader would not find them, nor into the
    // line that holds one: they go before it.
    size_t nulLine = readEnd_;
    while (nulLine > readBegin_ && !IsLineBreak(text_[nulLine - 1])) --nulLine;
    const bool hasNul = readEnd_ < text_.size();
    const auto last =
        std::find_if(lines_.rbegin(), lines_.rend(), [&](const Line& line) { return line.IsIn(section); });
    const bool keyCutByNul =
        hasNul && !lines_.empty() && lines_.back().End == readEnd_ && !lines_.back().Key.empty();
    if (last != lines_.rend()) {
        if (keyCutByNul && last->End == readEnd_) return {last->Begin, keyLine + eol};
        return {last->End, eol + keyLine};
    }
    const std::string newSection = "[" + std::string(section) + "]" + eol + keyLine + eol;
    if (!hasNul) {
        const bool lineOpen = readEnd_ > readBegin_ && !IsLineBreak(text_[readEnd_ - 1]);
        return {readEnd_, (lineOpen ? eol : "") + newSection};
    }
    // A new section in front of the NUL byte's line must not take that line's key from the section
    // it lies in: it goes before that section's header, or, with no header before the NUL byte,
    // reopens the nameless section behind it.
    if (lastHeaderBegin_) return {*lastHeaderBegin_, newSection};
    return {nulLine, keyCutByNul ? newSection + "[]" + eol : newSection};
}

// The line end the file already uses; a new file gets "\n".
std::string IniFile::LineEnd() const {
    const size_t at = text_.find_first_of("\r\n", readBegin_);
    if (at == std::string::npos || at >= readEnd_) return "\n";
    if (text_[at] == '\n') return "\n";
    return text_.compare(at, 2, "\r\n") == 0 ? "\r\n" : "\r";
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    WriteText(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteText(section, key, value ? "1" : "0");
}

bool IniFile::UpdateFile() const {
    if (path_.empty() || !readable_) return false;
    return ReplaceFile(path_, text_);
}

std::optional<LinkedFile> CreateLinkedFile(const fs::path& path) {
    // As many links in a row as the system follows.
    constexpr int kMaxLinks = 40;
    fs::path at = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) == 0) {
            if (!S_ISLNK(info.st_mode)) return std::nullopt;
            std::error_code error;
            const fs::path next = fs::read_symlink(at, error);
            if (error) return LinkedFile{at, error};
            at = next.is_absolute() ? next : at.parent_path() / next;
            continue;
        }
        if (errno != ENOENT || at == path) return std::nullopt;
        // Made new, never through a link put there meanwhile.
        const FileDescriptor made(
            ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewProfileMode));
        return LinkedFile{at, made ? std::error_code() : LastSystemError()};
    }
    return LinkedFile{at, std::make_error_code(std::errc::too_many_symbolic_link_levels)};
}

}  // namespace sleevit
