// check and repair over files the corpus's taggers wrote, each with one kind of finding crafted into
// it by mutagen: check lists exactly the crafted findings, repair mends what the profile can and
// changes no other frame (the metadata oracle says so), and a second repair writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "cli/CliRunner.h"
#include "embed/PlayerSafeFrames.h"
#include "id3v2/ID3v2Class.h"
#include "imaging/PlayerSafePicture.h"
#include "imaging/TestPictures.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Handed to RunCli as its program, so the runner that starts sleevit-cli also starts the Python
// scripts here.
constexpr const char* kPython = "/usr/bin/python3";

// The name is also the stem of the .mp3 file the script must write for the case. Where found and
// left differ, the test expects repair to write the file; where they are equal, the file must keep
// its bytes.
struct CraftedCase {
    const char* name;
    std::vector<std::string> found;  // what check lists
    std::vector<std::string> left;   // what check lists after repair: what the profile cannot mend
};

// Both lists are compared as whole vectors, so the order of the keys counts: tag-over-3mib must
// list picture-too-large first.
const std::vector<CraftedCase>& CraftedCases() {
    static const std::vector<CraftedCase> cases = {
        {"front-not-first", {"front-not-first"}, {}},
        {"several-front-covers", {"several-front-covers"}, {"several-front-covers"}},
        {"only-type-0", {"only-type-0"}, {}},
        {"no-front-cover", {"no-front-cover"}, {"no-front-cover"}},
        {"progressive-jpeg", {"progressive-jpeg"}, {}},
        {"png-picture", {"png-picture"}, {}},
        {"cmyk-jpeg", {"cmyk-jpeg"}, {}},
        {"picture-too-large", {"picture-too-large"}, {}},
        {"picture-too-small", {"picture-too-small"}, {"picture-too-small"}},
        {"unreadable-picture", {"unreadable-picture"}, {"unreadable-picture"}},
        {"utf16-description", {"utf16-description"}, {}},
        // The tag is too large because of a picture too large.
        {"tag-over-3mib", {"picture-too-large", "tag-over-3mib"}, {}},
        {"id3v2.4", {"id3v2.4"}, {}},
        {"no-id3v2", {"no-id3v2"}, {"no-id3v2"}},
    };
    return cases;
}

// Makes the pictures that craft_findings.py is given, so it has to run before the script. It
// returns void because ASSERT_GT needs that.
void WritePictures(const fs::path& folder) {
    fs::create_directories(folder);
    const auto jpeg = [](int side, JpegStyle style, int quality = 85) {
        return EncodeStyledJpeg(Pattern(side, side), style, quality);
    };
    WriteFileBytes(folder / "good.jpg", jpeg(500, JpegStyle::Baseline));
    WriteFileBytes(folder / "front.jpg", jpeg(800, JpegStyle::Baseline));
    WriteFileBytes(folder / "progressive.jpg", jpeg(600, JpegStyle::Progressive));
    WriteFileBytes(folder / "cmyk.jpg", jpeg(600, JpegStyle::AdobeCmyk));
    WriteFileBytes(folder / "large.jpg", jpeg(1500, JpegStyle::Baseline));
    WriteFileBytes(folder / "small.jpg", jpeg(120, JpegStyle::Baseline));
    WriteFileBytes(folder / "cover.png", EncodeStyledPng(Pattern(600, 600), PngStyle::Rgb));
    // Grain, full chroma and quality 100 keep the JPEG from shrinking. The 3,200,000 bytes
    // asserted below are more than 3 MiB (3 * 1024 * 1024 = 3,145,728), so a tag holding this
    // picture is over that size by the picture alone.
    const Bytes huge = EncodeStyledJpeg(GrainyPattern(1400, 1400, 90), JpegStyle::FullChroma, 100);
    ASSERT_GT(huge.size(), size_t{3'200'000});
    WriteFileBytes(folder / "huge.jpg", huge);
    // Starts with the GIF signature and has nothing but zeros after it, so there is no picture to
    // decode.
    WriteFileBytes(folder / "gif.gif", Concat({Text("GIF89a"), Zeros(60)}));
}

// Keyed by the path as the command printed it, which has to be the very string the test passed in.
// Output that is no JSON, or an entry without "file", throws and so fails the test.
std::map<std::string, json> ByFile(const std::string& output) {
    std::map<std::string, json> byFile;
    for (const json& entry : json::parse(output)) byFile[entry.at("file")] = entry;
    return byFile;
}

// Keeps order and duplicates, so comparing with an expected vector also catches a finding listed
// twice.
std::vector<std::string> Keys(const json& findings) {
    std::vector<std::string> keys;
    for (const json& finding : findings) keys.push_back(finding.at("key"));
    return keys;
}

struct PictureState {
    uint8_t Type;
    uint8_t Encoding;
    Bytes Data;
};

// The pictures of a file by description, as the tag library reads them.
std::map<std::u16string, PictureState> Pictures(const fs::path& file) {
    // The map drops the order of the frames, so a picture that only moved counts as unchanged. Two
    // pictures with the same description would fall together here, so the comparison relies on
    // distinct ones.
    std::map<std::u16string, PictureState> pictures;
    const TID3v2Class tag(file.u16string());
    for (const PictureFrame& picture : PictureFramesOf(tag.Frames))
        if (picture.Picture)
            pictures[picture.Picture->Description] = {picture.Picture->PictureType, picture.Picture->Encoding,
                                                      picture.Picture->Picture.Bytes()};
    return pictures;
}

