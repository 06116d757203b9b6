// Player-safe frames, the check of a file's tag, its repair and the replace rules, on tags built
// byte by byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "embed/ReplaceRules.h"
#include "embed/TagImager.h"
#include "embed/TagRepair.h"
#include "imaging/TestPictures.h"
#include "readers/TagBytes.h"

namespace sleevit {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Small pictures of each kind; 400 pixels a side is within every limit and above the smallest cover.
const Bytes& Good() {
    // Encoded on first use and kept for the whole run, so the returned reference stays valid.
    static const Bytes picture = EncodeStyledJpeg(Pattern(400, 400), JpegStyle::Baseline, 80);
    return picture;
}
Bytes Jpeg(int width, int height, JpegStyle style) {
    return EncodeStyledJpeg(Pattern(width, height), style, 80);
}

// An APIC frame of ID3v2.3 (FrameV4: of ID3v2.4) with an empty description unless one is given;
// the description's bytes include its terminator.
Bytes Apic(uint8_t type, const Bytes& picture, uint8_t encoding = 0, const Bytes& description = {0},
           Bytes (*frame)(const std::string&, const Bytes&, uint8_t) = FrameV3) {
    // The zero before the type ends the MIME string. That string says image/jpeg even where a case
    // passes PNG or GIF bytes, so the findings for those have to come from the picture itself.
    return frame("APIC", Concat({{encoding}, Text("image/jpeg"), {0, type}, description, picture}), 0);
}
// UTF-16 text ends with two zero bytes; a single one would shift the place where the picture
// starts.
const Bytes kEmptyUtf16 = {0, 0};

// Built anew on each call and compared with file contents later, so NoiseBytes has to return the
// same bytes every time.
Bytes Audio() { return Concat({{0xFF, 0xFB, 0x90, 0x64}, NoiseBytes(2000)}); }
// The 64 zero bytes lie inside the tag, after the last frame, as padding.
Bytes Mp3(uint8_t version, const Bytes& frames) {
    return Concat({Tag(version, 0, Concat({frames, Zeros(64)})), Audio()});
}
Bytes Title() { return FrameV3("TIT2", Latin1Body("Song")); }

// Keeps the order of the findings, so comparing keys also pins the order in which they are
// reported.
std::vector<std::string> Keys(const std::vector<Finding>& findings) {
    std::vector<std::string> keys;
    for (const Finding& finding : findings) keys.emplace_back(finding.Key());
    return keys;
}

// The ids and picture types of the frames the container reads from the file, in order.
std::vector<std::string> FrameList(const fs::path& file) {
    const TID3v2Class tag(file.u16string());
    std::vector<std::string> list;
    for (const auto& frame : tag.Frames) {
        std::string entry = frame->FrameIDString();
        // Only a frame parsed as a picture gets its type appended, such as "APIC:3"; the others
        // show the bare id.
        if (const auto* picture = dynamic_cast<const TAPICTag*>(frame.get()))
            entry += ":" + std::to_string(picture->PictureType);
        list.push_back(entry);
    }
    return list;
}

class PlayerSafe : public testing::Test {
protected:
    TempDir dir;
    // Initialised from dir, so it has to stay declared after it.
    const fs::path mp3 = dir / "song.mp3";
    const PlayerSafeLimits limits;
};

TEST_F(PlayerSafe, CheckFindsWhatKeepsPlayersFromShowingTheCover) {
    const Bytes cover = Apic(3, Good());
    // Each row gives the complete list of keys, so a stray extra finding fails it too. A lone type
    // 0 picture, for instance, is not also reported as a missing front cover, and the 32 x 32 icon
    // passes although it is a PNG and smaller than the 100 pixels refused elsewhere. For the tag
    // size, 3 MiB is 3,145,728 bytes, which the 3,200,000 zeros exceed on their own.
    const struct {
        const char* what;
        Bytes file;
        std::vector<std::string> keys;
    } cases[] = {
        {"a good front cover", Mp3(3, Concat({Title(), cover})), {}},
        {"no tag", Audio(), {"no-id3v2"}},
        {"no picture", Mp3(3, Title()), {"no-front-cover"}},
        {"only a back cover", Mp3(3, Apic(4, Good())), {"no-front-cover"}},
        {"one picture of type 0", Mp3(3, Apic(0, Good())), {"only-type-0"}},
        {"a back cover first", Mp3(3, Concat({Apic(4, Good()), cover})), {"front-not-first"}},
        {"two front covers",
         Mp3(3, Concat({cover, Apic(3, Good(), 0, Concat({Text("2"), {0}}))})),
         {"several-front-covers"}},
        {"progressive", Mp3(3, Apic(3, Jpeg(400, 400, JpegStyle::Progressive))), {"progressive-jpeg"}},
        {"PNG", Mp3(3, Apic(3, EncodeStyledPng(Pattern(400, 400), PngStyle::Rgb))), {"png-picture"}},
        {"CMYK", Mp3(3, Apic(3, Jpeg(400, 400, JpegStyle::AdobeCmyk))), {"cmyk-jpeg"}},
        {"1200 pixels wide", Mp3(3, Apic(3, Jpeg(1200, 300, JpegStyle::Baseline))), {"picture-too-large"}},
        {"100 pixels", Mp3(3, Apic(3, Jpeg(100, 100, JpegStyle::Baseline))), {"picture-too-small"}},
        {"a GIF", Mp3(3, Apic(3, Concat({Text("GIF89a"), Zeros(40)}))), {"unreadable-picture"}},
        {"an empty UTF-16 description", Mp3(3, Apic(3, Good(), 1, kEmptyUtf16)), {"utf16-description"}},
        {"ID3v2.4, description in UTF-8", Mp3(4, Apic(3, Good(), 3, {0}, FrameV4)), {"id3v2.4"}},
        {"a 32 x 32 PNG file icon",
         Mp3(3, Concat({cover, Apic(1, EncodeStyledPng(Pattern(32, 32), PngStyle::Rgb))})),
         {}},
        {"a tag over 3 MiB",
         Mp3(3, Concat({cover, FrameV3("PRIV", Concat({Text("big"), {0}, Zeros(3'200'000)}))})),
         {"tag-over-3mib"}},
        {"several at once",
         Mp3(3, Concat({Apic(4, Jpeg(400, 400, JpegStyle::Progressive)), Apic(3, Good(), 1, kEmptyUtf16)})),
         {"front-not-first", "progressive-jpeg", "utf16-description"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(mp3, c.file);
        EXPECT_EQ(Keys(CheckFile(mp3.string(), limits)), c.keys);
        // The check only reads: the file must be byte for byte what was written.
        EXPECT_EQ(ReadFileBytes(mp3), c.file);
    }
}

TEST_F(PlayerSafe, FindingsSayWhichPictureAndWhy) {
    WriteFileBytes(mp3, Mp3(3, Concat({Apic(4, Good()), Apic(3, Jpeg(1200, 300, JpegStyle::Baseline))})));
    // The first two limits come back in the second finding's text, as pixels a side and bytes.
    const std::vector<Finding> findings = CheckFile(mp3.string(), {1000, 500'000, 70});
    ASSERT_EQ(findings.size(), 2u);
    // Pictures are counted from 1 in tag order, so the back cover is picture 1 here.
    EXPECT_EQ(findings[0].Detail, "picture 1, Cover (back) comes before the front cover, picture 2");
    // rfind with position 0 tests for a prefix. The byte count that follows depends on the
    // encoder, so it is left out of the comparison.
    EXPECT_EQ(findings[1].Detail.rfind("picture 2, Cover (front) is 1200 x 300 pixels and ", 0), 0u)
        << findings[1].Detail;
    EXPECT_NE(findings[1].Detail.find("(at most 1000 pixels a side and 500000 bytes)"), std::string::npos);
}

TEST_F(PlayerSafe, RepairMendsWhatTheProfileCanAndKeepsEveryOtherFrame) {
    const Bytes album = FrameV3("TALB", Latin1Body("Album"));
    // Two faults in one picture, progressive and too large, plus a description that must survive
    // the re-encoding.
    const Bytes back = Apic(4, Jpeg(1200, 1200, JpegStyle::Progressive), 0, Concat({Text("back"), {0}}));
    const Bytes front = Apic(3, Good(), 1, kEmptyUtf16);
    const Bytes small = Apic(6, Jpeg(100, 100, JpegStyle::Baseline), 0, Concat({Text("media"), {0}}));
    const Bytes original = Mp3(3, Concat({Title(), back, album, front, small}));
    WriteFileBytes(mp3, original);

    // With true as the last argument the repair reports what it would change but leaves the file
    // alone; the real run below must then report the same keys.
    const RepairReport dry = RepairFile(mp3.string(), limits, true);
    EXPECT_FALSE(dry.Written);
    EXPECT_EQ(ReadFileBytes(mp3), original);
    const RepairReport report = RepairFile(mp3.string(), limits, false);
    EXPECT_TRUE(report.Written);
    EXPECT_EQ(Keys(report.Changes), Keys(dry.Changes));
    const std::vector<std::string> changed = {"front-not-first", "progressive-jpeg", "picture-too-large",
                                              "utf16-description"};
    EXPECT_EQ(Keys(report.Changes), changed);
    // A picture that is too small is not mended. It is listed under Left, and a new check of the
    // repaired file still finds it.
    EXPECT_EQ(Keys(report.Left), std::vector<std::string>{"picture-too-small"});
    EXPECT_EQ(Keys(CheckFile(mp3.string(), limits)), std::vector<std::string>{"picture-too-small"});

    // The front cover moved to where the first picture was; every other frame kept its place.
    const std::vector<std::string> order = {"TIT2", "APIC:3", "TALB", "APIC:4", "APIC:6"};
    // Before the repair the list was TIT2, APIC:4, TALB, APIC:3, APIC:6. The front and back covers
    // have traded indexes 1 and 3, while TALB stays at index 2 between them.
    EXPECT_EQ(FrameList(mp3), order);
    const Bytes result = ReadFileBytes(mp3);
    // Looks for a whole frame, header included, so a hit proves that the frame was written with
    // exactly these bytes.
    const auto holds = [&](const Bytes& frame) {
        return std::search(result.begin(), result.end(), frame.begin(), frame.end()) != result.end();
    };
    EXPECT_TRUE(holds(Title()));
    EXPECT_TRUE(holds(album));
    EXPECT_TRUE(holds(small));
    EXPECT_TRUE(holds(Apic(3, Good())));  // the same picture, its empty description in ISO-8859-1
    EXPECT_FALSE(holds(back));
    const TID3v2Class tag(mp3.u16string());
    // Index 3 is the back cover's place in the order checked above. The pointer belongs to tag and
    // is valid only as long as tag lives.
    const auto* mended = dynamic_cast<const TAPICTag*>(tag.Frames[3].get());
    ASSERT_NE(mended, nullptr);
    EXPECT_EQ(mended->Description, u"back");
    EXPECT_EQ(mended->MIMEType, "image/jpeg");
    EXPECT_TRUE(IsPlayerSafe(InspectPicture(mended->Picture.Bytes()), limits));
    // Counted from the end of the file, because the repair may change the length of the tag in
    // front of the audio.
    EXPECT_EQ(Bytes(result.end() - static_cast<long>(Audio().size()), result.end()), Audio());

    // Mended once, nothing is left to write.
    struct stat before {};
    stat(mp3.c_str(), &before);
    const RepairReport again = RepairFile(mp3.string(), limits, false);
    EXPECT_FALSE(again.Written);
    EXPECT_TRUE(again.Changes.empty());
    struct stat after {};
    stat(mp3.c_str(), &after);
    // A new inode would reveal a file replaced by a rewritten copy, a new modification time one
    // rewritten in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST_F(PlayerSafe, RepairMakesALoneType0TheFrontCoverAndWritesVersion4AsVersion3) {
    WriteFileBytes(mp3,
                   Mp3(4, Concat({FrameV4("TIT2", Latin1Body("Song")), Apic(0, Good(), 3, {0}, FrameV4)})));
    const RepairReport report = RepairFile(mp3.string(), limits, false);
    EXPECT_TRUE(report.Written);
    // ID3v2.3 has no UTF-8 encoding, so the description must be converted when the tag is written
    // as version 3. The repair reports this as utf16-description, although CheckFile lists only
    // id3v2.4 for such a frame in the table above.
    EXPECT_EQ(Keys(report.Changes),
              (std::vector<std::string>{"only-type-0", "utf16-description", "id3v2.4"}));
    EXPECT_TRUE(report.Left.empty());
    EXPECT_TRUE(CheckFile(mp3.string(), limits).empty());
    EXPECT_EQ(FrameList(mp3), (std::vector<std::string>{"TIT2", "APIC:3"}));
}

// Three ways to have nothing to write: a file without faults, one whose only fault cannot be
// mended, and one without a tag, which does not get one.
TEST_F(PlayerSafe, RepairWritesNothingWhenNothingCanBeMended) {
    for (const Bytes& file :
         {Mp3(3, Apic(3, Good())), Mp3(3, Apic(3, Jpeg(100, 100, JpegStyle::Baseline))), Audio()}) {
        WriteFileBytes(mp3, file);
        struct stat before {};
        stat(mp3.c_str(), &before);
        const RepairReport report = RepairFile(mp3.string(), limits, false);
        EXPECT_FALSE(report.Written);
        EXPECT_TRUE(report.Changes.empty());
        struct stat after {};
        stat(mp3.c_str(), &after);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(ReadFileBytes(mp3), file);
    }
}

TEST_F(PlayerSafe, APlayerSafeFrontCoverGoesFirstWithADescriptionInIso88591) {
    const Bytes album = FrameV3("TALB", Latin1Body("Album"));
    WriteFileBytes(
        mp3, Mp3(3, Concat({Title(), Apic(4, Good()), Apic(0, Good(), 0, Concat({Text("x"), {0}})), album})));
    Ttagimager imager;
    imager.OpenFile(mp3.string());
    // The new frame goes in at index 1, where the first picture was, and pushes the back cover,
    // the type 0 picture and TALB one place down. Pictures of other types are kept.
    imager.AddPicture({"image/jpeg", Good()}, 3, FrameStyle::PlayerSafe);
    imager.CloseFile();
    EXPECT_EQ(FrameList(mp3), (std::vector<std::string>{"TIT2", "APIC:3", "APIC:4", "APIC:0", "TALB"}));
    const Bytes result = ReadFileBytes(mp3);
    // Encoding 0 and a description of just its terminator, the same bytes that Apic builds by
    // default.
    const Bytes frame = Apic(3, Good());
    EXPECT_TRUE(std::search(result.begin(), result.end(), frame.begin(), frame.end()) != result.end());

    // Any other type goes in as usual, and the front cover is put first.
    WriteFileBytes(mp3, Mp3(3, Concat({Apic(0, Good()), Apic(3, Good()), Apic(4, Good())})));
    imager.OpenFile(mp3.string());
    // The file already has a back cover, and the list below still holds three pictures: the new
    // one does not add a second of type 4. The front cover moves from index 1 to index 0.
    imager.AddPicture({"image/jpeg", Good()}, 4, FrameStyle::PlayerSafe);
    imager.CloseFile();
    EXPECT_EQ(FrameList(mp3), (std::vector<std::string>{"APIC:3", "APIC:0", "APIC:4"}));
}

TEST_F(PlayerSafe, ReplaceRulesKeepTheCoverAFileHas) {
    // The sizes lie on either side of the 400 pixels of Good(), and the GIF stands for a picture
    // whose size cannot be told.
    const EmbeddablePicture larger{"image/jpeg", Jpeg(500, 500, JpegStyle::Baseline)};
    const EmbeddablePicture smaller{"image/jpeg", Jpeg(300, 300, JpegStyle::Baseline)};
    const EmbeddablePicture gif{"image/gif", Concat({Text("GIF89a"), Zeros(40)})};
    const struct {
        const char* what;
        Bytes file;
        ReplaceRule rule;
        int type;
        // A reference to one of the three pictures above, which therefore have to outlive the
        // table.
        const EmbeddablePicture& picture;
        bool skipped;
    } cases[] = {
        {"any rule: replaced", Mp3(3, Apic(3, Good())), ReplaceRule::Always, 3, smaller, false},
        {"if missing: has a front cover", Mp3(3, Apic(3, Good())), ReplaceRule::IfMissing, 3, larger, true},
        {"if missing: has a back cover only", Mp3(3, Apic(4, Good())), ReplaceRule::IfMissing, 3, larger,
         false},
        {"if missing: a back cover wanted", Mp3(3, Apic(3, Good())), ReplaceRule::IfMissing, 4, larger,
         false},
        {"never smaller: 400 over 300", Mp3(3, Apic(3, Good())), ReplaceRule::NeverSmaller, 3, smaller, true},
        {"never smaller: 400 under 500", Mp3(3, Apic(3, Good())), ReplaceRule::NeverSmaller, 3, larger,
         false},
        {"never smaller: a new picture of unknown size", Mp3(3, Apic(3, Good())), ReplaceRule::NeverSmaller,
         3, gif, true},
        {"never smaller: an old picture of unknown size", Mp3(3, Apic(3, gif.Bytes)),
         ReplaceRule::NeverSmaller, 3, smaller, false},
        {"never smaller: no cover", Mp3(3, Title()), ReplaceRule::NeverSmaller, 3, smaller, false},
    };
    // IfMissing looks at the wanted type only, so a front cover does not block a back cover. Under
    // NeverSmaller an unknown size counts against the new picture but does not protect the old
    // one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(mp3, c.file);
        const TID3v2Class tag(mp3.u16string());
        // Only whether a reason is given is compared, not its wording.
        EXPECT_EQ(SkipReason(tag, c.rule, c.type, c.picture).has_value(), c.skipped);
    }
}

}  // namespace
}  // namespace sleevit
