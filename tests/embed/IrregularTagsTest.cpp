// Tags as real taggers write them, off the standard's letter: every frame must survive adding a
// cover and removing all pictures, byte for byte (pictures aside), and the quick reader must
// still find artist and album. Where a frame cannot be kept the save is refused and the file
// keeps its bytes. mutagen (through the oracle) reads every result as a second reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "embed/Programs.h"
#include "embed/TagImager.h"
#include "embed/TestPicture.h"
#include "platform/Exceptions.h"
#include "readers/ID3v2.h"
#include "readers/TagBytes.h"

namespace sleevit {
namespace {

using namespace test;
using namespace std::string_literals;
namespace fs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";

// A frame as the tests build it, by its v2.3 id.
struct TestFrame {
    std::string Id;
    Bytes Body;
    bool Picture = false;
};

Bytes V23Bytes(const TestFrame& frame) { return FrameV3(frame.Id, frame.Body); }

const Bytes kPictureData = Concat({{0xFF, 0xD8, 0xFF, 0xE0}, NoiseBytes(200, 3)});
const TestFrame kTitle{"TIT2", Latin1Body("Title")};
const TestFrame kArtist{"TPE1", TextBody(1, Concat({{0xFF, 0xFE}, Utf16(u"Artist", false)}))};
const TestFrame kAlbum{"TALB", Latin1Body("Album")};
// Longer than 127 bytes, where syncsafe and plain sizes part.
const TestFrame kComment{"COMM", Concat({{0}, Text("eng"), {0}, Text(std::string(300, 'c'))})};
const TestFrame kPicture{"APIC", Concat({{0}, Text("image/jpeg"), {0, 3, 0}, kPictureData}), true};

// The frames every tag holds, artist and album first so that a refused tag's quick read finds
// them in front of any damage.
std::vector<TestFrame> BaseFrames() { return {kArtist, kAlbum, kTitle, kComment, kPicture}; }

std::vector<TestFrame> With(std::vector<TestFrame> frames, size_t position, const TestFrame& frame) {
    frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(position), frame);
    return frames;
}

Bytes Joined(const std::vector<TestFrame>& frames, const std::function<Bytes(const TestFrame&)>& layout) {
    Bytes bytes;
    for (const auto& frame : frames) {
        const Bytes one = layout(frame);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

std::vector<Bytes> KeptFrames(const std::vector<TestFrame>& frames) {
    std::vector<Bytes> kept;
    for (const auto& frame : frames)
        if (!frame.Picture) kept.push_back(V23Bytes(frame));
    return kept;
}

struct IrregularCase {
    std::string Name;
    Bytes Tag;
    std::vector<Bytes> Kept;  // what the written tag holds, in order, pictures aside
    std::string Refusal;      // part of the message when the save must be refused
    // The tag the oracle compares the results with when mutagen misreads `Tag` itself.
    Bytes OracleReference;
};

IrregularCase Keeps(std::string name, Bytes tag, std::vector<Bytes> kept) {
    return {std::move(name), std::move(tag), std::move(kept), {}, {}};
}

IrregularCase Refuses(std::string name, Bytes tag, std::string reason) {
    return {std::move(name), std::move(tag), {}, std::move(reason), {}};
}

// What UTF-16 text fragments look like once a tagger overwrote part of a tag: no frame header.
Bytes DamagedStretch(size_t size) {
    Bytes bytes;
    while (bytes.size() < size) bytes = Concat({bytes, Utf16(u"ive at the hall, ", false)});
    bytes.resize(size);
    return bytes;
}

const char* const kPositions[] = {"first", "in the middle", "last"};
size_t PositionIn(size_t count, size_t which) { return which == 0 ? 0 : which == 1 ? count / 2 : count; }

std::vector<IrregularCase> IrregularCases() {
    std::vector<IrregularCase> cases;
    const Bytes padding = Zeros(64);
    // 1. Ids outside the standard's alphabet, with sound headers.
    const TestFrame irregular[] = {
        {"Date", Latin1Body("2004")},
        {"TxXx", Concat({{0}, Text("desc"), {0}, Text("value")})},
        {"TXX ", Latin1Body("blank")},
        {"a~!.", NoiseBytes(40, 9)},
    };
    for (const auto& frame : irregular)
        for (size_t which = 0; which < 3; ++which) {
            const auto frames = With(BaseFrames(), PositionIn(BaseFrames().size(), which), frame);
            cases.push_back(Keeps("id \"" + frame.Id + "\" " + kPositions[which],
                                  Tag(3, 0, Concat({Joined(frames, V23Bytes), padding})),
                                  KeptFrames(frames)));
        }
    for (size_t which = 0; which < 3; ++which) {
        const auto frames = With(BaseFrames(), PositionIn(BaseFrames().size(), which),
                                 TestFrame{"TIT1", Latin1Body("Group")});
        const auto stored = [](const TestFrame& f) {
            return f.Id == "TIT1" ? FrameV3("TT1\0"s, f.Body) : V23Bytes(f);
        };
        cases.push_back(Keeps("a v2.2 id padded with a zero byte "s + kPositions[which],
                              Tag(3, 0, Concat({Joined(frames, stored), padding})), KeptFrames(frames)));
    }
    {
        const auto stored = [](const TestFrame& f) {
            return f.Id == "TPE1" ? FrameV3("TP1\0"s, f.Body) : V23Bytes(f);
        };
        cases.push_back(Keeps("the artist under a padded v2.2 id",
                              Tag(3, 0, Concat({Joined(BaseFrames(), stored), padding})),
                              KeptFrames(BaseFrames())));
    }
    {
        const auto frames = With(BaseFrames(), 1, TestFrame{"Date", NoiseBytes(200, 4)});
        const auto syncsafe = [](const TestFrame& f) { return FrameV4(f.Id, f.Body); };
        cases.push_back(Keeps("an irregular id in a v2.4 tag",
                              Tag(4, 0, Concat({Joined(frames, syncsafe), padding})), KeptFrames(frames)));
    }
    // 2. Three-letter v2.2 frames under a v2.3 or v2.4 header.
    const std::pair<std::string, std::string> v22Ids[] = {
        {"TIT2", "TT2"}, {"TPE1", "TP1"}, {"TALB", "TAL"}, {"COMM", "COM"}};
    const auto v22 = [&](const TestFrame& f) {
        if (f.Picture) return FrameV2("PIC", Concat({{0}, Text("JPG"), {3, 0}, kPictureData}));
        for (const auto& [v23, v22Id] : v22Ids)
            if (f.Id == v23) return FrameV2(v22Id, f.Body);
        return Bytes{};
    };
    for (const uint8_t major : {3, 4})
        for (size_t which = 0; which < 3; ++which) {
            auto frames = BaseFrames();
            std::rotate(frames.begin(),
                        frames.begin() + static_cast<std::ptrdiff_t>(PositionIn(frames.size() - 1, which)),
                        frames.end());
            const char* const picture[] = {"last", "in the middle", "first"};
            cases.push_back(Keeps(
                "v2.2 frames under a v2." + std::to_string(major) + " header, the picture " + picture[which],
                Tag(major, 0, Concat({Joined(frames, v22), which == 2 ? Bytes{} : padding})),
                KeptFrames(frames)));
            // mutagen reads these frames as one garbled v2.3 frame; what they mean is plain v2.3.
            cases.back().OracleReference = Tag(3, 0, Joined(frames, V23Bytes));
        }
    // 3. v2.4 frame sizes written as plain numbers; the long comment moves about.
    for (size_t which = 0; which < 3; ++which) {
        auto frames = BaseFrames();
        frames.erase(frames.begin() + 3);
        frames = With(frames, PositionIn(frames.size(), which), kComment);
        cases.push_back(Keeps("v2.4 plain sizes, the long frame "s + kPositions[which],
                              Tag(4, 0, Concat({Joined(frames, V23Bytes), padding})), KeptFrames(frames)));
    }
    // 4. Garbage behind the last frame: padding, as every peer reads it.
    const std::pair<const char*, Bytes> garbage[] = {
        {"pieces of UTF-16 text", Concat({DamagedStretch(120), Zeros(30)})},
        {"FF bytes", Concat({Bytes(50, 0xFF), Zeros(30)})},
        {"printable bytes with a size past the end",
         Concat({Text("abcdefgh"), NoiseBytes(30, 5), Zeros(30)})},
        {"half a frame header ending the tag", Text("TAL")},
    };
    for (const auto& [name, bytes] : garbage)
        cases.push_back(Keeps("garbage padding: "s + name,
                              Tag(3, 0, Concat({Joined(BaseFrames(), V23Bytes), bytes})),
                              KeptFrames(BaseFrames())));
    // 5. A frame whose size runs past the end of the tag (into the audio behind it).
    for (size_t which = 0; which < 3; ++which) {
        auto frames = BaseFrames();
        const size_t at = 2 + which;  // behind artist and album
        const auto split = frames.begin() + static_cast<std::ptrdiff_t>(at);
        const Bytes before = Joined(std::vector<TestFrame>(frames.begin(), split), V23Bytes);
        const Bytes after = Joined(std::vector<TestFrame>(split, frames.end()), V23Bytes);
        const Bytes overrun =
            Concat({Text("TXXX"), U32BE(static_cast<uint32_t>(after.size() + 500)), {0, 0}, after});
        cases.push_back(Refuses("a frame running past the tag, after frame " + std::to_string(at),
                                Tag(3, 0, Concat({before, overrun})), "runs past the end of the tag"));
    }
    // 6. Sound frames behind a damaged stretch: nobody can tell where the damage ends.
    const std::vector<TestFrame> behind = {
        {"TENC", Latin1Body("Encoder")}, {"WCOM", Text("http://c")},   {"WCOP", Text("http://p")},
        {"WOAF", Text("http://f")},      {"WOAR", Text("http://a")},   {"WOAS", Text("http://s")},
        {"WPUB", Text("http://u")},      {"TDTG", Latin1Body("2020")},
    };
    for (size_t which = 0; which < 3; ++which) {
        auto frames = BaseFrames();
        const size_t at = 2 + which;
        const Bytes before =
            Joined(std::vector<TestFrame>(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(at)),
                   V23Bytes);
        cases.push_back(
            Refuses("frames behind a damaged stretch, after frame " + std::to_string(at),
                    Tag(3, 0, Concat({before, DamagedStretch(340), Joined(behind, V23Bytes), padding})),
                    "its tag has readable frames behind a damaged part"));
    }
    return cases;
}

// The frames of a written v2.3 tag, as a plain reader of v2.3 walks them.
std::vector<Bytes> WrittenFrames(const Bytes& file) {
    std::vector<Bytes> frames;
    if (file.size() < 10 || Bytes(file.begin(), file.begin() + 5) != Concat({Text("ID3"), {3, 0}}))
        return frames;
    const size_t end =
        10 + ((size_t{file[6]} << 21) | (size_t{file[7]} << 14) | (size_t{file[8]} << 7) | file[9]);
    for (size_t pos = 10; pos + 10 <= end && file[pos] != 0;) {
        const size_t size = (size_t{file[pos + 4]} << 24) | (size_t{file[pos + 5]} << 16) |
                            (size_t{file[pos + 6]} << 8) | file[pos + 7];
        frames.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(pos),
                            file.begin() + static_cast<std::ptrdiff_t>(pos + 10 + size));
        pos += 10 + size;
    }
    return frames;
}

// Whether `frames` holds `kept` in that order, with others (pictures) between them.
bool HoldsInOrder(const std::vector<Bytes>& frames, const std::vector<Bytes>& kept) {
    auto at = frames.begin();
    for (const Bytes& frame : kept) {
        at = std::find(at, frames.end(), frame);
        if (at == frames.end()) return false;
        ++at;
    }
    return true;
}

size_t PicturesIn(const std::vector<Bytes>& frames) {
    return std::count_if(frames.begin(), frames.end(),
                         [](const Bytes& f) { return Bytes(f.begin(), f.begin() + 4) == Text("APIC"); });
}

class IrregularTags : public testing::Test {
protected:
    void SetUp() override { WriteFileBytes(picture_, TestJpeg()); }

    // A file of the tag, audio and an ID3v1 record padded with blanks, which must come back as
    // it stands.
    Bytes FileOf(const Bytes& tag) const { return Concat({tag, audio_, record_}); }

    // Runs one step of the embedder on a copy; the message of a refusal, or nothing.
    std::optional<std::string> Run(const fs::path& copy, bool add) {
        Ttagimager imager;
        try {
            imager.OpenFile(copy.string());
            if (add)
                imager.AddPicture(picture_.string(), 3);
            else
                imager.RemoveAllPictures();
        } catch (const Exception& error) {
            return error.Message();
        }
        return std::nullopt;
    }

    // The oracle and mutagen on each line of the manifest (check_embedded.py), in one process.
    void ExpectOracleFindsNothingLost(const std::vector<std::string>& checked) {
        if (!Available({kPython, "-c", "import mutagen"})) GTEST_SKIP() << "python3-mutagen is missing";
        const fs::path oracle = SourceDir().parent_path() / "shared" / "tools" / "id3oracle.py";
        if (!fs::exists(oracle)) GTEST_SKIP() << "the oracle (../shared/tools/id3oracle.py) is missing";
        const auto result =
            RunProgram({kPython, (SourceDir() / "tests" / "embed" / "check_embedded.py").string(),
                        oracle.string(), picture_.string(), (dir_ / "manifest.tsv").string()});
        ASSERT_EQ(result.ExitCode, 0) << result.Output;
        const auto verdicts = Lines(result.Output);
        ASSERT_EQ(verdicts.size(), checked.size()) << result.Output;
        for (size_t i = 0; i < checked.size(); ++i) EXPECT_EQ(verdicts[i], "OK") << checked[i];
    }

    TempDir dir_;
    const fs::path picture_ = dir_ / "cover.jpg";
    const Bytes audio_ = Concat({{0xFF, 0xFB, 0x90, 0x64}, NoiseBytes(3000, 8)});
    const Bytes record_ = Id3v1Record("  Intro", "Artist  ", "Album", "2004", " live ", 0, 3, 17);
};

TEST_F(IrregularTags, EveryFrameSurvivesAddingAndRemovingPicturesOrTheSaveIsRefusedUntouched) {
    const auto cases = IrregularCases();
    std::ofstream manifest(dir_ / "manifest.tsv");
    std::vector<std::string> checked;
    for (size_t i = 0; i < cases.size(); ++i) {
        const IrregularCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        const Bytes file = FileOf(c.Tag);
        const fs::path original = dir_ / ("original" + std::to_string(i) + ".mp3");
        WriteFileBytes(original, file);
        const fs::path reference = dir_ / ("reference" + std::to_string(i) + ".mp3");
        WriteFileBytes(reference, c.OracleReference.empty() ? file : FileOf(c.OracleReference));

        TID3v2 reader;
        ASSERT_TRUE(reader.ReadFromFile(original.string()));
        EXPECT_EQ(reader.Artist, "Artist");
        EXPECT_EQ(reader.Album, "Album");

        for (const bool add : {true, false}) {
            SCOPED_TRACE(add ? "add a cover" : "remove all pictures");
            const std::string kind = add ? "added" : "removed";
            const fs::path copy = dir_ / (kind + std::to_string(i) + ".mp3");
            WriteFileBytes(copy, file);
            const auto refusal = Run(copy, add);
            if (!c.Refusal.empty()) {
                ASSERT_TRUE(refusal.has_value());
                EXPECT_NE(refusal->find(c.Refusal), std::string::npos) << *refusal;
                EXPECT_NE(refusal->find(copy.string()), std::string::npos) << *refusal;
                EXPECT_EQ(ReadFileBytes(copy), file);
                continue;
            }
            ASSERT_FALSE(refusal.has_value()) << *refusal;
            const Bytes result = ReadFileBytes(copy);
            const auto frames = WrittenFrames(result);
            EXPECT_TRUE(HoldsInOrder(frames, c.Kept)) << testing::PrintToString(frames);
            EXPECT_EQ(frames.size(), c.Kept.size() + (add ? 1 : 0));
            EXPECT_EQ(PicturesIn(frames), add ? 1u : 0u);
            const Bytes tail = Concat({audio_, record_});
            ASSERT_GE(result.size(), tail.size());
            EXPECT_TRUE(
                std::equal(tail.begin(), tail.end(), result.end() - static_cast<std::ptrdiff_t>(tail.size())))
                << "audio and ID3v1 record byte for byte";
            TID3v2 again;
            ASSERT_TRUE(again.ReadFromFile(copy.string()));
            EXPECT_EQ(again.Artist, "Artist");
            EXPECT_EQ(again.Album, "Album");
            manifest << kind << '\t' << reference.string() << '\t' << copy.string() << "\t-\n";
            checked.push_back(c.Name + " (" + kind + ")");
        }
    }
    manifest.close();

    ExpectOracleFindsNothingLost(checked);
}

// What a reader that knows only ID3v2.3 shows of a text-bearing body: Latin-1, or UTF-16 that
// starts with its byte-order mark; the values separated by their terminators.
std::optional<std::vector<std::u16string>> V23OnlyTexts(const Bytes& body) {
    if (body.empty() || body[0] > 1) return std::nullopt;
    std::vector<std::u16string> values(1);
    if (body[0] == 0) {
        for (size_t i = 1; i < body.size(); ++i) {
            if (body[i] == 0)
                values.emplace_back();
            else
                values.back().push_back(body[i]);
        }
    } else {
        bool atStart = true;
        for (size_t i = 1; i + 1 < body.size(); i += 2) {
            const auto unit = static_cast<char16_t>(body[i] | (body[i + 1] << 8));
            if (atStart && unit != 0xFEFF) return std::nullopt;  // no mark, or big-endian
            if (atStart) {
                atStart = false;
            } else if (unit == 0) {
                values.emplace_back();
                atStart = true;
            } else {
                values.back().push_back(unit);
            }
        }
    }
    if (values.back().empty() && values.size() > 1) values.pop_back();
    return values;
}

Bytes Utf8Body(const std::string& text) { return TextBody(3, Text(text)); }

TEST_F(IrregularTags, AV24TagIsWrittenSoThatReadersOfV23AloneUnderstandIt) {
    const Bytes rva2 = Concat({Text("track"), {0, 1, 0xFF, 0xFA, 0}});
    const Bytes backCover =
        Concat({{3}, Text("image/jpeg"), {0, 4}, Text("Back \xC3\xA9"), {0}, kPictureData});
    const Bytes frames = Concat({
        FrameV4("TPE1", Utf8Body("Bj\xC3\xB6rk")),
        FrameV4("TALB", TextBody(2, Utf16(u"Homogenic", true))),
        FrameV4("TIT2", Concat({Utf8Body("J\xC3\xB3ga"), {0}, Text("Joga")})),
        FrameV4("TDRC", Utf8Body("1997-09-22T12:30")),
        FrameV4("TDOR", Latin1Body("1997")),
        FrameV4("TIPL", Concat({Utf8Body("producer"), {0}, Text("Mark Bell")})),
        FrameV4("TMCL", Concat({Latin1Body("piano"), {0}, Text("X")})),
        FrameV4("COMM", Concat({{3}, Text("eng"), {0}, Text("Nice")})),
        FrameV4("TSST", Utf8Body("Disc one")),
        FrameV4("TSOA", Latin1Body("Homogenic")),
        FrameV4("RVA2", rva2),
        FrameV4("APIC", backCover),
    });
    const Bytes file = FileOf(Tag(4, 0, Concat({frames, Zeros(100)})));
    const fs::path original = dir_ / "original.mp3", copy = dir_ / "copy.mp3";
    WriteFileBytes(original, file);
    WriteFileBytes(copy, file);
    ASSERT_FALSE(Run(copy, true).has_value());

    std::map<std::string, std::vector<std::u16string>> shown;
    const Bytes result = ReadFileBytes(copy);
    ASSERT_EQ(result[3], 3);
    for (const Bytes& frame : WrittenFrames(result)) {
        const std::string id(frame.begin(), frame.begin() + 4);
        const Bytes body(frame.begin() + 10, frame.end());
        if (id == "RVA2") {
            EXPECT_EQ(body, rva2) << "kept byte for byte";
        }
        if (id[0] != 'T') continue;
        const auto texts = V23OnlyTexts(body);
        ASSERT_TRUE(texts.has_value()) << id << " has text a v2.3 reader cannot read";
        shown[id] = *texts;
    }
    using Texts = std::vector<std::u16string>;
    EXPECT_EQ(shown["TPE1"], Texts{u"Bj\u00F6rk"});
    EXPECT_EQ(shown["TALB"], Texts{u"Homogenic"});
    EXPECT_EQ(shown["TIT2"], (Texts{u"J\u00F3ga", u"Joga"}));
    EXPECT_EQ(shown["TYER"], Texts{u"1997"});
    EXPECT_EQ(shown["TDAT"], Texts{u"2209"});
    EXPECT_EQ(shown["TIME"], Texts{u"1230"});
    EXPECT_EQ(shown["TORY"], Texts{u"1997"});
    EXPECT_EQ(shown["TSST"], Texts{u"Disc one"});
    EXPECT_EQ(shown["TSOA"], Texts{u"Homogenic"});
    for (const char* gone : {"TDRC", "TDOR", "TIPL", "TMCL"}) EXPECT_EQ(shown.count(gone), 0u) << gone;

    const auto written = WrittenFrames(result);
    const auto framed = [&](const std::string& id) {
        const auto at = std::find_if(written.begin(), written.end(), [&](const Bytes& f) {
            return Bytes(f.begin(), f.begin() + 4) == Text(id);
        });
        return at == written.end() ? Bytes{} : Bytes(at->begin() + 10, at->end());
    };
    EXPECT_EQ(V23OnlyTexts(framed("IPLS")), (Texts{u"producer", u"Mark Bell", u"piano", u"X"}));
    const Bytes comment = framed("COMM");
    ASSERT_GT(comment.size(), 4u);
    EXPECT_EQ(V23OnlyTexts(Concat({{comment[0]}, Bytes(comment.begin() + 4, comment.end())})),
              (Texts{u"", u"Nice"}));

    TID3v2 reader;
    ASSERT_TRUE(reader.ReadFromFile(copy.string()));
    EXPECT_EQ(reader.Artist, "Bj\xC3\xB6rk");
    EXPECT_EQ(reader.Year, "1997");

    std::ofstream(dir_ / "manifest.tsv")
        << "added\t" << original.string() << '\t' << copy.string() << "\t-\n";
    ExpectOracleFindsNothingLost({"the v2.4 tag"});
}

}  // namespace
}  // namespace sleevit