// A picture may only change as the profile mends it: re-encoded when it failed the profile, type 0
// made type 3 when it is the only picture, a UTF-16 description written in ISO-8859-1.
void ExpectOnlyMendedChanges(const fs::path& before, const fs::path& after) {
    const auto old = Pictures(before), now = Pictures(after);
    // Equal counts, together with each old description being found in the new file below, mean
    // that no picture was dropped, added or renamed.
    ASSERT_EQ(old.size(), now.size());
    const PlayerSafeLimits limits;
    for (const auto& [description, was] : old) {
        ASSERT_TRUE(now.count(description));
        const PictureState& is = now.at(description);
        // Both directions fail the test: re-encoding a picture that already met the limits, and
        // re-encoding one that still misses them afterwards.
        if (was.Data != is.Data) {
            EXPECT_FALSE(IsPlayerSafe(InspectPicture(was.Data), limits));
            EXPECT_TRUE(IsPlayerSafe(InspectPicture(is.Data), limits));
        }
        EXPECT_TRUE(is.Type == was.Type || (old.size() == 1 && was.Type == 0 && is.Type == 3));
        EXPECT_TRUE(is.Encoding == was.Encoding || is.Encoding == 0);
    }
}

// The crafted files stay as the "before" state while repair works on copies. The runs come first,
// in the order check, repair, check, repair, and their output is kept by file; the loop at the end
// then judges case by case.
TEST(CheckRepairCorpus, CheckListsTheCraftedFindingsAndRepairMendsThemChangingNothingElse) {
    if (CorpusDir().empty()) GTEST_SKIP() << "the shared tag corpus (../shared/corpus) is missing";
    TempDir dir;
    // The probe also fails where the interpreter itself is missing, since the shell then exits
    // with a code other than 0.
    if (RunCli({"-c", "import mutagen"}, dir, "", kPython).exitCode != 0)
        GTEST_SKIP() << "python3-mutagen is missing";
    const fs::path pictures = dir / "pictures", crafted = dir / "crafted", repaired = dir / "repaired";
    WritePictures(pictures);
    fs::create_directories(crafted);
    fs::create_directories(repaired);
    const fs::path script = SourceDir() / "tests" / "cli" / "craft_findings.py";
    const CliResult craft = RunCli(
        {script.string(), CorpusDir().string(), pictures.string(), crafted.string()}, dir, "", kPython);
    ASSERT_EQ(craft.exitCode, 0) << craft.err;

    std::vector<std::string> craftedFiles, repairedFiles;
    for (const CraftedCase& c : CraftedCases()) {
        const std::string name = std::string(c.name) + ".mp3";
        fs::copy_file(crafted / name, repaired / name);
        craftedFiles.push_back((crafted / name).string());
        repairedFiles.push_back((repaired / name).string());
    }
    // Takes args by value so that it can append the files. One process handles the whole list, so
    // its exit code speaks for all the cases together.
    const auto run = [&](std::vector<std::string> args, const std::vector<std::string>& files) {
        args.insert(args.end(), files.begin(), files.end());
        return RunCli(args, dir);
    };

    const CliResult checked = run({"check", "--json"}, craftedFiles);
    EXPECT_EQ(checked.exitCode, 1) << checked.err;
    const auto found = ByFile(checked.out);
    const CliResult firstRepair = run({"repair", "--json"}, repairedFiles);
    ASSERT_EQ(firstRepair.exitCode, 0) << firstRepair.err;
    const auto repairs = ByFile(firstRepair.out);
    // This snapshot has to be taken before the second repair runs. Taken later, the comparison in
    // the loop would hold a file against itself and could not show a write.
    const auto afterBytes = [&] {
        std::map<std::string, Bytes> bytes;
        for (const std::string& file : repairedFiles) bytes[file] = ReadFileBytes(file);
        return bytes;
    }();
    // The exit code is not looked at, as cases such as no-front-cover keep their finding after the
    // repair.
    const auto left = ByFile(run({"check", "--json"}, repairedFiles).out);
    const CliResult secondRepair = run({"repair", "--json"}, repairedFiles);
    ASSERT_EQ(secondRepair.exitCode, 0) << secondRepair.err;
    const auto second = ByFile(secondRepair.out);

    const fs::path oracle = CorpusDir().parent_path() / "tools" / "id3oracle.py";
    for (size_t i = 0; i < CraftedCases().size(); ++i) {
        const CraftedCase& c = CraftedCases()[i];
        SCOPED_TRACE(c.name);
        const std::string& before = craftedFiles[i];
        const std::string& after = repairedFiles[i];
        EXPECT_EQ(Keys(found.at(before).at("findings")), c.found) << found.at(before).dump();
        EXPECT_EQ(Keys(repairs.at(after).at("left")), c.left) << repairs.at(after).dump();
        EXPECT_EQ(Keys(left.at(after).at("findings")), c.left) << left.at(after).dump();
        // For tag-over-3mib two findings become none, so a write is expected; for
        // several-front-covers the lists are equal, so none is.
        const bool mended = c.found != c.left;
        EXPECT_EQ(repairs.at(after).at("written"), mended);
        EXPECT_EQ(second.at(after).at("written"), false);
        EXPECT_EQ(Keys(second.at(after).at("changes")), std::vector<std::string>{});
        EXPECT_EQ(ReadFileBytes(after), afterBytes.at(after)) << "the second repair wrote";
        if (!mended) {
            EXPECT_EQ(ReadFileBytes(after), ReadFileBytes(before))
                << "a file with nothing to mend was written";
            continue;
        }
        // The oracle leaves the pictures out, since repair may change those, and
        // ExpectOnlyMendedChanges judges them instead. Both halves are needed to show that nothing
        // else changed.
        const CliResult diff =
            RunCli({oracle.string(), "diff", before, after, "--ignore-apic", "--strict"}, dir, "", kPython);
        EXPECT_EQ(diff.exitCode, 0) << diff.out << diff.err;
        ExpectOnlyMendedChanges(before, after);
    }
}

}  // namespace
}  // namespace sleevit::test
