/*
 * Checks the settings file from both ends: what a load makes of hand-made text, and which bytes a
 * save leaves on disk. Most tests go through a fixture that gives them an ini path and a key path
 * in a folder of their own, then write or damage the ini as raw bytes and compare whole records. A
 * password takes a second path, since its protected form in the ini opens only with the key file
 * that an earlier save made. The last test leaves the file alone and checks where the default
 * paths point, changing environment variables for its duration.
 */
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <functional>
#include <ostream>

#include "platform/AppPaths.h"
#include "settings/Settings.h"
#include "support/TestFiles.h"

namespace sleevit {

// googletest finds this by argument-dependent lookup when a record comparison fails, so it must
// stand in the record's own namespace and not in the unnamed one below. A field added to the
// record needs adding here, or a failure that concerns it prints two records that look alike.
void PrintTo(const SettingsRecord& r, std::ostream* out) {
    *out << "{frmLeft=" << r.frmLeft << " frmTop=" << r.frmTop << " LangIndex=" << r.LangIndex
         << " prevDirectory='" << r.prevDirectory << "' LibraryFolder='" << r.LibraryFolder
         << "' sameFolder=" << r.sameFolder << " TypeIndex=" << r.TypeIndex
         << " AmazonIndex=" << r.AmazonIndex << " AccessKeyId='" << r.AccessKeyId << "' Addresses=[";
    for (const auto& [key, address] : r.Addresses) *out << key << "='" << address << "' ";
    *out << "] ITunesCountry='" << r.ITunesCountry << "' ProxyEnabled=" << r.ProxyEnabled << " Server='"
         << r.Server << "' Port='" << r.Port << "' User='" << r.User << "' Password='" << r.Password
         << "' EnableScale=" << r.EnableScale << " ResizeWidth=" << r.ResizeWidth
         << " ResizeHeight=" << r.ResizeHeight << " JpegQuality=" << r.JpegQuality
         << " PlayerSafe=" << r.PlayerSafe << " MaxEdge=" << r.MaxEdge << " MaxBytes=" << r.MaxBytes << "}";
}

namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::Text;
using test::WriteFileBytes;

// googletest builds a new fixture for each test, so no ini or key file carries over from one test
// to the next. The member order matters: both paths are built from dir, and settingsFile from both
// paths.
class SettingsFileTest : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path ini = dir / "Sleevit.ini";
    // Neither config nor sleevit exists at first, so a save that needs the key has to make the
    // folders too.
    fs::path keyFile = dir.Path() / "config" / "sleevit" / "key";
    SettingsFile settingsFile{ini, keyFile};

    void WriteIni(const std::string& text) const { WriteFileBytes(ini, Text(text)); }
    std::string IniText() const {
        const auto bytes = ReadFileBytes(ini);
        return std::string(bytes.begin(), bytes.end());
    }
    // Gives the text after the first "key=" that starts a line, in whatever section it stands. The
    // leading line break keeps Password from matching inside ProtectedPassword, but also means
    // that a key on the very first line is not found. The match is exact in case and allows no
    // spaces around the equals sign.
    std::string IniValue(const std::string& key) const {
        const std::string text = IniText();
        const size_t start = text.find("\n" + key + "=");
        if (start == std::string::npos) return "<missing>";
        // Skips the line break, the key and the equals sign: for Port found at 10, the value
        // starts at 10 + 4 + 2 = 16.
        const size_t value = start + key.size() + 2;
        // On a last line without a line break the count becomes huge, and substr cuts it at the
        // end of the text.
        return text.substr(value, text.find('\n', value) - value);
    }
    // Swaps one value in the raw text without going through SaveSettings, so the other lines keep
    // their bytes. The line must exist and end in a line break.
    void ReplaceIniLine(const std::string& key, const std::string& value) const {
        std::string text = IniText();
        const std::string line = "\n" + key + "=" + IniValue(key) + "\n";
        const size_t at = text.find(line);
        // A missing key makes IniValue return "<missing>", which then matches no line. The
        // assertion leaves only this helper; the calling test runs on.
        ASSERT_NE(at, std::string::npos) << key;
        text.replace(at, line.size(), "\n" + key + "=" + value + "\n");
        WriteIni(text);
    }
};

