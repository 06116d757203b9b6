// embed --player-safe and the replace rules, check and repair, as a user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "cli/CliRunner.h"
#include "embed/PlayerSafeFrames.h"
#include "id3v2/ID3v2Class.h"
#include "imaging/PlayerSafePicture.h"
#include "imaging/TestPictures.h"
#include "readers/TagBytes.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

Bytes Apic(uint8_t type, const Bytes& picture) {
    return FrameV3("APIC", Concat({{0}, Text("image/jpeg"), {0, type, 0}, picture}));
}

Bytes Mp3(const Bytes& frames) {
    return Concat(
        {Tag(3, 0, Concat({FrameV3("TIT2", Latin1Body("Song")), frames, Zeros(100)})), NoiseBytes(3000)});
}

struct Embedded {
    uint8_t Type;
    uint8_t Encoding;
    Bytes Data;
};

std::vector<Embedded> PicturesIn(const fs::path& file) {
    const TID3v2Class tag(file.u16string());
    std::vector<Embedded> pictures;
    for (const PictureFrame& picture : PictureFramesOf(tag.Frames))
        pictures.push_back(
            {picture.Picture->PictureType, picture.Picture->Encoding, picture.Picture->Picture.Bytes()});
    return pictures;
}

class PlayerSafeCli : public testing::Test {
protected:
    void SetUp() override {
        WriteFileBytes(png, EncodeStyledPng(Pattern(1200, 900), PngStyle::Rgb));
        WriteFileBytes(good, EncodeStyledJpeg(Pattern(400, 400), JpegStyle::Baseline, 80));
        WriteFileBytes(a, Mp3({}));
    }
    CliResult Cli(const std::vector<std::string>& args) const { return RunCli(args, dir); }

    TempDir dir;
    const fs::path png = dir / "cover.png";
    const fs::path good = dir / "good.jpg";
    const fs::path a = dir / "a.mp3";
};

TEST_F(PlayerSafeCli, EmbedMakesThePicturePlayerSafeWhenAskedOrWhenTheSettingsSay) {
    const CliResult embedded = Cli({"embed", "--player-safe", "--max-edge", "800", png.string(), a.string()});
    ASSERT_EQ(embedded.exitCode, 0) << embedded.err;
    auto pictures = PicturesIn(a);
    ASSERT_EQ(pictures.size(), 1u);
    const PictureFacts facts = InspectPicture(pictures[0].Data);
    EXPECT_TRUE(IsPlayerSafe(facts, {}));
    EXPECT_EQ(facts.Width, 800);
    EXPECT_EQ(facts.Height, 600);
    EXPECT_EQ(pictures[0].Type, 3);
    EXPECT_EQ(pictures[0].Encoding, 0);

    const fs::path settings = dir / "cli.ini";
    WriteFileBytes(settings, Text("[Imageoptions]\nPlayerSafe=1\nMaxEdge=600\n"));
    ASSERT_EQ(Cli({"embed", "--settings", settings.string(), png.string(), a.string()}).exitCode, 0);
    EXPECT_EQ(InspectPicture(PicturesIn(a)[0].Data).Width, 600);
    // Off for one run: the PNG goes in as it is.
    ASSERT_EQ(Cli({"embed", "--settings", settings.string(), "--no-player-safe", png.string(), a.string()})
                  .exitCode,
              0);
    pictures = PicturesIn(a);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].Data, ReadFileBytes(png));
    EXPECT_EQ(pictures[0].Encoding, 1);
}

TEST_F(PlayerSafeCli, WrongCombinationsAreUsageErrors) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"embed", "--player-safe", "--no-player-safe", png.string(), a.string()},
             {"embed", "--if-missing", "--never-smaller", png.string(), a.string()},
             {"embed", "--player-safe", "--max-edge", "0", png.string(), a.string()},
             {"check", "--max-bytes", "-5", a.string()},
             {"check"},
             {"repair", "--quality", "101", a.string()},
         }) {
        const CliResult result = Cli(args);
        EXPECT_EQ(result.exitCode, 2) << args[1] << result.err;
    }
    EXPECT_EQ(ReadFileBytes(a), Mp3({}));
}

