/*
 * Finds .lng files in an ordered list of folders and fills the tables of texts and messages from
 * one of them. Listing and loading share one folder scan and one comparison of names without
 * regard to ASCII case, so a name from ListLanguages can be handed to LoadLanguage, which puts the
 * extension back and searches the folders in the same order. The constructor fills both tables
 * with defaults, so texts can be read before a file is loaded. A folder that cannot be read counts
 * as one without language files.
 */
#include "settings/Language.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/AppPaths.h"
#include "platform/Text.h"
#include "settings/IniFile.h"

namespace sleevit {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSection = "General";
constexpr std::string_view kExtension = ".lng";
constexpr std::string_view kEnglishFile = "English.lng";

// The names of the regular files in the folder (links to regular files count), in byte order.
std::vector<std::string> RegularFileNames(const fs::path& folder) {
    std::vector<std::string> names;
    if (folder.empty()) return names;
    std::error_code error;
    // With error codes instead of exceptions, a missing or unreadable folder just ends the loop,
    // and the names gathered so far are returned.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        // Kept apart from error, which the loop tests: an entry whose type cannot be read is
        // skipped and the scan goes on.
        std::error_code typeError;
        if (entry->is_regular_file(typeError)) names.push_back(entry->path().filename().string());
    }
    // A directory hands out its entries in no fixed order. Sorted, "DE.lng" comes before "de.lng"
    // on each run, so the same one of the two is picked.
    std::sort(names.begin(), names.end());
    return names;
}

bool HasLanguageExtension(std::string_view fileName) {
    // The length is tested first, since for a shorter name the subtraction would wrap around and
    // substr would throw.
    return fileName.size() >= kExtension.size() &&
           EqualsIgnoreAsciiCase(fileName.substr(fileName.size() - kExtension.size()), kExtension);
}

// The language file of that name in the first folder that holds one: the exact name first, else
// one that differs only in ASCII case, as the list builder matches names without regard to case.
std::optional<fs::path> FindLanguageFile(const std::vector<fs::path>& folders, std::string_view fileName) {
    // A language name is a file name, never a way out of the folder.
    if (fileName.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) return std::nullopt;
    // Both matches are tried in one folder before the next is looked at, so "deutsch.lng" in the
    // first folder beats an exact "Deutsch.lng" in the second.
    for (const auto& folder : folders) {
        if (folder.empty()) continue;
        std::error_code error;
        const fs::path exact = folder / fileName;
        if (fs::is_regular_file(exact, error)) return exact;
        for (const auto& name : RegularFileNames(folder))
            if (EqualsIgnoreAsciiCase(name, fileName)) return folder / name;
    }
    return std::nullopt;
}

}  // namespace

std::vector<fs::path> DefaultLanguageFolders() { return ThisProgramsPlaces().LanguageFolders; }

std::vector<std::string> ListLanguages(const std::vector<fs::path>& folders) {
    if (!folders.empty() && !folders.front().empty()) {
        std::error_code error;
        fs::create_directories(folders.front(), error);
    }
    std::vector<std::string> others;
    for (const auto& folder : folders)
        for (const auto& name : RegularFileNames(folder)) {
            // English is left out here because it is put in front below; otherwise it would be
            // listed twice.
            if (!HasLanguageExtension(name) || EqualsIgnoreAsciiCase(name, kEnglishFile)) continue;
            std::string language = name.substr(0, name.size() - kExtension.size());
            const bool listed = std::any_of(others.begin(), others.end(), [&](const std::string& other) {
                return EqualsIgnoreAsciiCase(other, language);
            });
            if (!listed) others.push_back(std::move(language));
        }
    // Comparing upper-case copies puts "deutsch" before "Français"; plain byte order would put the
    // capital F first.
    std::stable_sort(others.begin(), others.end(), [](const std::string& a, const std::string& b) {
        return AsciiUpper(a) < AsciiUpper(b);
    });
    std::vector<std::string> languages{std::string(kBuiltInLanguage)};
    languages.insert(languages.end(), others.begin(), others.end());
    return languages;
}

std::string LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* setting : {lcAll, lcMessages, lang}) {
        if (setting == nullptr || *setting == '\0') continue;
        const std::string_view locale = setting;
        if (locale.starts_with("de")) return "Deutsch";
        if (locale.starts_with("fr")) return "Français";
        // The first variable that is set decides even when it names neither language: LC_ALL=C
        // with LANG=de_DE.UTF-8 gives English.
        break;
    }
    return std::string(kBuiltInLanguage);
}

std::string LanguageOfLocale() {
    return LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

Language::Language(std::vector<fs::path> folders) : folders_(std::move(folders)) {
    for (const auto& row : kUITextDefaults) texts_[static_cast<size_t>(row.Id)] = row.Default;
    // The vector grows to one entry per row here; LoadLanguage assigns by index and relies on that
    // size.
    for (const auto& row : kMessageDefaults) messages_.emplace_back(row.Default);
}

void Language::LoadLanguage(std::string_view name) {
    auto file = FindLanguageFile(folders_, std::string(name) + std::string(kExtension));
    if (!file) file = FindLanguageFile(folders_, kEnglishFile);
    // With no file found, the empty path gives an empty profile, so each read below returns its
    // default and nothing of the language loaded before remains.
    const IniFile texts(file.value_or(fs::path{}));
    for (const auto& row : kUITextDefaults)
        texts_[static_cast<size_t>(row.Id)] = texts.ReadText(kSection, row.Key, row.Default);
    for (const auto& row : kMessageDefaults)
        messages_[static_cast<size_t>(row.Id)] = texts.ReadText(kSection, row.Key, row.Default);
}

}  // namespace sleevit
