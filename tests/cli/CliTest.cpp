/*
 * Runs the built sleevit-cli through a shell on files in a scratch folder and judges it from
 * outside: by its exit code, by what it printed and by the bytes left on disk. The base fixture
 * lays out two tagged MP3s and a cover; the search fixtures add a local HTTP server and a settings
 * file that points the program at it. What embed and strip did is mostly read back with "show
 * --json", so those tests depend on show as well. Exit code 1 stands for a failed file or search,
 * 2 for wrong usage.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>

#include "cli/CliRunner.h"
#include "imaging/JpegCodec.h"
#include "search/OnlineStandIn.h"
#include "search/StandIn.h"
#include "support/TestFiles.h"
#include "support/Unprivileged.h"

namespace sleevit::test {
namespace {

using nlohmann::json;

// An ID3v2.3 tag with title, artist and album, 100 bytes of padding, and noise for audio.
Bytes TaggedMp3() {
    // A frame is the id, four size bytes, two flag bytes and the body, which starts with the
    // encoding byte 0 (ISO-8859-1). The size counts that byte: "Song" gives 4 + 1 = 5. Only the
    // lowest size byte is filled, so a text must stay under 255 bytes.
    auto textFrame = [](const std::string& id, const std::string& text) {
        const auto size = static_cast<uint8_t>(text.size() + 1);
        return Concat({Text(id), Bytes{0, 0, 0, size, 0, 0, 0}, Text(text)});
    };
    const Bytes frames =
        Concat({textFrame("TIT2", "Song"), textFrame("TPE1", "Band"), textFrame("TALB", "Record")});
    const auto tagSize = static_cast<uint8_t>(frames.size() + 100);
    return Concat({Text("ID3"), Bytes{3, 0, 0, 0, 0, 0, tagSize}, frames, Zeros(100), NoiseBytes(5000)});
}

// The remainders keep the colour values within a byte for pictures wider or higher than 256, such
// as the 1200 x 800 one of the prepare test.
void MakeJpeg(const std::filesystem::path& path, int width, int height) {
    TBitmap32 bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, Color32(x % 256, y % 256, 90));
    SaveJpegFile(bitmap, 80, path);
}

// One file goes in, so its entry is the first of the printed array. The exit code is checked with
// EXPECT because ASSERT cannot be used in a function that returns a value; if show printed no
// JSON, the parse throws and the test fails there.
json Frames(const TempDir& dir, const std::filesystem::path& file) {
    const auto shown = RunCli({"show", "--json", file.string()}, dir);
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    return json::parse(shown.out).at(0).at("frames");
}

// Gives an empty vector when there is no picture, so callers test for absence and for the number
// of covers in the same way.
std::vector<json> Pictures(const json& frames) {
    std::vector<json> pictures;
    for (const auto& frame : frames)
        if (frame.at("id") == "APIC") pictures.push_back(frame);
    return pictures;
}

// Whether the text holds a control character (C0, DEL, C1 in UTF-8) other than the line breaks
// and tabs that separate its lines and fields.
bool HoldsControlCharacters(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and would
        // wrongly count as below 0x20.
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) return true;
        // C1 is U+0080 to U+009F, in UTF-8 the byte 0xC2 followed by 0x80 to 0x9F. The mask keeps
        // the top three bits: 0x9B gives 0x80 and is caught, while 0xA0, the no-break space, gives
        // 0xA0 and passes.
        if (byte == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80)
            return true;
    }
    return false;
}

// GoogleTest builds a new fixture for each test, so a test may change or damage these files
// without touching another one's.
class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFileBytes(dir / "a.mp3", TaggedMp3());
        WriteFileBytes(dir / "b.mp3", TaggedMp3());
        MakeJpeg(dir / "cover.jpg", 64, 48);
    }
    // Also the scratch folder of RunCli, which writes cli.out and cli.err here and overwrites them
    // on each run. A test must not use those two names for its own files.
    TempDir dir;
};

// Embeds into both files but strips just the first, then counts the frames: the three text frames
// of TaggedMp3 have to be left.
TEST_F(Cli, EmbedPutsTheCoverIntoEveryFileAndStripTakesItOut) {
    const auto embedded = RunCli({"embed", "--type", "4", (dir / "cover.jpg").string(),
                                  (dir / "a.mp3").string(), (dir / "b.mp3").string()},
                                 dir);
    ASSERT_EQ(embedded.exitCode, 0) << embedded.err;
    EXPECT_EQ(embedded.err, "");
    for (const char* name : {"a.mp3", "b.mp3"}) {
        const auto pictures = Pictures(Frames(dir, dir / name));
        ASSERT_EQ(pictures.size(), 1u) << name;
        EXPECT_EQ(pictures[0].at("picture_type"), 4);
        EXPECT_EQ(pictures[0].at("mime_type"), "image/jpeg");
        // Without --prepare the picture goes in at its own size, so the frame's data is as long as
        // the file.
        EXPECT_EQ(pictures[0].at("data_size"), ReadFileBytes(dir / "cover.jpg").size());
    }
    // The frames read from the file come first, unchanged.
    EXPECT_EQ(Frames(dir, dir / "a.mp3").at(1).at("text"), "Band");

    const auto stripped = RunCli({"strip", (dir / "a.mp3").string()}, dir);
    ASSERT_EQ(stripped.exitCode, 0) << stripped.err;
    EXPECT_TRUE(Pictures(Frames(dir, dir / "a.mp3")).empty());
    EXPECT_EQ(Frames(dir, dir / "a.mp3").size(), 3u);
}

// The missing file stands before the good one on purpose: the cover in a.mp3 shows that the run
// went on after the failure. The exit code is 1 even though one file succeeded.
TEST_F(Cli, AFailingFileIsNamedAndTheOthersAreStillProcessed) {
    const auto missing = (dir / "missing.mp3").string();
    const auto result =
        RunCli({"embed", (dir / "cover.jpg").string(), missing, (dir / "a.mp3").string()}, dir);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("sleevit-cli: " + missing + ": "), std::string::npos) << result.err;
    EXPECT_EQ(Pictures(Frames(dir, dir / "a.mp3")).size(), 1u);
}

TEST_F(Cli, ADamagedPictureIsReportedOnceAndChangesNoFile) {
    WriteFileBytes(dir / "broken.jpg", Text("this is no picture at all, just text"));
    const Bytes before = ReadFileBytes(dir / "a.mp3");
    const auto picture = (dir / "broken.jpg").string();
    const auto result = RunCli({"embed", picture, (dir / "a.mp3").string(), (dir / "b.mp3").string()}, dir);
    EXPECT_EQ(result.exitCode, 1);
    // Searching backwards from position 0 can match at the very start only, so this asks whether
    // the message begins with the program's and the picture's name.
    EXPECT_EQ(result.err.rfind("sleevit-cli: " + picture + ": ", 0), 0u) << result.err;
    // Two files were to get the picture, so a message for each of them would give two lines here.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(ReadFileBytes(dir / "a.mp3"), before);
}

// The file is compared byte for byte afterwards, so a half-done write would fail the test as
// surely as a missing message.
TEST_F(Cli, AReadOnlyFileIsReportedAndKept) {
    const auto file = dir / "a.mp3";
    const Bytes before = ReadFileBytes(file);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    // Permission bits do not stop root; run as an unprivileged user where we are root.
    std::string prefix;
    std::string program = CliPath();
    if (geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv is missing";
        // The folder and the cover are opened to everyone so that the read-only bits of a.mp3 are
        // what stops the run, not a folder or picture the other user cannot reach.
        std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
        std::filesystem::permissions(dir / "cover.jpg", std::filesystem::perms::all);
        program = ReachableCopy(CliPath()).string();
        // Where the other user cannot run the program or reach the folder, the test is skipped
        // with the reason given, as a failure would then say nothing about the read-only file.
        if (const auto why = WhyNoUnprivilegedRun({program, dir.Path()})) GTEST_SKIP() << *why;
        // RunCli puts this in front of the quoted program, so only the program changes user. The
        // shell that opens cli.out and cli.err stays root.
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    }
    const auto result = RunCli({"embed", (dir / "cover.jpg").string(), file.string()}, dir, prefix, program);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(file.string()), std::string::npos) << result.err;
    EXPECT_EQ(ReadFileBytes(file), before);
}

// Each failure names the file and says why, in the system's words or ours.
TEST_F(Cli, EveryFailureStatesItsCause) {
    const std::string d = dir.Path().string();
    std::filesystem::create_directory(dir / "folder.mp3");
    // Opening a pipe for reading normally waits for a writer. None ever comes here, so a program
    // that opened the pipe like a plain file would hang the test.
    ASSERT_EQ(mkfifo((dir / "pipe.mp3").c_str(), 0600), 0);
    // A tag whose frame runs past the end of the file.
    WriteFileBytes(dir / "cut.mp3", Concat({Text("ID3"), Bytes{3, 0, 0, 0, 0, 0x2E, 0x70}, Text("TIT2"),
                                            Bytes{0, 0, 0x13, 0x88, 0, 0, 0}, Text("Hello")}));
    // The name is 300 + 4 = 304 bytes long, more than the 255 that Linux file systems commonly
    // allow, so the open itself fails.
    const std::string tooLong = d + "/" + std::string(300, 'n') + ".mp3";
    // The messages are compared whole, so a change of wording has to be made here too. In cut.mp3
    // the tag header promises 0x2E * 128 + 0x70 = 6000 bytes and the frame 0x1388 = 5000, while
    // the file has 26 in all.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    } cases[] = {
        {{"read", d + "/folder.mp3"}, 1, "sleevit-cli: " + d + "/folder.mp3: Is a directory\n"},
        {{"read", d + "/pipe.mp3"}, 1, "sleevit-cli: " + d + "/pipe.mp3: not a regular file\n"},
        {{"read", "/dev/null"}, 1, "sleevit-cli: /dev/null: not a regular file\n"},
        {{"read", d + "/none.mp3"}, 1, "sleevit-cli: " + d + "/none.mp3: No such file or directory\n"},
        {{"show", d + "/cut.mp3"},
         1,
         "sleevit-cli: " + d + "/cut.mp3: Stream read error: the file ends inside its tag\n"},
        // The picture is read once, before any file, and its failure is told under its own name.
        {{"embed", d + "/folder.mp3", d + "/a.mp3"},
         1,
         "sleevit-cli: " + d + "/folder.mp3: The picture file " + d +
             "/folder.mp3 can not be read: Is a directory\n"},
        {{"embed", d + "/cover.jpg", tooLong},
         1,
         "sleevit-cli: " + tooLong + ": File " + tooLong + " cannot be opened: File name too long\n"},
        {{"embed", d + "/cover.jpg", "-dash.mp3"},
         2,
         "Unknown option -dash.mp3. To name a file that begins with \"-\", put \"--\" before the file "
         "names.\nRun with --help for more information.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const auto result = RunCli(c.args, dir);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, c.err);
    }
    // One case names a.mp3 as the target of a picture that cannot be read. Comparing with a newly
    // built tag relies on TaggedMp3 giving the same bytes on each call.
    EXPECT_EQ(ReadFileBytes(dir / "a.mp3"), TaggedMp3());
}

TEST_F(Cli, DashDashMayStandAnywhereAmongTheFiles) {
    WriteFileBytes(dir / "-b.mp3", TaggedMp3());
    // Run in the scratch folder, so that "-b.mp3" names a file there.
    const std::string inDir = "cd " + ShellQuote(dir.Path().string()) + " &&";
    // The order matters: embed comes before strip, so that strip has a picture to take out. The
    // first list spells out its type because the compiler takes the element type of the others
    // from it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"read", "a.mp3", "--", "-b.mp3"},
          {"show", "--json", "--", "-b.mp3", "a.mp3"},
          {"embed", "--type", "4", "cover.jpg", "a.mp3", "--", "-b.mp3"},
          {"strip", "a.mp3", "--", "-b.mp3"}}) {
        SCOPED_TRACE(args.front());
        const auto result = RunCli(args, dir, inDir);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Checked inside the loop, since the next round strips both files again.
        if (args.front() == "embed") {
            EXPECT_EQ(Pictures(Frames(dir, dir / "-b.mp3")).size(), 1u);
            EXPECT_EQ(Pictures(Frames(dir, dir / "a.mp3")).size(), 1u);
        }
    }
    // Embed had put a picture into this file, so finding none now shows that strip took the name
    // after "--" as a file.
    EXPECT_TRUE(Pictures(Frames(dir, dir / "-b.mp3")).empty()) << "strip did not reach -b.mp3";
    // After "--" every word is a file name, options and "--" itself too.
    const auto result = RunCli({"read", "a.mp3", "--", "--help", "--"}, dir, inDir);
    // Had --help still been read as an option, the run would have shown the help and exited with
    // 0.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "sleevit-cli: --help: No such file or directory\nsleevit-cli: --: No such file or directory\n");
}

// The messages come in the locale's language; the system's cause stays as the system gives it.
TEST_F(Cli, MessagesSpeakTheLocalesLanguage) {
    // The folder is missing as well as the file, so the open fails in each of the languages and a
    // message is sure to come.
    const std::string missing = (dir / "missing" / "a.mp3").string();
    // The locale is passed as RunCli's prefix and so overrides the LC_ALL exported before it. In
    // the French case LC_ALL and LC_MESSAGES are empty, which counts as not set, so LANG decides.
    const struct {
        const char* locale;
        std::string start;
    } cases[] = {
        {"LC_ALL=de_DE.UTF-8",
         "sleevit-cli: " + missing + ": Datei " + missing + " kann nicht geöffnet werden: "},
        {"LC_ALL= LC_MESSAGES= LANG=fr_FR.UTF-8",
         "sleevit-cli: " + missing + ": Impossible d'ouvrir le fichier " + missing + ": "},
        {"LC_ALL=C", "sleevit-cli: " + missing + ": File " + missing + " cannot be opened: "},
    };
    for (const auto& c : cases) {
        const auto result = RunCli({"embed", (dir / "cover.jpg").string(), missing}, dir, c.locale);
        EXPECT_EQ(result.exitCode, 1) << c.locale;
        // Only the start is compared, because the system's cause follows it and its wording
        // depends on the locales installed.
        EXPECT_EQ(result.err.substr(0, c.start.size()), c.start) << c.locale;
    }
}

// A name that is no UTF-8 is the file it names, not its U+FFFD twin, and is shown readably.
TEST_F(Cli, FileNamesThatAreNoUtf8AreProcessedAndShownReadably) {
    // The byte 0xFF occurs nowhere in UTF-8. A conversion that replaces bad bytes would turn this
    // name into that of the twin below, and the cover would land in the wrong file.
    const auto odd = dir / "x\xFF.mp3";
    const auto twin = dir / "x\xEF\xBF\xBD.mp3";
    WriteFileBytes(odd, TaggedMp3());
    WriteFileBytes(twin, TaggedMp3());
    const auto embedded = RunCli({"embed", (dir / "cover.jpg").string(), odd.string()}, dir);
    ASSERT_EQ(embedded.exitCode, 0) << embedded.err;
    EXPECT_EQ(Pictures(Frames(dir, odd)).size(), 1u);
    // Both files exist, so a mix-up would not show as an error; only the twin's unchanged bytes
    // rule it out.
    EXPECT_EQ(ReadFileBytes(twin), TaggedMp3());

    const auto read = RunCli({"read", "--json", odd.string()}, dir);
    ASSERT_EQ(read.exitCode, 0) << read.err;
    // The JSON parser refuses text that is not valid UTF-8, so getting this far also shows that
    // the raw 0xFF of the name did not reach the output.
    EXPECT_EQ(json::parse(read.out).at(0).at("artist"), "Band");

    const auto missing = RunCli({"read", (dir / "y\xFF.mp3").string()}, dir);
    EXPECT_EQ(missing.err,
              "sleevit-cli: " + dir.Path().string() + "/y\\xff.mp3: No such file or directory\n");
}

TEST_F(Cli, PrepareScalesThePictureAsTheWindowDoes) {
    // The width is the tighter limit: 500 / 1200 scales the height of 800 to 333.3, which gives
    // 333.
    MakeJpeg(dir / "big.jpg", 1200, 800);
    const auto result = RunCli({"embed", "--prepare", "--max-width", "500", "--max-height", "500",
                                "--quality", "60", (dir / "big.jpg").string(), (dir / "a.mp3").string()},
                               dir);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The embedded picture is a 500 x 333 JPEG; pull it back out of the tag to look.
    const Bytes file = ReadFileBytes(dir / "a.mp3");
    // The start of a JPEG file with its APP0 marker. The tag stands before the audio noise, so the
    // first match is the embedded picture.
    const Bytes soi = {0xFF, 0xD8, 0xFF, 0xE0};
    const auto start = std::search(file.begin(), file.end(), soi.begin(), soi.end());
    ASSERT_NE(start, file.end());
    const auto size = Pictures(Frames(dir, dir / "a.mp3")).at(0).at("data_size").get<size_t>();
    // data_size counts the picture's bytes without the frame's own fields, so start plus that size
    // is where the picture ends.
    WriteFileBytes(dir / "embedded.jpg", Bytes(start, start + static_cast<long>(size)));
    JpegReader reader(dir / "embedded.jpg");
    EXPECT_EQ(reader.Width(), 500);
    EXPECT_EQ(reader.Height(), 333);
    // The private temp folder is gone again.
    EXPECT_EQ(result.err, "");
}

// Artist and album appear at the top level of the entry, while the id3v2 and id3v1 objects tell
// what each tag holds by itself.
TEST_F(Cli, ReadGivesTheQuickReadersFields) {
    const auto result = RunCli({"read", "--json", (dir / "a.mp3").string()}, dir);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const json file = json::parse(result.out).at(0);
    EXPECT_EQ(file.at("artist"), "Band");
    EXPECT_EQ(file.at("album"), "Record");
    EXPECT_EQ(file.at("id3v2").at("Exists"), true);
    EXPECT_EQ(file.at("id3v2").at("Version"), 3);
    EXPECT_EQ(file.at("id3v2").at("Title"), "Song");
    // The test file has no ID3v1 tag, and its genre then reads as 255, not as 0, which is a real
    // genre number.
    EXPECT_EQ(file.at("id3v1").at("Exists"), false);
    EXPECT_EQ(file.at("id3v1").at("GenreID"), 255);

    EXPECT_EQ(RunCli({"read", (dir / "nothing.mp3").string()}, dir).exitCode, 1);
}

TEST_F(Cli, ReadAndShowOverManyFilesKeepTheListOrder) {
    // More files than are read side by side at once, missing ones among them: every file comes
    // out at its place in the list, every missing one is reported and the run fails.
    std::vector<std::string> files;
    std::vector<std::string> missing;
    // The remainder is 4 for 4, 13, 22 and so on up to 67, so 8 of the 70 files are missing and 62
    // exist. The missing ones are spread out so that a result slipping into a neighbour's place
    // would show.
    for (int i = 0; i < 70; ++i) {
        const std::filesystem::path file = dir / ("song" + std::to_string(i) + ".mp3");
        if (i % 9 == 4)
            missing.push_back(file.string());
        else
            std::filesystem::copy_file(dir / "a.mp3", file);
        files.push_back(file.string());
    }
    for (const char* command : {"read", "show"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args{command, "--json"};
        args.insert(args.end(), files.begin(), files.end());
        const auto result = RunCli(args, dir);
        EXPECT_EQ(result.exitCode, 1);
        std::vector<std::string> listed;
        for (const json& file : json::parse(result.out)) listed.push_back(file.at("file"));
        std::vector<std::string> present;
        // Filters the list without changing its order, so comparing it with the printed names
        // checks both which files came out and where.
        std::copy_if(files.begin(), files.end(), std::back_inserter(present), [&](const std::string& f) {
            return std::find(missing.begin(), missing.end(), f) == missing.end();
        });
        EXPECT_EQ(listed, present);
        // The position is carried from one search to the next, so each message has to stand behind
        // the one before it. Once one is not found, the position is npos and the later searches
        // fail too.
        size_t at = 0;
        for (const std::string& file : missing) {
            at = result.err.find("sleevit-cli: " + file + ": ", at);
            EXPECT_NE(at, std::string::npos) << file << " not reported in order:\n" << result.err;
        }
    }
}

// Each frame is listed with the fields its class describes. UTF-16 without byte-order mark is
// big-endian; the tag library reads it as UTF-16 with mark, and it is shown as it reads.
TEST_F(Cli, ShowListsEachFrameWithItsFields) {
    // Unlike the frames of TaggedMp3, the body given here already holds its encoding byte, so the
    // size is that of the body alone.
    const auto frame = [](const std::string& id, const Bytes& body) {
        return Concat({Text(id), Bytes{0, 0, 0, static_cast<uint8_t>(body.size()), 0, 0}, body});
    };
    const Bytes frames = Concat({
        frame("TIT2", {2, 0, 'S', 0, 0xF6, 0, 'n', 0, 'g'}),
        frame("COMM", Concat({{2}, Text("deu"), {0, 'd', 0, 0}, {0x20, 0xAC}})),
        frame("PRIV", Concat({Text("me"), {0, 1, 2}})),
    });
    // The frames take 19 + 20 + 15 = 54 bytes, and the padding makes it 74, which fits the seven
    // bits that one size byte of the header carries.
    const auto tagSize = static_cast<uint8_t>(frames.size() + 20);
    WriteFileBytes(dir / "c.mp3", Concat({Text("ID3"), Bytes{3, 0, 0, 0, 0, 0, tagSize}, frames, Zeros(20),
                                          NoiseBytes(2000)}));
    const json shown = Frames(dir, dir / "c.mp3");
    ASSERT_EQ(shown.size(), 3u);
    // The size is that of the frame as read, not as stored: 10 for the header, 1 for the encoding,
    // 2 for the byte-order mark and 8 for four UTF-16 letters make 21. The body in the file has 9
    // bytes.
    EXPECT_EQ(shown[0], json::parse(R"({"id": "TIT2", "size": 21, "flags": "0000", "class": "TTxxxTag",
                                        "encoding": 1, "text": "S\u00f6ng"})"));
    // Here 10 for the header, 1 for the encoding, 3 for the language, 6 for the marked and
    // terminated description and 4 for the marked text make 24.
    EXPECT_EQ(shown[1], json::parse(R"({"id": "COMM", "size": 24, "flags": "0000", "class": "TCOMMTag",
                                        "encoding": 1, "language": "deu", "description": "d",
                                        "text": "\u20ac"})"));
    EXPECT_EQ(shown[2].at("class"), "TPRIVTag");
    EXPECT_EQ(shown[2].at("owner"), "me");
    // The zero after "me" ends the owner and is no part of the data, which leaves the bytes 1 and
    // 2.
    EXPECT_EQ(shown[2].at("data_size"), 2);
    EXPECT_EQ(shown[2].at("sha256").get<std::string>().size(), 64u);
}

// A tag's text and a typed word reach the terminal with their control characters as \xNN; the
// JSON form carries them as JSON escapes.
TEST_F(Cli, ControlCharactersInTagsAndWordsAreShownAsHexEscapes) {
    // To a terminal, ESC ] 0 ; up to the BEL sets the window title, the line break would forge a
    // line of output, and 0xC2 0x9B is the C1 form of ESC [. DEL is there as the one control
    // character above 0x1F in ASCII.
    const std::string title = "Evil\x1b]0;owned\x07\nforged\x7f\xc2\x9b";
    // The last byte before the title is encoding 3, UTF-8, which came with ID3v2.4; the header
    // below therefore says version 4.
    const Bytes frame =
        Concat({Text("TIT2"), Bytes{0, 0, 0, static_cast<uint8_t>(title.size() + 1), 0, 0, 3}, Text(title)});
    const auto tagSize = static_cast<uint8_t>(frame.size() + 20);
    WriteFileBytes(dir / "c.mp3", Concat({Text("ID3"), Bytes{4, 0, 0, 0, 0, 0, tagSize}, frame, Zeros(20),
                                          NoiseBytes(2000)}));
    // The doubled backslashes stand for text the user sees, four characters for each byte. The
    // line break becomes \x0a here, and the two bytes of the C1 character are escaped one by one.
    const std::string shown = "Evil\\x1b]0;owned\\x07\\x0aforged\\x7f\\xc2\\x9b";
    for (const char* command : {"show", "read"}) {
        SCOPED_TRACE(command);
        const auto plain = RunCli({command, (dir / "c.mp3").string()}, dir);
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        EXPECT_FALSE(HoldsControlCharacters(plain.out)) << plain.out;
        // HoldsControlCharacters lets line breaks pass, so it would not notice the forged line;
        // finding the whole title before a single line end does.
        EXPECT_NE(plain.out.find(": " + shown + "\n"), std::string::npos) << plain.out;
        const auto asJson = RunCli({command, "--json", (dir / "c.mp3").string()}, dir);
        ASSERT_EQ(asJson.exitCode, 0) << asJson.err;
        // The text searched for ends at "forged", because JSON demands escapes only below 0x20 and
        // may carry what follows as it is.
        EXPECT_NE(asJson.out.find(R"("Evil\u001b]0;owned\u0007\nforged)"), std::string::npos) << asJson.out;
    }
    // A word from the command line takes another path to the terminal than a tag does: it is
    // refused as a picture type and quoted in the usage message.
    const auto typed =
        RunCli({"embed", "--type", "3\x1b[2J", (dir / "cover.jpg").string(), (dir / "a.mp3").string()}, dir);
    EXPECT_EQ(typed.exitCode, 2);
    EXPECT_FALSE(HoldsControlCharacters(typed.err)) << typed.err;
    EXPECT_NE(typed.err.find("3\\x1b[2J"), std::string::npos) << typed.err;
}

// Covers no command, a command without its arguments, an unknown command and an option out of
// place.
TEST_F(Cli, WrongUsageExitsWithTwoAndHelpWithZero) {
    EXPECT_EQ(RunCli({}, dir).exitCode, 2);
    EXPECT_EQ(RunCli({"embed"}, dir).exitCode, 2);
    EXPECT_EQ(RunCli({"frobnicate"}, dir).exitCode, 2);
    // The prepare test passes --quality together with --prepare and succeeds; here it stands
    // alone, which is expected to be refused as wrong usage.
    EXPECT_EQ(RunCli({"embed", "--quality", "50", "x.jpg", "a.mp3"}, dir).exitCode, 2);
    // Help that was asked for counts as a success and goes to standard output, unlike the hint
    // that follows a usage error.
    for (const char* command : {"embed", "strip", "show", "read", "search"}) {
        const auto help = RunCli({command, "--help"}, dir);
        EXPECT_EQ(help.exitCode, 0) << command;
        EXPECT_NE(help.out.find("Usage"), std::string::npos) << command;
    }
}

// Stands in for a store: the server answers the search with XML and serves one cover. The settings
// file names its address, which is known only once the server runs, so the server has to be made
// first.
class CliSearch : public Cli {
protected:
    void SetUp() override {
        Cli::SetUp();
        server = std::make_unique<StandInServer>([](httplib::Server& routes) {
            routes.Get("/onca/xml", [](const httplib::Request& request, httplib::Response& response) {
                // A search with "nothing" among its keywords gets a 404, which is how a test asks
                // for a failing request.
                if (request.get_param_value("Keywords").find("nothing") != std::string::npos) {
                    response.status = 404;
                    return;
                }
                // The cover addresses must lead back to this server. The handler takes host and
                // port from the request, since the fixture's server pointer is not set yet when
                // the routes are laid down.
                const std::string base = "http://" + request.get_header_value("Host");
                // Three kinds of item: one with a cover that can be loaded, one without a picture
                // address, and one whose address has no route and so answers 404.
                response.set_content(
                    "<Items><Item><Title>First &amp; Best</Title><EAN>123</EAN><LargeImage><URL>" + base +
                        "/cover/1</URL></LargeImage></Item><Item><Title>No picture</Title><EAN>4</EAN></Item>"
                        "<Item><Title>Second</Title><EAN>456</EAN><LargeImage><URL>" +
                        base + "/missing</URL></LargeImage></Item></Items>",
                    "text/xml");
            });
            // This is no real JPEG, just a text that is easy to compare: the cover has to be saved
            // byte for byte as it came.
            routes.Get("/cover/1", [](const httplib::Request&, httplib::Response& response) {
                response.set_content("JPEGBYTES", "image/jpeg");
            });
        });
        WriteFileBytes(dir / "settings.ini",
                       Text("[Online]\nStore2=" + server->BaseUrl() + "\nAmazonIndex=2\n"));
        std::filesystem::create_directory(dir / "out");
    }
    std::unique_ptr<StandInServer> server;
};

// Three items came, but the one without a picture address gives no row. The one whose cover is
// missing keeps its row with an empty cover, and the run still exits with 0. The title is expected
// with its &amp; as the server sent it.
TEST_F(CliSearch, ListsTheRowsAndSavesTheCovers) {
    const auto result = RunCli({"search", "--json", "--settings", (dir / "settings.ini").string(),
                                "Some Band", "Some Album", (dir / "out").string()},
                               dir);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const json rows = json::parse(result.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("title"), "First &amp; Best");
    EXPECT_EQ(rows[0].at("ean"), "123");
    EXPECT_EQ(rows[0].at("cover"), (dir / "out" / "cover1.jpg").string());
    EXPECT_EQ(ReadFileBytes(dir / "out" / "cover1.jpg"), Text("JPEGBYTES"));
    EXPECT_EQ(rows[1].at("cover"), "");
}

// A settings file named on the command line but unreadable gives exit code 2 with the hint about
// --help, not the 1 of a failed search.
TEST_F(CliSearch, ASettingsFileThatCannotBeReadIsAUsageError) {
    std::filesystem::create_directory(dir / "folder.ini");
    const struct {
        std::string file;
        const char* cause;
    } cases[] = {{(dir / "missing.ini").string(), "No such file or directory"},
                 {(dir / "folder.ini").string(), "not a regular file"}};
    for (const auto& c : cases) {
        const auto result = RunCli({"search", "--settings", c.file, "a", "b", (dir / "out").string()}, dir);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "sleevit-cli: The settings file " + c.file + " cannot be read: " + c.cause +
                                  "\nRun with --help for more information.\n");
    }
}

TEST_F(CliSearch, AFailedRequestExitsWithOneAndSaysWhy) {
    const auto result = RunCli(
        {"search", "--settings", (dir / "settings.ini").string(), "nothing", "", (dir / "out").string()},
        dir);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("404"), std::string::npos) << result.err;
}

// The sources that need no account, all three services served by one stand-in.
class CliOnlineSearch : public Cli {
protected:
    void SetUp() override {
        Cli::SetUp();
        // Two releases, the second without a barcode, so that an empty EAN is covered too. The
        // part with "Discovery (live)" needs the longer raw-string mark, because the bracket and
        // quote that end that title would otherwise end the literal.
        standIn.SetReleaseSearch(
            R"({"count":2,"offset":0,"releases":[{"id":"48117b82-8a0b-4d3d-a5ac-36b4e2e8d5ab","title":"Discovery",)"
            R"("barcode":"724384960650","artist-credit":[{"name":"Daft Punk","artist":{"name":"Daft Punk"}}]},)"
            R"json({"id":"55ae5b22-0b05-4e9f-9a3f-0d5bd6d0c7b1","title":"Discovery (live)","barcode":"",)json"
            R"("artist-credit":[{"name":"Daft Punk"}]}]})");
        standIn.SetAlbumSearch(
            0, R"({"data":[{"id":302127,"title":"Discovery","cover_xl":")" + standIn.BaseUrl() +
                   R"(/images/cover/2e01/1000x1000.jpg","artist":{"name":"Daft Punk"}}],"total":1})");
        // The search answer carries no barcode; it comes from this answer about the single album,
        // found by the id 302127. An album without such an answer is expected to have an empty
        // EAN.
        standIn.SetAlbum("302127", R"({"id":302127,"upc":"724384960650"})");
        std::filesystem::create_directory(dir / "out");
    }
    // A settings file pointing every service at the stand-in, with `online` lines of its own.
    std::string Settings(const std::string& online) const {
        // The extra lines are added at the end and so belong to the [Online] section. Each call
        // overwrites the same file, so a test has to run the command before it asks for other
        // settings.
        WriteFileBytes(
            dir / "settings.ini",
            Text("[Online]\nMusicBrainz=" + standIn.BaseUrl() + "\nCoverArtArchive=" + standIn.BaseUrl() +
                 "\nDeezer=" + standIn.BaseUrl() + "\nITunes=" + standIn.BaseUrl() + "\n" + online));
        return (dir / "settings.ini").string();
    }
    // Gives the path as text, in the form the program is expected to print it in its rows.
    std::string Out(const std::string& name) const { return (dir / "out" / name).string(); }

    // As a member it is built before SetUp runs, so its address is ready for the answers and the
    // settings file.
    OnlineStandIn standIn;
};

TEST_F(CliOnlineSearch, MusicBrainzWritesTheCoversAndPrintsTheRows) {
    // The stand-in lists the archive's pictures as a recorded answer does.
    SKIP_WITHOUT(OnlineCorpusFile("coverartarchive/caa-release-old-small-large-only.mbandroid.json"));
    // The settings choose entry 1, and --source has to win over it.
    const auto result =
        RunCli({"search", "--source", "musicbrainz", "--settings", Settings("AmazonIndex=1\n"), "Daft Punk",
                "Discovery", (dir / "out").string()},
               dir);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // A row is title, EAN and cover with tabs between them. The second release has no barcode, so
    // two tabs follow each other there.
    EXPECT_EQ(result.out, "Discovery - Daft Punk\t724384960650\t" + Out("cover1.jpg") +
                              "\nDiscovery (live) - Daft Punk\t\t" + Out("cover2.jpg") + "\n");
    EXPECT_EQ(ReadFileBytes(Out("cover1.jpg")), SmallJpeg());
    EXPECT_EQ(ReadFileBytes(Out("cover2.jpg")), SmallJpeg());
    // Deezer's search lies under /search/, so an empty list shows that it was not asked.
    EXPECT_EQ(standIn.Requests("/search/").size(), 0u);
}

// Deezer albums 1 to `count` titled `titleOf(id)`, each with its cover on the stand-in.
std::string DeezerAlbums(
    const std::string& base, int count,
    const std::function<std::string(int)>& titleOf = [](int id) { return "Album " + std::to_string(id); }) {
    json albums = json::array();
    for (int id = 1; id <= count; ++id)
        albums.push_back({{"id", id},
                          {"title", titleOf(id)},
                          {"cover_xl", base + "/images/cover/" + std::to_string(id) + "/1000x1000.jpg"},
                          {"artist", {{"name", "Band"}}}});
    // The total equals the number of albums listed, so this one answer is the complete result.
    return json{{"data", albums}, {"total", count}}.dump();
}

// Another user plants links where the covers go; the search writes new files beside them.
TEST_F(CliOnlineSearch, CoversAreNewFilesNeverWrittenThroughWhatStandsAtTheirNames) {
    // Kept apart from the output folder, so that a file changed here can only have been reached
    // through a link.
    const TempDir elsewhere;
    const auto victim = elsewhere / "victim";
    WriteFileBytes(victim, Text("precious"));
    // Three traps: a link to a file that exists, a link to one that does not, and below a plain
    // file with a second name. A plain test for existence follows links, so it would take the
    // second name as free.
    std::filesystem::create_symlink(victim, Out("cover1.jpg"));
    std::filesystem::create_symlink(elsewhere / "missing", Out("cover2.jpg"));
    // An earlier run's cover, which the user also keeps under another name.
    WriteFileBytes(Out("cover3.jpg"), Text("earlier cover"));
    // Both names lead to the same file, so writing into cover3.jpg in place would change "kept" as
    // well.
    std::filesystem::create_hard_link(Out("cover3.jpg"), elsewhere / "kept");
    standIn.SetAlbumSearch(0, DeezerAlbums(standIn.BaseUrl(), 3));

    const auto result = RunCli({"search", "--source", "deezer", "--json", "--settings", Settings(""), "Band",
                                "Album", (dir / "out").string()},
                               dir);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const json rows = json::parse(result.out);
    ASSERT_EQ(rows.size(), 3u);
    // A name held by a link is left alone and the cover gets a number of its own, cover1.1.jpg. An
    // ordinary file, as at cover3.jpg, gives up its name to the new cover, but its old content
    // must live on under the other name.
    EXPECT_EQ(rows[0].at("cover"), Out("cover1.1.jpg"));
    EXPECT_EQ(rows[1].at("cover"), Out("cover2.1.jpg"));
    EXPECT_EQ(rows[2].at("cover"), Out("cover3.jpg"));
    for (const json& row : rows) EXPECT_EQ(ReadFileBytes(row.at("cover").get<std::string>()), SmallJpeg());
    EXPECT_EQ(ReadFileBytes(victim), Text("precious"));
    EXPECT_EQ(std::filesystem::read_symlink(Out("cover1.jpg")), victim);
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "missing"));
    EXPECT_EQ(ReadFileBytes(elsewhere / "kept"), Text("earlier cover"));
}

// Titles, EANs and error messages of a service reach the terminal with their control characters
// as \xNN, and a row stays one line; --json keeps them as they came.
TEST_F(CliOnlineSearch, ControlCharactersFromTheServicesAreShownAsHexEscapes) {
    // Compared with the title in the tag test this adds a carriage return and a tab. The tab
    // matters here, as it separates the fields of a row.
    const std::string evil = "Evil\x1b]0;owned\x07\r\nforged\trow\x7f\xc2\x9b";
    // The first album's cover is missing (404), so its row comes with a line on stderr.
    std::string albums = DeezerAlbums(standIn.BaseUrl(), 2, [&](int id) { return id == 1 ? evil : "Fine"; });
    const std::string coverPath = "/images/cover/1/";
    albums.replace(albums.find(coverPath), coverPath.size(), "/missing/");
    standIn.SetAlbumSearch(0, albums);
    standIn.SetAlbum("2", R"({"id":2,"upc":"72\u001b[31m4"})");
    std::vector<std::string> args = {"search",     "--source", "deezer", "--settings",
                                     Settings(""), "Band",     "Album",  (dir / "out").string()};
    const auto plain = RunCli(args, dir);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_FALSE(HoldsControlCharacters(plain.out)) << plain.out;
    EXPECT_FALSE(HoldsControlCharacters(plain.err)) << plain.err;
    // The break and the tab inside the title are shown as \x0d\x0a and \x09, so the only real ones
    // left in the output are those the program sets.
    const std::string shown = "Evil\\x1b]0;owned\\x07\\x0d\\x0aforged\\x09row\\x7f\\xc2\\x9b - Band";
    // Album 1 has neither EAN nor cover, so two tabs and the line end follow its title.
    // HoldsControlCharacters passes tabs and line breaks, which makes this exact comparison the
    // proof for them.
    EXPECT_EQ(plain.out, shown + "\t\t\nFine - Band\t72\\x1b[31m4\t" + Out("cover2.jpg") + "\n");
    EXPECT_EQ(plain.err, "sleevit-cli: " + shown + ": no cover: The server answered with status 404\n");

    // Put right behind "search", so that the same word can be taken out again below for the last
    // run.
    args.insert(args.begin() + 1, "--json");
    const json rows = json::parse(RunCli(args, dir).out);
    EXPECT_EQ(rows.at(0).at("title"), evil + " - Band");
    EXPECT_EQ(rows.at(1).at("ean"), "72\x1b[31m4");

    // Deezer tells of errors in the body of its answer. The message ends in a line break, which
    // has to come out as \x0a before the program's own line end.
    standIn.QueueAlbumSearchAnswers(
        {R"({"error":{"type":"Exception","message":"Gone\u001b[2J\n","code":800}})"});
    args.erase(args.begin() + 1);
    const auto failed = RunCli(args, dir);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err, "sleevit-cli: the search failed: Deezer: Gone\\x1b[2J\\x0a\n");
}

TEST_F(CliOnlineSearch, TheSourceComesFromTheOptionsElseFromTheSettings) {
    // Each case pairs options with settings and names the request that must follow. An option wins
    // over AmazonIndex, and --store alone also selects a store.
    const struct {
        std::vector<std::string> options;
        std::string online;
        const char* service;  // how the request to the service asked begins
    } cases[] = {
        {{"--source", "deezer"}, "AmazonIndex=6\n", "/search/album"},
        // A settings file without AmazonIndex starts on MusicBrainz.
        {{}, "", "/ws/2/release"},
        {{}, "AmazonIndex=7\n", "/search/album"},
        {{"--source", "itunes"},
         "AmazonIndex=7\nITunesCountry=DE\n",
         "/search?term=Daft%20Punk%20Discovery&entity=album&media=music&limit=10&country=DE"},
        {{}, "AmazonIndex=8\n", "/search?term="},
        {{"--source", "store"}, "AmazonIndex=7\nStore0=" + standIn.BaseUrl() + "\n", "/onca/xml"},
        {{"--store", "3"}, "Store3=" + standIn.BaseUrl() + "\n", "/onca/xml"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"search", "--json", "--settings", Settings(c.online)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"Daft Punk", "Discovery", (dir / "out").string()});
        const auto asked = [&] {
            const auto requests = standIn.Requests();
            return std::count_if(requests.begin(), requests.end(), [&](const ArrivedRequest& request) {
                return request.target.starts_with(c.service);
            });
        };
        const auto before = asked();
        const auto result = RunCli(args, dir);
        SCOPED_TRACE(c.service);
        EXPECT_EQ(asked(), before + 1);
        // Only the Deezer rounds are judged by their rows; for the others the one new request is
        // the whole proof.
        if (std::string(c.service) == "/search/album") {
            ASSERT_EQ(result.exitCode, 0) << result.err;
            const json rows = json::parse(result.out);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0], json({{"title", "Discovery - Daft Punk"},
                                     {"ean", "724384960650"},
                                     {"cover", Out("cover1.jpg")}}));
        }
    }
}

// One number lies past the end of the list and one before its start. Each has to be quoted back
// unchanged, and no service may be asked in place of the entry that does not exist.
TEST_F(CliOnlineSearch, AnEntryTheListDoesNotHaveIsNamedAsTheSettingsHoldIt) {
    for (const char* entry : {"99", "-3"}) {
        const auto result =
            RunCli({"search", "--settings", Settings("AmazonIndex=" + std::string(entry) + "\n"), "a", "b",
                    (dir / "out").string()},
                   dir);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "sleevit-cli: the search failed: There is no cover source at entry " +
                                  std::string(entry) + "\n");
    }
    EXPECT_TRUE(standIn.Requests().empty());
}

// A number given with another source, a source name that is not known and a store number past the
// last one are all refused as wrong usage.
TEST_F(CliOnlineSearch, AStoreNumberGoesWithTheStoreSourceOnly) {
    const std::string settings = Settings("");
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--source", "musicbrainz", "--store", "1"},
          {"--source", "amazon"},
          {"--store", "6"}}) {
        std::vector<std::string> args = {"search", "--settings", settings};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"a", "b", (dir / "out").string()});
        EXPECT_EQ(RunCli(args, dir).exitCode, 2) << options[1];
    }
    EXPECT_TRUE(standIn.Requests().empty());
}

}  // namespace
}  // namespace sleevit::test
