#pragma once
// The program's one way into profile (INI) files: the settings file and the language files.
// Section and key names match without regard to ASCII case. A value is read as the usual profile
// reader reads it (the rules are in IniFile.cpp); a write changes only the value of that key where
// it stands, or adds the key at the end of its section (the section at the end of the file), so
// that every other byte of the file stays as it was and where it was: comments, lines that hold no
// key, a UTF-8 signature, the line ends, even what follows a NUL byte. A save replaces the file in
// one step, so that a failed save leaves the old file whole.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace sleevit {

// The longest value a read hands back: the profile API reads into a 2048-byte buffer
// that keeps one byte for the terminator.
inline constexpr size_t kMaxProfileTextLength = 2047;

class IniFile {
public:
    // Reads the whole file at once. A missing file (or an empty path) is an empty profile.
    explicit IniFile(std::filesystem::path path);

    // False when the file exists but could not be read whole (no permission, not a
    // regular file, too big); such a file must not be overwritten.
    bool Readable() const { return readable_; }
    // Why the file was not read: missing (ENOENT), no permission, not a regular file, too big;
    // nothing when it was.
    std::error_code WhyNotRead() const { return whyNotRead_; }

    // The value as it stands in the file, or nothing when the section or key is missing. Of a
    // key written twice, the later one counts.
    std::optional<std::string> ReadRaw(std::string_view section, std::string_view key) const;
    // A text value cut at kMaxProfileTextLength; the fallback when the key is missing.
    std::string ReadText(std::string_view section, std::string_view key, std::string_view fallback) const;
    // An integer by the program's text-to-integer rule; the fallback for a missing key or no number.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const;
    // A flag is an integer where every number but 0 is true.
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

    // Sets one key in memory: its value where the key stands (every time it stands there), else a
    // new line at the end of its section, else a new section after the others. A value stops at
    // its first line break.
    void WriteText(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // Writes the profile back to its path; false when it could not be written whole, in
    // which case the file on disk is unchanged.
    bool UpdateFile() const;

private:
    // A section line or a key line as the reader takes it; offsets count in text_.
    struct Line {
        // Nothing behind a broken section line.
        std::optional<std::string> Section;
        // Empty for a section line.
        std::string Key;
        size_t ValueBegin = 0;
        size_t ValueEnd = 0;
        // Where the line starts, and where it ends: at its line break, the NUL or the end.
        size_t Begin = 0;
        size_t End = 0;

        bool IsIn(std::string_view section) const;
        bool IsKey(std::string_view section, std::string_view key) const;
    };

    void Scan();
    // Where a new line of the section goes, and the bytes to put there.
    std::pair<size_t, std::string> NewKeyLine(std::string_view section, std::string_view key,
                                              std::string_view value) const;
    std::string LineEnd() const;

    std::filesystem::path path_;
    std::string text_;
    // What the reader reads: behind a UTF-8 signature, up to the first NUL byte.
    size_t readBegin_ = 0;
    size_t readEnd_ = 0;
    std::vector<Line> lines_;
    // Where the last line opening a section starts, whole or broken.
    std::optional<size_t> lastHeaderBegin_;
    bool readable_ = true;
    std::error_code whyNotRead_;
};

// A symbolic link (or a chain of them) that leads to no file yet: the file it names, and why that
// file could not be made when it could not.
struct LinkedFile {
    std::filesystem::path Target;
    std::error_code Cause;
};

// When `path` is a symbolic link that leads to no file yet, makes that file, empty (mode 0644
// less the umask), so that a save has a file to replace through the link. Nothing when `path` is
// no such link.
std::optional<LinkedFile> CreateLinkedFile(const std::filesystem::path& path);

}  // namespace sleevit
