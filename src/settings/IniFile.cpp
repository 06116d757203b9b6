#include "settings/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/FileDescriptor.h"
#include "platform/ReplacementFile.h"
#include "platform/StrToInt.h"

// The INI library is used as a header-only library with plain 8-bit (UTF-8) texts.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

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
};

ProfileBytes ReadProfileBytes(const fs::path& path) {
    if (path.empty()) return {LoadStatus::Missing, {}};
    // Non-blocking, so that a FIFO in the file's place cannot stall the program.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file)
        return {errno == ENOENT || errno == ENOTDIR ? LoadStatus::Missing : LoadStatus::Unreadable, {}};
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return {LoadStatus::Unreadable, {}};
    auto bytes = ReadToEnd(file.Get(), kMaxProfileFileBytes);
    if (!bytes) return {LoadStatus::Unreadable, {}};
    return {LoadStatus::Read, std::move(*bytes)};
}

bool IsCommentStart(char c) { return c == ';' || c == '#'; }

std::string_view WithoutLeadingBlanks(std::string_view line) {
    const size_t start = line.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view{} : line.substr(start);
}

bool IsCommentLine(std::string_view line) {
    const auto text = WithoutLeadingBlanks(line);
    return !text.empty() && IsCommentStart(text.front());
}

bool IsBlankLine(std::string_view line) { return WithoutLeadingBlanks(line).empty(); }

// Lines as the INI library splits them: at "\r\n", "\n" or a lone "\r". Split otherwise, a
// comment holding a lone "\r" would be put back after the last section and read as its key.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
    }
    return lines;
}

// The comment lines after the last entry. The INI library keeps a comment only with the
// section or key below it (or, at the very top, as the file's own comment) and would drop these.
std::string TrailingComments(std::string_view data) {
    if (data.starts_with(kUtf8Signature)) data.remove_prefix(kUtf8Signature.size());
    data = data.substr(0, data.find('\0'));  // the library reads no further either
    const auto lines = SplitLines(data);
    size_t first = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (!IsBlankLine(lines[i]) && !IsCommentLine(lines[i])) first = i + 1;
    if (first == 0) {
        // No entries at all: the comment block at the top is kept as the file's comment.
        while (first < lines.size() && !lines[first].empty() && IsCommentStart(lines[first].front())) ++first;
    }
    std::string comments;
    for (size_t i = first; i < lines.size(); ++i) {
        if (!IsCommentLine(lines[i])) continue;
        comments.append(lines[i]);
        comments.push_back('\n');
    }
    return comments;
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

struct IniFile::Profile {
    CSimpleIniA ini{/*a_bIsUtf8=*/false, /*a_bMultiKey=*/false, /*a_bMultiLine=*/false};
};

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)), profile_(std::make_unique<Profile>()) {
    // The profile format writes "key=value" with no blanks around the equals sign.
    profile_->ini.SetSpaces(false);
    const auto file = ReadProfileBytes(path_);
    readable_ = file.status != LoadStatus::Unreadable;
    if (file.status != LoadStatus::Read) return;
    if (profile_->ini.LoadData(file.bytes) < 0) {
        profile_->ini.Reset();
        readable_ = false;
        return;
    }
    trailingComments_ = TrailingComments(file.bytes);
}

IniFile::~IniFile() = default;

std::optional<std::string> IniFile::ReadRaw(std::string_view section, std::string_view key) const {
    const char* value =
        profile_->ini.GetValue(std::string(section).c_str(), std::string(key).c_str(), nullptr);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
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
    profile_->ini.SetValue(std::string(section).c_str(), std::string(key).c_str(),
                           std::string(FirstLine(value)).c_str());
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    WriteText(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteText(section, key, value ? "1" : "0");
}

bool IniFile::UpdateFile() const {
    if (path_.empty() || !readable_) return false;
    std::string text;
    if (profile_->ini.Save(text) < 0) return false;
    return ReplaceFile(path_, text + trailingComments_);
}

}  // namespace sleevit
