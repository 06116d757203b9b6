#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/Text.h"
#include "settings/IniFile.h"
#include "settings/Language.h"
#include "support/TestFiles.h"

namespace sleevit {
namespace {

namespace fs = std::filesystem;
using test::Text;
using test::WriteFileBytes;

// Every text of the table by its key, for comparing whole tables.
std::map<std::string, std::string> AllTexts(const Language& language) {
    std::map<std::string, std::string> texts;
    for (const auto& row : kUITextDefaults) texts[std::string(row.Key)] = language.Text(row.Id);
    return texts;
}

std::map<std::string, std::string> DefaultTexts() { return AllTexts(Language(std::vector<fs::path>{})); }

class LanguageTest : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path lang = dir / "lang";
    Language language{std::vector{lang}};

    void SetUp() override { fs::create_directory(lang); }
    void WriteLng(const std::string& fileName, const std::string& text) const {
        WriteFileBytes(lang / fileName, Text(text));
    }
};

TEST_F(LanguageTest, DefaultsAreTheEnglishTextsInTableOrder) {
    EXPECT_EQ(kUITextDefaults.front().Key, "tab_online");
    // The window's long-standing keys come first, the later ones after them.
    EXPECT_EQ(kUITextDefaults[static_cast<size_t>(UIText::CloseProg)].Key, "CloseProg");
    EXPECT_EQ(kUITextDefaults.back().Key, "lib_applied");
    language.LoadLanguage("Deutsch");
    EXPECT_EQ(language.Text(UIText::tab_online), "Online search");
    EXPECT_EQ(language.Text(UIText::StartWork), "Start");
    EXPECT_EQ(language.Text(UIText::status1), "Waiting...");
    EXPECT_EQ(language.Text(UIText::cbx_sameFolder), "Image(s) and Mp3-files are in the same folder");
    EXPECT_EQ(AllTexts(language), DefaultTexts());
}

TEST_F(LanguageTest, FileChangesOnlyTheKeysItHoldsInSectionGeneral) {
    const struct {
        std::string file;
        std::function<void(std::map<std::string, std::string>&)> expect;
    } cases[] = {
        {"[General]\nbtn_search=Suchen...\n", [](auto& t) { t["btn_search"] = "Suchen..."; }},
        {"[Other]\nbtn_search=Suchen...\n[General]\n", [](auto&) {}},
        {"btn_search=Suchen...\n", [](auto&) {}},
        {"[General]\nStartWork=\n", [](auto& t) { t["StartWork"] = ""; }},
        {"[GENERAL]\nstartwork = Los\nunknown_key=x\n", [](auto& t) { t["StartWork"] = "Los"; }},
        {"[General]\nlbl_wait=" + std::string(3000, 'w') + "\n",
         [](auto& t) { t["lbl_wait"] = std::string(2047, 'w'); }},
        {std::string("\x00\xFF\x10garbage\n", 11), [](auto&) {}},
    };
    for (const auto& c : cases) {
        WriteLng("Test.lng", c.file);
        auto expected = DefaultTexts();
        c.expect(expected);
        language.LoadLanguage("Test");
        EXPECT_EQ(AllTexts(language), expected) << "file: " << c.file.substr(0, 60);
    }
}

TEST_F(LanguageTest, MissingLanguageFallsBackToEnglishFileThenDefaults) {
    WriteLng("Deutsch.lng", "[General]\nStartWork=Start!\ngrp_search=Suche\n");
    WriteLng("English.lng", "[General]\nStartWork=Go\n");

    language.LoadLanguage("Deutsch");
    EXPECT_EQ(language.Text(UIText::grp_search), "Suche");
    language.LoadLanguage("Gone");
    EXPECT_EQ(language.Text(UIText::StartWork), "Go");
    EXPECT_EQ(language.Text(UIText::grp_search), "Search");

    language.LoadLanguage("Deutsch");
    fs::remove(lang / "English.lng");
    language.LoadLanguage("English");
    EXPECT_EQ(AllTexts(language), DefaultTexts());
}

TEST_F(LanguageTest, NamesMatchFilesWithoutRegardToCaseButNeverLeaveTheFolder) {
    WriteLng("Dutch.LNG", "[General]\nStartWork=Begin\n");
    WriteLng("english.lng", "[General]\nStartWork=Go\n");
    WriteFileBytes(dir / "Secret.lng", Text("[General]\nStartWork=Outside\n"));

    language.LoadLanguage("Dutch");
    EXPECT_EQ(language.Text(UIText::StartWork), "Begin");
    language.LoadLanguage("English");
    EXPECT_EQ(language.Text(UIText::StartWork), "Go");
    language.LoadLanguage("../Secret");
    EXPECT_EQ(language.Text(UIText::StartWork), "Go");
}

TEST_F(LanguageTest, ListHasEnglishFirstThenTheOtherFilesSorted) {
    for (const char* name :
         {"zulu.lng", "Français.lng", "ENGLISH.LNG", "Deutsch.lng", "Dutch.LNG", "notes.txt"})
        WriteLng(name, "[General]\n");
    fs::create_directory(lang / "Folder.lng");
    const std::vector<std::string> expected = {"English", "Deutsch", "Dutch", "Français", "zulu"};
    EXPECT_EQ(ListLanguages({lang}), expected);

    const fs::path missing = dir / "app" / "lang";
    EXPECT_EQ(ListLanguages({missing}), std::vector<std::string>{"English"});
    EXPECT_TRUE(fs::is_directory(missing));
}

TEST_F(LanguageTest, TheUsersFileWinsOverTheInstalledOneOfTheSameName) {
    const fs::path user = dir / "user" / "lang";
    WriteLng("Deutsch.lng", "[General]\nStartWork=Installiert\ngrp_search=Suche\n");
    WriteLng("Français.lng", "[General]\nStartWork=Démarrer\n");
    WriteLng("English.lng", "[General]\nStartWork=Go\n");
    EXPECT_EQ(ListLanguages({user, lang}), (std::vector<std::string>{"English", "Deutsch", "Français"}));
    // Only the user's folder is made, for the user's own files.
    EXPECT_TRUE(fs::is_directory(user));

    WriteFileBytes(user / "deutsch.lng", Text("[General]\nStartWork=Eigene\n"));
    WriteFileBytes(user / "Klingon.lng", Text("[General]\nStartWork=Qapla\n"));
    EXPECT_EQ(ListLanguages({user, lang}),
              (std::vector<std::string>{"English", "deutsch", "Français", "Klingon"}));
    Language both{std::vector{user, lang}};
    both.LoadLanguage("deutsch");
    EXPECT_EQ(both.Text(UIText::StartWork), "Eigene");
    // The user's file replaces the installed one whole: its missing keys are the defaults.
    EXPECT_EQ(both.Text(UIText::grp_search), "Search");
    both.LoadLanguage("Français");
    EXPECT_EQ(both.Text(UIText::StartWork), "Démarrer");
    both.LoadLanguage("Gone");
    EXPECT_EQ(both.Text(UIText::StartWork), "Go");
}

TEST(ShippedLanguages, EveryFileTranslatesEveryTextInUtf8) {
    const fs::path shipped = test::SourceDir() / "lang";
    if (!fs::exists(shipped / "Deutsch.lng")) GTEST_SKIP() << "language files not found in " << shipped;
    const auto languages = ListLanguages({shipped});
    for (const char* name : {"Deutsch", "Français"})
        EXPECT_NE(std::find(languages.begin(), languages.end(), name), languages.end()) << name;
    for (size_t i = 1; i < languages.size(); ++i) {
        const IniFile file(shipped / (languages[i] + ".lng"));
        for (const auto& row : kUITextDefaults) {
            const auto text = file.ReadRaw("General", row.Key);
            ASSERT_TRUE(text.has_value()) << languages[i] << ": " << row.Key;
            EXPECT_FALSE(text->empty()) << languages[i] << ": " << row.Key;
            EXPECT_EQ(Utf8ToUtf16(*text).find(u'\uFFFD'), std::u16string::npos)
                << languages[i] << ": " << row.Key;
        }
    }
}

TEST(LanguageOfLocale, TheFirstLocaleSettingThatIsSetDecides) {
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        const char* language;
    } cases[] = {
        {nullptr, nullptr, nullptr, "English"}, {nullptr, nullptr, "de_DE.UTF-8", "Deutsch"},
        {"", "", "fr_CA.UTF-8", "Français"},    {nullptr, "fr_FR", "de_DE", "Français"},
        {"C", "de_DE", "de_DE", "English"},     {"en_GB.UTF-8", nullptr, "fr_FR", "English"},
        {"de", nullptr, nullptr, "Deutsch"},    {nullptr, nullptr, "nl_NL", "English"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageOfLocale(c.all, c.messages, c.lang), c.language)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " "
            << (c.lang ? c.lang : "-");
}

// The shipped files hold every text and every message, each message with the names and numbers of
// its English one; the German file keeps the German messages the program has always had.
TEST(ShippedLanguages, HoldEveryTextAndMessage) {
    const fs::path folder = test::SourceDir() / "lang";
    for (const char* name : {"Deutsch", "Français"}) {
        SCOPED_TRACE(name);
        const IniFile file(folder / (std::string(name) + ".lng"));
        for (const auto& row : kUITextDefaults)
            EXPECT_NE(file.ReadText("General", row.Key, "\x01"), "\x01") << row.Key;
        Language language({folder});
        language.LoadLanguage(name);
        for (const auto& row : kMessageDefaults) {
            const std::string text = file.ReadText("General", row.Key, "\x01");
            EXPECT_NE(text, "\x01") << row.Key;
            const auto places = [](std::string_view t) {
                std::size_t count = 0;
                for (std::size_t at = t.find("%s"); at != std::string_view::npos; at = t.find("%s", at + 2))
                    ++count;
                return count;
            };
            EXPECT_EQ(places(text), places(row.Default)) << row.Key;
            EXPECT_EQ(language.MessageTexts()[static_cast<size_t>(row.Id)], text) << row.Key;
        }
    }
    Language german({folder});
    german.LoadLanguage("Deutsch");
    const auto message = [&](Msg id) { return german.MessageTexts()[static_cast<size_t>(id)]; };
    EXPECT_EQ(message(Msg::err_open), "Datei %s kann nicht geöffnet werden");
    EXPECT_EQ(message(Msg::err_create), "Datei %s kann nicht erstellt werden");
    EXPECT_EQ(message(Msg::err_read), "Stream-Read-Fehler");
    EXPECT_EQ(message(Msg::err_write), "Stream-Schreibfehler");
}

TEST(ShippedLanguages, ALanguagesMessagesAreTheOnesInUseFromThen) {
    Language german({test::SourceDir() / "lang"});
    german.LoadLanguage("Deutsch");
    UseMessageTexts(german.MessageTexts());
    EXPECT_EQ(Format(Msg::err_open, {"/a.mp3"}), "Datei /a.mp3 kann nicht geöffnet werden");
    UseMessageTexts({"too few"});
    EXPECT_EQ(Format(Msg::err_open, {"/a.mp3"}), "Datei /a.mp3 kann nicht geöffnet werden");
    UseMessageTexts(Language(std::vector<fs::path>{}).MessageTexts());
    EXPECT_EQ(Format(Msg::err_open, {"/a.mp3"}), "File /a.mp3 cannot be opened");
}

}  // namespace
}  // namespace sleevit
