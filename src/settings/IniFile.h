#pragma once
// The program's one way into profile (INI) files: the settings file and the language files.
// Section and key names match without regard to ASCII case; a save keeps every section, key
// and comment it did not write, and replaces the file in one step so that a failed save
// leaves the old file whole.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sleevit {

// The longest value a read hands back: the profile API reads into a 2048-byte buffer
// that keeps one byte for the terminator.
inline constexpr size_t kMaxProfileTextLength = 2047;

class IniFile {
public:
    // Reads the whole file at once. A missing file (or an empty path) is an empty profile.
    explicit IniFile(std::filesystem::path path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // False when the file exists but could not be read whole (no permission, not a
    // regular file, too big, not loadable); such a file must not be overwritten.
    bool Readable() const { return readable_; }

    // The value as it stands in the file, or nothing when the section or key is missing.
    std::optional<std::string> ReadRaw(std::string_view section, std::string_view key) const;
    // A text value cut at kMaxProfileTextLength; the fallback when the key is missing.
    std::string ReadText(std::string_view section, std::string_view key, std::string_view fallback) const;
    // An integer by the program's text-to-integer rule; the fallback for a missing key or no number.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const;
    // A flag is an integer where every number but 0 is true.
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

    // Sets one key in memory; a missing section is added after the existing ones and a
    // missing key at the end of its section. A value stops at its first line break.
    void WriteText(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // Writes the profile back to its path; false when it could not be written whole, in
    // which case the file on disk is unchanged.
    bool UpdateFile() const;

private:
    struct Profile;
    std::filesystem::path path_;
    std::unique_ptr<Profile> profile_;
    // Comment lines after the last entry; the INI library drops them, so they are put back.
    std::string trailingComments_;
    bool readable_ = true;
};

}  // namespace sleevit
