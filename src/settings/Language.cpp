#include "settings/Language.h"

#include <algorithm>
#include <optional>

#include "settings/IniFile.h"
#include "platform/AppPaths.h"
#include "platform/Text.h"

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
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code typeError;
        if (entry->is_regular_file(typeError)) names.push_back(entry->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool HasLanguageExtension(std::string_view fileName) {
    return fileName.size() >= kExtension.size() &&
           EqualsIgnoreAsciiCase(fileName.substr(fileName.size() - kExtension.size()), kExtension);
}

// The language file of that name: the exact name first, else one that differs only in ASCII
// case, as the list builder matches names without regard to case.
std::optional<fs::path> FindLanguageFile(const fs::path& folder, std::string_view fileName) {
    // A language name is a file name, never a way out of the folder.
    if (folder.empty() || fileName.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return std::nullopt;
    std::error_code error;
    const fs::path exact = folder / fileName;
    if (fs::is_regular_file(exact, error)) return exact;
    for (const auto& name : RegularFileNames(folder))
        if (EqualsIgnoreAsciiCase(name, fileName)) return folder / name;
    return std::nullopt;
}

}  // namespace

fs::path DefaultLanguageFolder() {
    const fs::path appDir = AppDir();
    return appDir.empty() ? fs::path{} : appDir / "lang";
}

std::vector<std::string> ListLanguages(const fs::path& folder) {
    if (!folder.empty()) {
        std::error_code error;
        fs::create_directories(folder, error);
    }
    std::vector<std::string> others;
    for (const auto& name : RegularFileNames(folder))
        if (HasLanguageExtension(name) && !EqualsIgnoreAsciiCase(name, kEnglishFile))
            others.push_back(name.substr(0, name.size() - kExtension.size()));
    std::stable_sort(others.begin(), others.end(), [](const std::string& a, const std::string& b) {
        return AsciiUpper(a) < AsciiUpper(b);
    });
    std::vector<std::string> languages{std::string(kBuiltInLanguage)};
    languages.insert(languages.end(), others.begin(), others.end());
    return languages;
}

Language::Language(fs::path folder) : folder_(std::move(folder)) {
    for (const auto& row : kUITextDefaults) texts_[static_cast<size_t>(row.Id)] = row.Default;
}

void Language::LoadLanguage(std::string_view name) {
    auto file = FindLanguageFile(folder_, std::string(name) + std::string(kExtension));
    if (!file) file = FindLanguageFile(folder_, kEnglishFile);
    const IniFile texts(file.value_or(fs::path{}));
    for (const auto& row : kUITextDefaults)
        texts_[static_cast<size_t>(row.Id)] = texts.ReadText(kSection, row.Key, row.Default);
}

}  // namespace sleevit
