// The profile files' reader and writer: a value is read as SimpleIni, the usual profile library,
// reads it, and a write changes nothing but the value it writes (or adds its line), byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "settings/IniFile.h"
#include "support/TestFiles.h"

// SimpleIni as the reference reader, header-only, with plain 8-bit texts.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace sleevit {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

std::string Read(const fs::path& file) {
    const test::Bytes bytes = ReadFileBytes(file);
    return {bytes.begin(), bytes.end()};
}

void Write(const fs::path& file, const std::string& text) {
    WriteFileBytes(file, {text.begin(), text.end()});
}

using Writes = std::vector<std::tuple<std::string, std::string, std::string>>;

TEST(IniFile, AWriteChangesTheValueWhereItStandsOrAddsItsLineAndNothingElse) {
    using namespace std::string_literals;
    const struct {
        const char* what;
        std::string before;
        Writes writes;
        std::string after;
    } cases[] = {
        {"a value where it stands",
         "[General]\nLangIndex=2\n",
         {{"General", "LangIndex", "5"}},
         "[General]\nLangIndex=5\n"},
        {"the key's spelling, its blanks and the line ends kept",
         "[general]\r\n  langindex = 2  \r\n",
         {{"General", "LangIndex", "5"}},
         "[general]\r\n  langindex = 5  \r\n"},
        {"the same value leaves the line as it is",
         "[General]\nLangIndex=5   \n",
         {{"General", "LangIndex", "5"}},
         "[General]\nLangIndex=5   \n"},
        {"a key written twice changes twice",
         "[General]\nLangIndex=1\n[General]\nLangIndex=2\n",
         {{"General", "LangIndex", "5"}},
         "[General]\nLangIndex=5\n[General]\nLangIndex=5\n"},
        {"a missing key ends its section, the next section's comment stays with it",
         "[General]\n; about General\nfrmLeft=1\n; about Online\n[Online]\nx=1\n",
         {{"General", "LangIndex", "5"}, {"Online", "AmazonIndex", "6"}},
         "[General]\n; about General\nfrmLeft=1\nLangIndex=5\n; about "
         "Online\n[Online]\nx=1\nAmazonIndex=6\n"},
        {"a missing section after the others, in the file's line ends",
         "[Mine]\r\nfoo=bar",
         {{"General", "LangIndex", "5"}, {"Proxy", "Server", ""}, {"General", "frmLeft", "-1"}},
         "[Mine]\r\nfoo=bar\r\n[General]\r\nLangIndex=5\r\nfrmLeft=-1\r\n[Proxy]\r\nServer=\r\n"},
        {"a UTF-8 signature",
         "\xEF\xBB\xBF[General]\nLangIndex=2\n",
         {{"General", "LangIndex", "5"}},
         "\xEF\xBB\xBF[General]\nLangIndex=5\n"},
        {"lines without '=', and a NUL byte with what follows it",
         "[General]\nno equals sign here\nLangIndex=2\nx=1\0after the NUL\nLangIndex=9\n"s,
         {{"General", "LangIndex", "5"}, {"General", "frmLeft", "1"}},
         "[General]\nno equals sign here\nLangIndex=5\nfrmLeft=1\nx=1\0after the NUL\nLangIndex=9\n"s},
        {"a new section before the line of the NUL byte",
         "a=1\nb\0junk"s,
         {{"General", "LangIndex", "5"}},
         "a=1\n[General]\nLangIndex=5\nb\0junk"s},
        {"a new section goes before the header of the key the NUL byte cuts",
         "[Mine]\nfoo=1\n[General]\nprevDirectory=/ho\0me\n[Online]\nx=1\n"s,
         {{"Imageoptions", "EnableScale", "1"}, {"General", "LangIndex", "5"}},
         "[Mine]\nfoo=1\n[Imageoptions]\nEnableScale=1\n[General]\nLangIndex=5\nprevDirectory=/ho\0me\n[Online]\nx=1\n"s},
        {"a new section reopens the nameless section of the key the NUL byte cuts",
         "EnableScale=0\0junk"s,
         {{"Imageoptions", "EnableScale", "1"}},
         "[Imageoptions]\nEnableScale=1\n[]\nEnableScale=0\0junk"s},
        {"a key after its section's header that the NUL byte ends",
         "[General]\0junk"s,
         {{"General", "LangIndex", "5"}},
         "[General]\nLangIndex=5\0junk"s},
        {"lone carriage returns",
         "[General]\rLangIndex=2\r",
         {{"General", "frmLeft", "1"}},
         "[General]\rLangIndex=2\rfrmLeft=1\r"},
        {"a value stops at its first line break",
         "",
         {{"Proxy", "Server", "proxy\n[General]\nLangIndex=9"}},
         "[Proxy]\nServer=proxy\n"},
        {"a file written from nothing",
         "",
         {{"General", "LangIndex", "5"}, {"Online", "AmazonIndex", "6"}},
         "[General]\nLangIndex=5\n[Online]\nAmazonIndex=6\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path file = dir / "sleevit.ini";
        if (!c.before.empty()) Write(file, c.before);
        IniFile ini(file);
        for (const auto& [section, key, value] : c.writes) ini.WriteText(section, key, value);
        ASSERT_TRUE(ini.UpdateFile());
        EXPECT_EQ(Read(file), c.after);
        // What was written reads back, from the file as from the object.
        const IniFile again(file);
        for (const auto& [section, key, value] : c.writes) {
            const std::string expected = value.substr(0, value.find('\n'));
            EXPECT_EQ(ini.ReadRaw(section, key), expected) << key;
            EXPECT_EQ(again.ReadRaw(section, key), expected) << key;
        }
    }
}

// Files made of the pieces the reader must tell apart, at random (the same every run).
std::string RandomProfile(std::mt19937& random) {
    static const std::vector<std::string> pieces = {
        "[",
        "]",
        "=",
        " ",
        "\t",
        "\r",
        "\n",
        "\r\n",
        ";",
        "#",
        "a",
        "A",
        "b",
        "x ",
        "[a]",
        "[ b ]",
        "a=1",
        "A = 2 ",
        "b=",
        "\xEF\xBB\xBF",
        std::string(1, '\0'),
        "\n[",
        "]\n",
        "=\n",
        "\xC3\xA4",
    };
    std::uniform_int_distribution<size_t> count(0, 24), piece(0, pieces.size() - 1);
    std::string text;
    for (size_t n = count(random); n > 0; --n) text += pieces[piece(random)];
    return text;
}

TEST(IniFile, ReadsEveryValueAsSimpleIniDoes) {
    constexpr int kFiles = 3000;
    TempDir dir;
    const fs::path file = dir / "random.ini";
    std::mt19937 random(23);
    const std::vector<std::string> names = {"", "a", "A", "b", "x", "[a", "a]", "\xC3\xA4"};
    for (int i = 0; i < kFiles; ++i) {
        const std::string text = RandomProfile(random);
        // Removed first: a file cut to nothing and written again is flushed by some file systems.
        fs::remove(file);
        Write(file, text);
        CSimpleIniA oracle(false, false, false);
        ASSERT_GE(oracle.LoadData(text), 0);
        const IniFile ours(file);
        std::vector<std::string> sections = names;
        CSimpleIniA::TNamesDepend found;
        oracle.GetAllSections(found);
        // Keys behind a broken section line go to a section named by a stretch of the text with
        // line breaks in it, which no name of ours reaches.
        for (const auto& entry : found)
            if (std::string_view(entry.pItem).find_first_of("\r\n") == std::string_view::npos)
                sections.emplace_back(entry.pItem);
        for (const std::string& section : sections) {
            std::vector<std::string> keys = names;
            CSimpleIniA::TNamesDepend inSection;
            oracle.GetAllKeys(section.c_str(), inSection);
            for (const auto& entry : inSection) keys.emplace_back(entry.pItem);
            for (const std::string& key : keys) {
                const char* expected = oracle.GetValue(section.c_str(), key.c_str(), nullptr);
                const auto value = ours.ReadRaw(section, key);
                ASSERT_EQ(value.has_value(), expected != nullptr)
                    << "[" << section << "] " << key << " in " << testing::PrintToString(text);
                if (value) {
                    ASSERT_EQ(*value, expected)
                        << "[" << section << "] " << key << " in " << testing::PrintToString(text);
                }
            }
        }
    }
}

}  // namespace
}  // namespace sleevit