TEST_F(PlayerSafeCli, FilesTheReplaceRuleKeepsAreReportedAsSkipped) {
    const Bytes withCover = Mp3(Apic(3, ReadFileBytes(good)));
    WriteFileBytes(a, withCover);
    const fs::path b = dir / "b.mp3";
    WriteFileBytes(b, Mp3({}));
    const CliResult result = Cli({"embed", "--if-missing", png.string(), a.string(), b.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, a.string() + ": skipped: it has a picture of type 3 already\n");
    EXPECT_EQ(ReadFileBytes(a), withCover);
    EXPECT_EQ(PicturesIn(b).size(), 1u);

    // 400 x 400 is larger than 120 x 120, smaller than the 1200 x 900 PNG.
    const fs::path small = dir / "small.jpg";
    WriteFileBytes(small, EncodeStyledJpeg(Pattern(120, 120), JpegStyle::Baseline, 80));
    EXPECT_EQ(Cli({"embed", "--never-smaller", small.string(), a.string()}).out,
              a.string() + ": skipped: its picture of type 3 has more pixels (400 x 400) than the new one\n");
    EXPECT_EQ(ReadFileBytes(a), withCover);
    EXPECT_EQ(Cli({"embed", "--never-smaller", png.string(), a.string()}).out, "");
    EXPECT_EQ(PicturesIn(a)[0].Data, ReadFileBytes(png));
}

TEST_F(PlayerSafeCli, APlayerSafeTagOverThreeMiBIsSavedWithAWarning) {
    WriteFileBytes(a, Mp3(FrameV3("PRIV", Concat({Text("big"), {0}, Zeros(3'200'000)}))));
    const CliResult result = Cli({"embed", "--player-safe", good.string(), a.string()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err.rfind("sleevit-cli: " + a.string() + ": warning: the tag takes ", 0), 0u)
        << result.err;
    EXPECT_NE(result.err.find("more than 3 MiB"), std::string::npos);
    EXPECT_EQ(PicturesIn(a)[0].Data, ReadFileBytes(good));
}

TEST_F(PlayerSafeCli, CheckListsFindingsAndItsExitStatusSaysWhetherItFoundAny) {
    const fs::path b = dir / "b.mp3";
    WriteFileBytes(b, Mp3(Apic(3, EncodeStyledJpeg(Pattern(400, 300), JpegStyle::Progressive, 80))));
    const fs::path clean = dir / "clean.mp3";
    WriteFileBytes(clean, Mp3(Apic(3, ReadFileBytes(good))));

    const CliResult text = Cli({"check", clean.string(), b.string()});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_EQ(text.out, b.string() + ": progressive-jpeg: picture 1, Cover (front) is a progressive JPEG\n");
    EXPECT_EQ(Cli({"check", clean.string()}).exitCode, 0);
    EXPECT_EQ(Cli({"check", clean.string()}).out, "");

    const CliResult listed =
        Cli({"check", "--json", clean.string(), a.string(), (dir / "missing.mp3").string()});
    EXPECT_EQ(listed.exitCode, 1);
    const json all = json::parse(listed.out);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], (json{{"file", clean.string()}, {"findings", json::array()}}));
    EXPECT_EQ(all[1],
              (json{{"file", a.string()},
                    {"findings", {{{"key", "no-front-cover"}, {"detail", "its tag holds no picture"}}}}}));
    EXPECT_EQ(all[2].at("file"), (dir / "missing.mp3").string());
    EXPECT_TRUE(all[2].contains("error"));
    EXPECT_NE(listed.err.find("missing.mp3"), std::string::npos);
}

TEST_F(PlayerSafeCli, RepairSaysWhatItMendsAndADryRunWritesNothing) {
    const Bytes progressive = Mp3(Apic(3, EncodeStyledJpeg(Pattern(400, 300), JpegStyle::Progressive, 80)));
    WriteFileBytes(a, progressive);

    const CliResult dry = Cli({"repair", "--dry-run", a.string()});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    const std::string change =
        a.string() +
        ": progressive-jpeg: picture 1, Cover (front) re-encoded as a baseline JPEG of 400 x 300 pixels and ";
    EXPECT_EQ(dry.out.rfind(change, 0), 0u) << dry.out;
    EXPECT_EQ(dry.out.substr(dry.out.size() - 7), " bytes\n") << dry.out;
    EXPECT_EQ(std::count(dry.out.begin(), dry.out.end(), '\n'), 1);
    EXPECT_EQ(ReadFileBytes(a), progressive);

    const CliResult repaired = Cli({"repair", "--json", a.string()});
    EXPECT_EQ(repaired.exitCode, 0) << repaired.err;
    const json report = json::parse(repaired.out).at(0);
    EXPECT_EQ(report.at("written"), true);
    EXPECT_EQ(report.at("changes").at(0).at("key"), "progressive-jpeg");
    EXPECT_EQ(report.at("left"), json::array());
    EXPECT_TRUE(InspectPicture(PicturesIn(a)[0].Data).Baseline);
    EXPECT_EQ(Cli({"check", a.string()}).exitCode, 0);
}

}  // namespace
}  // namespace sleevit::test