// The values differ from the defaults, so a field lost on the way to disk or back shows up in a
// comparison. AccessKeyId, Addresses and ITunesCountry stay at their defaults because a save into
// a new file does not write them.
SettingsRecord NonDefaultRecord() {
    SettingsRecord r;
    // Zero is a real position here; the default that stands for none is -1.
    r.frmLeft = 0;
    r.frmTop = 12;
    r.LangIndex = 2;
    r.prevDirectory = "/home/me/Bilder/Cover ä";
    r.LibraryFolder = "/home/me/Musik";
    r.sameFolder = true;
    r.TypeIndex = 4;
    r.AmazonIndex = 5;
    r.ProxyEnabled = true;
    r.Server = "proxy.example";
    // Looks like a hexadecimal number but is text, and has to come back as typed.
    r.Port = "$1F90";
    r.User = "me";
    // The equals sign, space, semicolon and hash are characters that a careless ini reader would
    // split or cut at.
    r.Password = "p=ss word;#";
    r.EnableScale = true;
    r.ResizeWidth = 300;
    r.ResizeHeight = 200;
    r.JpegQuality = 95;
    r.PlayerSafe = true;
    r.MaxEdge = 800;
    r.MaxBytes = 300'000;
    return r;
}

TEST_F(SettingsFileTest, MissingFileGivesTheDefaults) {
    // Compared with literal values and not with SettingsRecord{}, because the other tests use that
    // record as their expectation and would follow a changed default without failing.
    const SettingsRecord r = settingsFile.LoadSettings();
    EXPECT_EQ(r.frmLeft, -1);
    EXPECT_EQ(r.frmTop, -1);
    // No language chosen yet: the window follows the locale.
    EXPECT_EQ(r.LangIndex, -1);
    EXPECT_EQ(r.prevDirectory, "");
    EXPECT_FALSE(r.sameFolder);
    // A new user starts on MusicBrainz / Cover Art Archive, which answers without an account.
    EXPECT_EQ(r.AmazonIndex, 6);
    // A new user embeds front covers, which every player shows.
    EXPECT_EQ(r.TypeIndex, 1);
    EXPECT_FALSE(r.ProxyEnabled);
    // Joined, the four texts are empty only if each one is.
    EXPECT_EQ(r.Server + r.Port + r.User + r.Password, "");
    EXPECT_FALSE(r.EnableScale);
    EXPECT_EQ(r.ResizeWidth, 500);
    EXPECT_EQ(r.ResizeHeight, 500);
    EXPECT_EQ(r.JpegQuality, 70);
    EXPECT_FALSE(r.PlayerSafe);
    EXPECT_EQ(r.MaxEdge, 1000);
    EXPECT_EQ(r.MaxBytes, 500'000);
    EXPECT_EQ(r.AccessKeyId, "Q4SKGD2MYBC2ICBO7KVG");
    EXPECT_TRUE(r.Addresses.empty());
    EXPECT_EQ(r.ITunesCountry, "US");
    // Loading alone creates neither the ini nor the key file.
    EXPECT_FALSE(fs::exists(ini));
    EXPECT_FALSE(fs::exists(keyFile));
}

TEST_F(SettingsFileTest, ValuesFollowTheFormatRules) {
    // With the two-byte character that follows it in its case below, the text passes the 2047-byte
    // limit in the middle of that character, so the cut falls back to 2046 bytes.
    const std::string a2046(2046, 'a');
    // Each case pairs a file's text with the changes it makes to a default record; an empty
    // function means the text has no effect. That covers numbers that do not parse, such as abc or
    // yes, empty values, and keys standing in the wrong section. 2147483648 is one more than a
    // 32-bit int holds, so ResizeHeight keeps its default while EnableScale on the next line is
    // still read. For switches a number other than zero counts as on, so both 2 and -1 give true.
    const struct {
        std::string ini;
        std::function<void(SettingsRecord&)> expect;
    } cases[] = {
        {"[Imageoptions]\nJpegQuality=0x50\n", [](auto& r) { r.JpegQuality = 80; }},
        {"[Imageoptions]\nResizeWidth=abc\n", [](auto&) {}},
        {"[Imageoptions]\nResizeHeight=2147483648\nEnableScale=1\n", [](auto& r) { r.EnableScale = true; }},
        {"[General]\nsameFolder=2\n", [](auto& r) { r.sameFolder = true; }},
        {"[General]\nsameFolder=yes\n", [](auto&) {}},
        {"[General]\nsameFolder=\n", [](auto&) {}},
        {"[Proxy]\nProxyEnabled=-1\n", [](auto& r) { r.ProxyEnabled = true; }},
        {"[General]\nfrmLeft=$10\nfrmTop=-5\n",
         [](auto& r) {
             // A leading $ marks hexadecimal, so $10 is 16.
             r.frmLeft = 16;
             r.frmTop = -5;
         }},
        // No range check: what the controls cannot show is still kept as read.
        {"[Online]\nAmazonIndex=9\n[General]\nTypeIndex=X1A\n",
         [](auto& r) {
             r.AmazonIndex = 9;
             // X is a hexadecimal prefix too: 1A is 1 * 16 + 10 = 26.
             r.TypeIndex = 26;
         }},
        // A stored picture type keeps its meaning: entry 0, "Other", stays.
        {"[General]\nTypeIndex=0\n", [](auto& r) { r.TypeIndex = 0; }},
        {"[Imageoptions]\nPlayerSafe=1\nMaxEdge=600\nMaxBytes=$30000\n",
         [](auto& r) {
             r.PlayerSafe = true;
             r.MaxEdge = 600;
             r.MaxBytes = 0x30000;
         }},
        // A stored store keeps its meaning; only a missing or empty value starts on entry 6.
        {"[Online]\nAmazonIndex=0\n", [](auto& r) { r.AmazonIndex = 0; }},
        {"[Online]\nAmazonIndex=\n", [](auto&) {}},
        {"[GENERAL]\nlangindex = 3\n", [](auto& r) { r.LangIndex = 3; }},
        {"[Imageoptions]\nTypeIndex=5\n[General]\nAmazonIndex=4\n", [](auto&) {}},
        {"[Proxy]\nServer=proxy.example\nPort=80x\nUser=me\n",
         [](auto& r) {
             r.Server = "proxy.example";
             // The port is text in the record, so 80x is not rejected or cut to 80.
             r.Port = "80x";
             r.User = "me";
         }},
        {"[Online]\nAccessKeyId=ABCDEFGHIJ0123456789\nStore3=http://127.0.0.1:8080\n",
         [](auto& r) {
             r.AccessKeyId = "ABCDEFGHIJ0123456789";
             r.Addresses["Store3"] = "http://127.0.0.1:8080";
         }},
        {"[Online]\nAccessKeyId=\n", [](auto& r) { r.AccessKeyId = ""; }},
        {"[online]\nMusicBrainz=http://127.0.0.1:8081\ncoverartarchive=http://127.0.0.1:8082\nDeezer=http://"
         "127.0.0.1:8083\nITunes=http://127.0.0.1:8084\nITunesCountry=DE\nStore1=\n",
         [](auto& r) {
             // Section and key names match in any case: coverartarchive in the file arrives under
             // the spelling CoverArtArchive. The empty Store1 line adds no entry to the map.
             r.Addresses = {{"MusicBrainz", "http://127.0.0.1:8081"},
                            {"CoverArtArchive", "http://127.0.0.1:8082"},
                            {"Deezer", "http://127.0.0.1:8083"},
                            {"ITunes", "http://127.0.0.1:8084"}};
             r.ITunesCountry = "DE";
         }},
        {"[General]\nprevDirectory=" + std::string(3000, 'a') + "\n",
         [](auto& r) { r.prevDirectory = std::string(2047, 'a'); }},
        // The cut never leaves half a character behind.
        {"[General]\nprevDirectory=" + a2046 + "\xC3\xA4" + "b\n", [&](auto& r) { r.prevDirectory = a2046; }},
        {"\xEF\xBB\xBF[General]\r\nLangIndex=2\r\n", [](auto& r) { r.LangIndex = 2; }},
    };
    for (const auto& c : cases) {
        WriteIni(c.ini);
        // Starting from the defaults makes each case also check that the fields it does not name
        // were left alone.
        SettingsRecord expected;
        c.expect(expected);
        // The message shows only the first 80 characters, as two cases hold values of 2000
        // characters and more.
        EXPECT_EQ(settingsFile.LoadSettings(), expected) << "file: " << c.ini.substr(0, 80);
    }
}

TEST(PlayerSafeSettings, LimitsBelowOneCountAsTheDefaultsAndQualityComesFromJpegQuality) {
    SettingsRecord r;
    r.MaxEdge = 0;
    r.MaxBytes = -5;
    r.JpegQuality = 90;
    // 0 and -5 are both below one, so the limits become 1000 and 500'000, while the quality of 90
    // is taken over as it is.
    const PlayerSafeLimits defaults = PlayerSafeSettings(r);
    EXPECT_EQ(defaults.MaxEdge, 1000);
    EXPECT_EQ(defaults.MaxBytes, 500'000);
    EXPECT_EQ(defaults.Quality, 90);
    r.MaxEdge = 640;
    r.MaxBytes = 200'000;
    const PlayerSafeLimits own = PlayerSafeSettings(r);
    EXPECT_EQ(own.MaxEdge, 640);
    EXPECT_EQ(own.MaxBytes, 200'000);
}

TEST_F(SettingsFileTest, SavedRecordLoadsBack) {
    const SettingsRecord saved = NonDefaultRecord();
    settingsFile.SaveSettings(saved);
    EXPECT_EQ(settingsFile.LoadSettings(), saved);
}

// Saves with no ini in place, so the names and their order come from SaveSettings alone.
TEST_F(SettingsFileTest, FileWrittenFromNothingHoldsSectionsAndKeysInOrderAndNoClearPassword) {
    const SettingsRecord saved = NonDefaultRecord();
    settingsFile.SaveSettings(saved);
    std::vector<std::string> names;
    const std::string text = IniText();
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        // A section line is kept whole and a key line is cut at its first equals sign, so the list
        // compares names without values. Blank lines are left out and may move freely.
        if (!line.empty()) names.push_back(line.front() == '[' ? line : line.substr(0, line.find('=')));
        // Without a final line break end is npos, and adding one to it would wrap to 0 and start
        // the loop over.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    // frmWidth and frmHeight are written although the record printed above has no such fields.
    // Password is written as well, but stays empty beside ProtectedPassword.
    const std::vector<std::string> expected = {
        "[General]",     "LangIndex",      "frmLeft",     "frmTop",      "frmWidth",     "frmHeight",
        "prevDirectory", "LibraryFolder",  "sameFolder",  "TypeIndex",   "[Online]",     "AmazonIndex",
        "[Proxy]",       "ProxyEnabled",   "Server",      "Port",        "User",         "ProtectedPassword",
        "Password",      "[Imageoptions]", "EnableScale", "ResizeWidth", "ResizeHeight", "JpegQuality",
        "PlayerSafe",    "MaxEdge",        "MaxBytes",
    };
    EXPECT_EQ(names, expected) << text;
    EXPECT_EQ(text.find("p=ss"), std::string::npos) << text;
    EXPECT_EQ(IniValue("Password"), "");
    EXPECT_NE(IniValue("ProtectedPassword"), "");
    EXPECT_EQ(IniValue("frmLeft"), "0");
    EXPECT_EQ(IniValue("sameFolder"), "1");
    // Written back as typed and not turned into a decimal number.
    EXPECT_EQ(IniValue("Port"), "$1F90");
}

TEST_F(SettingsFileTest, HandAddedLinesSurviveASave) {
    WriteIni(
        "; written by hand\n"
        "[general]\n"
        "; the language I like\n"
        "LangIndex=2\n"
        "Custom = keep me\n"
        "[Mine]\n"
        "foo=bar\n"
        "[Online]\n"
        "AccessKeyId=MYKEY0123456789ABCDE\n"
        "Store0=http://127.0.0.1:9000\n"
        "Deezer=http://127.0.0.1:9001\n"
        "; last words\n");
    SettingsRecord r = settingsFile.LoadSettings();
    // One changed value, so that the test sees both a line rewritten in place and the lines around
    // it left standing.
    r.LangIndex = 5;
    settingsFile.SaveSettings(r);
    const std::string text = IniText();
    // The comment and the new LangIndex are looked for as one piece, which shows that the value
    // was replaced where it stood, under the lower-case [general] heading.
    for (const char* line :
         {"; written by hand\n", "[general]\n", "; the language I like\nLangIndex=5\n", "Custom = keep me\n",
          "[Mine]\nfoo=bar\n", "AccessKeyId=MYKEY0123456789ABCDE\n", "Store0=http://127.0.0.1:9000\n",
          "Deezer=http://127.0.0.1:9001\n", "; last words\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    EXPECT_EQ(text.find("LangIndex=2"), std::string::npos);
    // The first and the last match are the same only if the line occurs once, so the closing
    // comment was not copied when the missing sections were added.
    EXPECT_EQ(text.find("; last words"), text.rfind("; last words"));
    EXPECT_LT(text.find("[Mine]"), text.find("[Online]"));
    // [Proxy] was not in the file; it is added after the sections already there.
    EXPECT_LT(text.find("[Online]"), text.find("[Proxy]"));
    const SettingsRecord again = settingsFile.LoadSettings();
    EXPECT_EQ(again.AccessKeyId, "MYKEY0123456789ABCDE");
    EXPECT_EQ(again.Addresses.at("Store0"), "http://127.0.0.1:9000");
    EXPECT_EQ(again.Addresses.at("Deezer"), "http://127.0.0.1:9001");

    // A file of comments alone keeps each of them once.
    WriteIni("; top\n\n; bottom\n");
    settingsFile.SaveSettings(r);
    const std::string comments = IniText();
    for (const char* line : {"; top\n", "; bottom\n"}) {
        EXPECT_NE(comments.find(line), std::string::npos) << line << " in\n" << comments;
        EXPECT_EQ(comments.find(line), comments.rfind(line)) << line << " in\n" << comments;
    }
}

TEST_F(SettingsFileTest, ASaveChangesOnlyTheValuesThatChangedAndKeepsEveryOtherByte) {
    using namespace std::string_literals;
    // The s suffix makes this a std::string of full length; as a plain literal it would end at the
    // NUL byte near the bottom. All keys that a save writes are already present, so a save has
    // nothing to add. The byte order mark, the CRLF endings, the spaces around an equals sign and
    // the line without one are there to be kept.
    const std::string before =
        "\xEF\xBB\xBF; my settings\r\n"
        "[General]\r\n"
        "; the window's place\r\n"
        "frmLeft=10\r\n"
        "frmTop = 20\r\n"
        "a line without an equals sign\r\n"
        "LangIndex=2\r\n"
        "prevDirectory=/music\r\n"
        "sameFolder=0\r\n"
        "TypeIndex=0\r\n"
        "frmWidth=-1\r\n"
        "frmHeight=-1\r\n"
        "LibraryFolder=\r\n"
        "[Online]\r\n"
        "AmazonIndex=6\r\n"
        "AccessKeyId=MYKEY0123456789ABCDE\r\n"
        "[Proxy]\r\n"
        "ProxyEnabled=0\r\n"
        "Server=\r\n"
        "Port=\r\n"
        "User=\r\n"
        "ProtectedPassword=\r\n"
        "Password=\r\n"
        "[Imageoptions]\r\n"
        "EnableScale=0\r\n"
        "ResizeWidth=500\r\n"
        "ResizeHeight=500\r\n"
        "JpegQuality=70\r\n"
        "PlayerSafe=0\r\n"
        "MaxEdge=1000\r\n"
        "MaxBytes=500000\r\n"
        "; notes\r\n"
        "\0 and what follows a NUL byte\r\nLangIndex=7\r\n"s;
    WriteIni(before);
    SettingsRecord r = settingsFile.LoadSettings();
    // The LangIndex=7 behind the NUL byte does not count.
    EXPECT_EQ(r.LangIndex, 2);
    settingsFile.SaveSettings(r);
    EXPECT_EQ(IniText(), before) << "a save of the same values changed the file";

    // The new values are as long as the old ones, and find takes the first match, so only the line
    // before the NUL byte is expected to change.
    r.LangIndex = 3;
    r.frmLeft = 40;
    settingsFile.SaveSettings(r);
    std::string after = before;
    after.replace(after.find("LangIndex=2"), 11, "LangIndex=3");
    after.replace(after.find("frmLeft=10"), 10, "frmLeft=40");
    EXPECT_EQ(IniText(), after);
    EXPECT_EQ(settingsFile.LoadSettings(), r);
}

TEST_F(SettingsFileTest, ASettingsLinkToAFileNotYetMadeGetsItsFileOrSaysWhyNot) {
    fs::create_directory(dir / "elsewhere");
    // The link exists but its target does not, which is the case CreateLinkedFile is for.
    fs::create_symlink(dir / "elsewhere" / "sleevit.ini", ini);
    EXPECT_EQ(settingsFile.CreateLinkedFile(), "");
    EXPECT_TRUE(fs::is_regular_file(dir / "elsewhere" / "sleevit.ini"));
    const SettingsRecord saved = NonDefaultRecord();
    settingsFile.SaveSettings(saved);
    // The save went through the link to its target; replacing the link with a plain file would cut
    // the user's own arrangement.
    EXPECT_TRUE(fs::is_symlink(ini));
    EXPECT_EQ(settingsFile.LoadSettings(), saved);
    // Made once: the file that is there now is not made again, and nothing is said.
    EXPECT_EQ(settingsFile.CreateLinkedFile(), "");
    EXPECT_EQ(settingsFile.LoadSettings(), saved);

    // A link into a folder that does not exist: said once, and nothing is made anywhere.
    const fs::path lost = dir / "lost.ini";
    // The relative target counts from the link's folder and not from the working directory, and
    // the message below names it in full.
    fs::create_symlink("missing/sleevit.ini", lost);
    const SettingsFile lostFile(lost, keyFile);
    EXPECT_EQ(lostFile.CreateLinkedFile(), "The settings file " + lost.string() + " is a link to " +
                                               (dir / "missing" / "sleevit.ini").string() +
                                               ", which cannot be made, so the settings cannot be saved: "
                                               "No such file or directory");
    lostFile.SaveSettings(saved);
    EXPECT_FALSE(fs::exists(dir / "missing"));

    // No link, or a link to a file that is there: nothing to make.
    const SettingsFile plain(dir / "plain.ini", keyFile);
    EXPECT_EQ(plain.CreateLinkedFile(), "");
    EXPECT_FALSE(fs::exists(dir / "plain.ini"));
}

// A clear Password is still read, and the next save moves it into ProtectedPassword and empties
// the old line. Loading by itself does not rewrite the file.
TEST_F(SettingsFileTest, ClearPasswordIsMigratedToProtectedForm) {
    WriteIni("[Proxy]\nServer=proxy.example\nPassword=clear secret\n");
    const SettingsRecord loaded = settingsFile.LoadSettings();
    EXPECT_EQ(loaded.Password, "clear secret");
    settingsFile.SaveSettings(loaded);
    EXPECT_EQ(IniValue("Password"), "");
    EXPECT_NE(IniValue("ProtectedPassword"), "");
    EXPECT_EQ(IniText().find("secret"), std::string::npos);
    EXPECT_EQ(settingsFile.LoadSettings().Password, "clear secret");
}

TEST_F(SettingsFileTest, PasswordUnderAnotherKeyCountsAsMissing) {
    SettingsRecord r;
    r.Password = "first";
    settingsFile.SaveSettings(r);
    ASSERT_TRUE(fs::exists(keyFile));
    // The right length with other bytes, so the key can be read and fails only when it is used to
    // open the password.
    std::vector<uint8_t> otherKey(crypto_secretbox_KEYBYTES);
    randombytes_buf(otherKey.data(), otherKey.size());
    WriteFileBytes(keyFile, otherKey);
    // When the protected value does not open, the clear Password line counts, and an empty one
    // gives an empty password. The last round leaves clear-one in the file, which the check
    // without a key file relies on.
    for (const std::string clear : {"", "clear-one"}) {
        ReplaceIniLine("Password", clear);
        EXPECT_EQ(settingsFile.LoadSettings().Password, clear);
    }
    // Without any key file the protected value cannot be opened either.
    fs::remove(keyFile);
    EXPECT_EQ(settingsFile.LoadSettings().Password, "clear-one");
}

std::string Base64(const std::string& bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    // sodium_base64_ENCODED_LEN counts the terminating NUL, which does not belong in the
    // std::string.
    text.resize(text.size() - 1);
    return text;
}

std::string FromBase64(const std::string& text) {
    // Base64 turns four characters into at most three bytes, so a buffer as long as the text is
    // large enough; length then tells how much was used.
    std::string bytes(text.size(), '\0');
    size_t length = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                      nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    bytes.resize(length);
    return bytes;
}

TEST_F(SettingsFileTest, DamagedProtectedValueCountsAsMissing) {
    SettingsRecord r;
    r.Password = "right";
    settingsFile.SaveSettings(r);
    const std::string good = IniValue("ProtectedPassword");
    std::string otherVersion = FromBase64(good);
    // The first byte alone decides here: set to 2, the value is refused although the rest is
    // unchanged.
    otherVersion[0] = 2;
    std::string flipped = FromBase64(good);
    // One flipped bit in the last byte has to be enough to reject the whole value.
    flipped.back() ^= 1;
    // Covers text that is not Base64, a value of only three bytes, one with its end cut off,
    // another first byte, a changed bit, and extra text after a good value.
    const std::string damaged[] = {
        "not base64!",        "QUJD",          good.substr(0, good.size() - 4),
        Base64(otherVersion), Base64(flipped), good + "AAAA",
    };
    ReplaceIniLine("Password", "fallback");
    for (const auto& value : damaged) {
        ReplaceIniLine("ProtectedPassword", value);
        EXPECT_EQ(settingsFile.LoadSettings().Password, "fallback") << value;
    }
    // With the good value back it wins over the clear fallback, which is still in the file. This
    // also shows that the failures above came from the damage and not from the key.
    ReplaceIniLine("ProtectedPassword", good);
    EXPECT_EQ(settingsFile.LoadSettings().Password, "right");
}

TEST_F(SettingsFileTest, KeyFileIsMadeOnFirstUseForTheUserAlone) {
    // The default record has no password, so the ini is written without a key being made.
    settingsFile.SaveSettings(SettingsRecord{});
    EXPECT_EQ(IniValue("ProtectedPassword"), "");
    EXPECT_FALSE(fs::exists(keyFile)) << "an empty password needs no key";

    SettingsRecord r;
    r.Password = "secret";
    settingsFile.SaveSettings(r);
    struct stat info {};
    ASSERT_EQ(::stat(keyFile.c_str(), &info), 0);
    // Only the permission bits are compared; st_mode also holds the file type.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, static_cast<off_t>(crypto_secretbox_KEYBYTES));
    ASSERT_EQ(::stat(keyFile.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(std::distance(fs::directory_iterator(keyFile.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file is left beside the key";

    // A key that others could read is closed to them again, and still opens the password.
    fs::permissions(keyFile, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    // The load itself takes the added rights away again, without a save.
    EXPECT_EQ(settingsFile.LoadSettings().Password, "secret");
    ASSERT_EQ(::stat(keyFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SettingsFileTest, LineBreaksInValuesCannotWriteOtherKeys) {
    SettingsRecord r;
    // Not the default of -1, so the check below shows that the stored 0 was read and not the 9
    // from the server text.
    r.LangIndex = 0;
    // A value ends at its first line break, so the text that would have become a section and a key
    // never reaches the file.
    r.Server = "proxy\n[General]\nLangIndex=9";
    // The length is given because the text holds a NUL byte: 6 for /music, 2 for the line break,
    // 12 for sameFolder=1, then the NUL and the x make 22.
    r.prevDirectory = std::string("/music\r\nsameFolder=1\0x", 22);
    settingsFile.SaveSettings(r);
    const SettingsRecord loaded = settingsFile.LoadSettings();
    EXPECT_EQ(loaded.Server, "proxy");
    EXPECT_EQ(loaded.LangIndex, 0);
    EXPECT_EQ(loaded.prevDirectory, "/music");
    EXPECT_FALSE(loaded.sameFolder);
}

TEST_F(SettingsFileTest, FilesThatCannotBeReadOrWrittenAreLeftAloneSilently) {
    const SettingsRecord changed = NonDefaultRecord();

    // A save does not create the ini's folder, unlike the key's.
    SettingsFile inMissingFolder(dir / "no such folder" / "Sleevit.ini", keyFile);
    inMissingFolder.SaveSettings(changed);
    EXPECT_FALSE(fs::exists(dir / "no such folder"));

    const fs::path folder = dir / "folder.ini";
    fs::create_directory(folder);
    SettingsFile onFolder(folder, keyFile);
    EXPECT_EQ(onFolder.LoadSettings(), SettingsRecord{});
    onFolder.SaveSettings(changed);
    EXPECT_TRUE(fs::is_directory(folder));

    // A pipe in the file's place must neither block the program nor be replaced.
    const fs::path pipe = dir / "pipe.ini";
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a plain
    // open would hang the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    SettingsFile onPipe(pipe, keyFile);
    EXPECT_EQ(onPipe.LoadSettings(), SettingsRecord{});
    onPipe.SaveSettings(changed);
    EXPECT_TRUE(fs::is_fifo(pipe));

    // The 22 bytes in front bring the file to 1,048,598 bytes, just over one MiB. Such a file
    // counts as unreadable: its valid LangIndex=3 is ignored, and a save must not replace it.
    const std::string huge = "[General]\nLangIndex=3\n" + std::string(size_t{1} << 20, ';');
    WriteIni(huge);
    EXPECT_EQ(settingsFile.LoadSettings(), SettingsRecord{});
    settingsFile.SaveSettings(changed);
    EXPECT_EQ(IniText(), huge);
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // A null value unsets the variable. The old value is copied because the pointer from getenv
    // may not outlive the setenv that follows.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SettingsPaths, SettingsBesideTheExecutableAndKeyInTheUsersConfigFolder) {
    const fs::path exe = ExecutablePath();
    // The ini takes the executable's name without its extension, whatever the program is called.
    EXPECT_EQ(DefaultSettingsPath(), exe.parent_path() / (exe.stem().string() + ".ini"));
    {
        // The inner block ends this setting before the loop below sets the same variable.
        ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg/home");
        EXPECT_EQ(DefaultKeyFilePath(), fs::path("/cfg/home/sleevit/key"));
    }
    ScopedEnv home("HOME", "/home/someone");
    // Unset, empty and relative values are all passed over in favour of .config under HOME. The
    // cast gives the three list entries one type, which a bare nullptr would prevent.
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/cfg"}) {
        ScopedEnv unusable("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(DefaultKeyFilePath(), fs::path("/home/someone/.config/sleevit/key"))
            << (xdg ? xdg : "unset");
    }
}

}  // namespace
}  // namespace sleevit
