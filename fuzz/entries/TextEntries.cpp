// Fuzz targets for the text formats from outside: the catalogue's answers, the settings file
// and the language files.
#include <string>
#include <string_view>

#include "entries/FuzzEntries.h"
#include "entries/WorkFolder.h"
#include "search/CatalogueAnswer.h"
#include "settings/IniFile.h"
#include "settings/Language.h"
#include "settings/Settings.h"

namespace sleevit::fuzz {

void CatalogueAnswer(FuzzInput input) {
    const std::string_view answer = AsText(input);
    for (const CatalogueItem& item : ScanItems(answer)) {
        Check(!item.URL.empty(), "an item without a large image was taken");
        for (const std::string& text : {item.Title, item.EAN, item.URL})
            Check(answer.find(text) != std::string_view::npos, "an item's text is not in the answer");
    }
}

void SettingsFileText(FuzzInput input) {
    const auto folder = WorkFolder() / "settings";
    const SettingsFile file(WriteWorkFile("settings/Sleevit.ini", input), folder / "password.key");
    const SettingsRecord loaded = file.LoadSettings();
    // As from one run to the next: loaded at start, saved at close, loaded again.
    file.SaveSettings(loaded);
    Check(file.LoadSettings() == loaded, "settings saved and loaded again differ");
}

void LanguageFile(FuzzInput input) {
    WriteWorkFile("lang/Fuzz.lng", input);
    Language language({WorkFolder() / "lang"});
    language.LoadLanguage("Fuzz");
    for (const auto& row : kUITextDefaults)
        Check(language.Text(row.Id).size() <= kMaxProfileTextLength,
              "a text is longer than a profile read gives");
}

}  // namespace sleevit::fuzz
