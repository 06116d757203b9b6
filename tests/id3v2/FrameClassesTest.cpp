/*
 * Checks the frame classes as the factory hands them out: which class an id gets, and whether each
 * class reads, measures, writes and summarises a frame consistently. ClassRows holds one sample
 * frame per class and feeds two tests, one that runs every row through the whole cycle and one
 * that fails when the factory makes a class without a row. Summaries are compared as lines of name
 * and value. A separate table covers how a comment's summary shows text in each encoding while the
 * stored bytes stay as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <variant>
#include <vector>

#include "id3v2/FrameBytes.h"
#include "id3v2/FrameFactory.h"
#include "id3v2/frames/APICTag.h"
#include "id3v2/frames/COMMTag.h"
#include "id3v2/frames/PRIVTag.h"
#include "id3v2/frames/TxxxTag.h"
#include "id3v2/frames/UnknownTag.h"
#include "id3v2/frames/WURLTag.h"
#include "id3v2/frames/WXXXTag.h"
#include "platform/Text.h"

namespace sleevit {
namespace {

using namespace test;

// Copies as many characters as the array holds, whatever the length of the view, so the id must
// not be shorter than that.
FrameIdChars Id(std::string_view id) {
    FrameIdChars chars{};
    std::copy_n(id.begin(), chars.size(), chars.begin());
    return chars;
}

TEST(CreateFrame, ChoosesTheClassByFrameID) {
    struct Case {
        const char* id;
        const std::type_info& type;
    };
    // TXXX shares the class of the other text frames, whereas WXXX has one of its own apart from
    // the plain link frames. TDRC is a text frame here even though the catalogue has no names for
    // it. The last three ids have no class of their own and fall back to the raw one.
    const Case cases[] = {
        {"TIT2", typeid(TTxxxTag)},    {"TXXX", typeid(TTxxxTag)},    {"TDRC", typeid(TTxxxTag)},
        {"WOAR", typeid(TWURLTag)},    {"WCOM", typeid(TWURLTag)},    {"WXXX", typeid(TWXXXTag)},
        {"COMM", typeid(TCOMMTag)},    {"APIC", typeid(TAPICTag)},    {"PRIV", typeid(TPRIVTag)},
        {"GEOB", typeid(TUnknownTag)}, {"USLT", typeid(TUnknownTag)}, {"COMR", typeid(TUnknownTag)},
    };
    for (const auto& c : cases) {
        const auto frame = CreateFrame(Id(c.id));
        // Applied to a reference to the base class, typeid gives the class of the object behind
        // it.
        const TTag& tag = *frame;
        EXPECT_EQ(typeid(tag), c.type) << c.id;
        EXPECT_EQ(frame->FrameIDString(), c.id);
    }
}

// A summary field as one line: its name, then its value.
std::string Shown(const FrameField& field) { return field.Name + "=" + ShownValue(field.Value); }

std::vector<std::string> Shown(const FrameSummary& summary) {
    std::vector<std::string> fields;
    for (const FrameField& field : summary.Fields) fields.push_back(Shown(field));
    return fields;
}

// One frame of every class the factory makes: chosen by its id, read, written back byte for
// byte with the size it announced, and described field by field.
struct ClassRow {
    const std::type_info& type;
    const char* kind;
    const char* id;
    Bytes body;
    // The expected lines in the order in which Summary lists its fields.
    std::vector<std::string> summary;
};

const std::vector<ClassRow>& ClassRows() {
    // Built once, on the first call, and shared by reference. In the TIT2 row the text ends at the
    // first 00 00 and everything from that terminator on is kept as trailing_bytes, so the second
    // value is not lost when the frame is written. In the APIC row the byte 3 after the MIME
    // type's zero is the picture type, and the data starts behind the zero that ends the
    // description.
    static const std::vector<ClassRow> rows = {
        {typeid(TTxxxTag),
         "TTxxxTag",
         "TIT2",
         Concat({{1}, {0xFE, 0xFF, 0, 'A', 0, 0xE9}, {0, 0}, {0xFE, 0xFF, 0, 'B'}}),
         {"encoding=1", "text=A\u00E9", "trailing_bytes=0000feff0042"}},
        {typeid(TWURLTag),
         "TWURLTag",
         "WOAR",
         Concat({Text("http://x.example/"), {0xE9}}),
         {"url=http://x.example/\u00E9"}},
        {typeid(TWXXXTag),
         "TWXXXTag",
         "WXXX",
         Concat({{0}, Text("home"), {0}, Text("http://x.example")}),
         {"encoding=0", "description=home", "url=http://x.example"}},
        {typeid(TCOMMTag),
         "TCOMMTag",
         "COMM",
         Concat({{1}, Text("eng"), {0xFF, 0xFE, 'd', 0, 0, 0}, {0xFF, 0xFE, 't', 0}}),
         {"encoding=1", "language=eng", "description=d", "text=t"}},
        {typeid(TAPICTag),
         "TAPICTag",
         "APIC",
         Concat({{0}, Text("image/png"), {0, 3}, Text("front"), {0, 1, 2, 3}}),
         {"encoding=0", "mime_type=image/png", "picture_type=3", "description=front", "data=bytes 010203"}},
        {typeid(TPRIVTag),
         "TPRIVTag",
         "PRIV",
         Concat({Text("owner"), {0, 9, 8}}),
         {"owner=owner", "data=bytes 0908"}},
        {typeid(TUnknownTag), "TUnknownTag", "GEOB", {1, 2, 3}, {"data=bytes 010203"}},
    };
    return rows;
}

TEST(FrameClasses, EachReadsWritesBackAndDescribesItsRow) {
    for (const ClassRow& row : ClassRows()) {
        SCOPED_TRACE(row.id);
        // Flags other than zero show that each class carries them through instead of writing fresh
        // ones.
        const Bytes frame = FrameBytes(row.id, row.body, {0x00, 0x40});
        const auto tag = CreateFrame(Id(row.id));
        const TTag& made = *tag;
        EXPECT_EQ(typeid(made), row.type);
        // The bytes of a following frame are there so that a class reading too far is caught by
        // the position check.
        TMemoryStream stream(Concat({frame, Text("NEXT")}));
        EXPECT_TRUE(tag->LoadFromStream(stream));
        EXPECT_EQ(stream.Position(), static_cast<int64_t>(frame.size()));
        // GetSize counts the header too: the GEOB row has 3 bytes of body and a size of 13.
        EXPECT_EQ(tag->GetSize(), static_cast<int64_t>(frame.size()));
        EXPECT_EQ(Written(*tag), frame);
        const FrameSummary summary = tag->Summary();
        EXPECT_EQ(summary.Kind, row.kind);
        EXPECT_EQ(Shown(summary), row.summary);
    }
}

// Encoding 2 is UTF-16 without mark, big-endian, and 3 is UTF-8, though the frame keeps
// their bytes as it read them; a summary shows what they say.
TEST(FrameSummary, ShowsTheTextOfEveryEncodingAsPeopleReadIt) {
    const struct {
        const char* name;
        Bytes body;
        const char* description;
        const char* text;
    } cases[] = {
        {"single-byte", Concat({{0}, Text("eng"), Text("d"), {0xE9, 0}, {'t', 0xE9}}), "d\u00E9", "t\u00E9"},
        {"UTF-16 big-endian with mark",
         Concat({{1}, Text("eng"), {0xFE, 0xFF, 0, 'd', 0, 0}, {0xFE, 0xFF, 0x20, 0xAC}}), "d", "\u20AC"},
        {"UTF-16 without mark", Concat({{2}, Text("eng"), {0, 'd', 0, 0}, {0, 0xE9, 0x20, 0xAC}}), "d",
         "\u00E9\u20AC"},
        {"UTF-8", Concat({{3}, Text("eng"), Text("d"), {0, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}}), "d",
         "\u00E9\u20AC"},
        {"broken UTF-8", Concat({{3}, Text("eng"), {0}, {'a', 0xFF}}), "", "a\uFFFD"},
        {"unknown encoding byte", Concat({{7}, Text("eng"), {0}, {0xE9}}), "", "\u00E9"},
    };
    for (const auto& c : cases) {
        const Bytes frame = FrameBytes("COMM", c.body);
        const auto tag = LoadFrame<TCOMMTag>(frame);
        const std::vector<std::string> fields = Shown(tag->Summary());
        // A comment lists encoding and language first, so the description is field 2 and the text
        // field 3.
        EXPECT_EQ(fields.at(2), std::string("description=") + c.description) << c.name;
        EXPECT_EQ(fields.at(3), std::string("text=") + c.text) << c.name;
        // Written runs after Summary, so a summary that altered the frame would show up here. Only
        // the unknown encoding byte differs: 7 is written as FF and the rest of the body stays.
        // Broken UTF-8 is shown with U+FFFD but keeps its FF byte in the frame.
        EXPECT_EQ(Written(*tag),
                  c.body.front() == 7
                      ? FrameBytes("COMM", Concat({{0xFF}, Bytes(c.body.begin() + 1, c.body.end())}))
                      : frame)
            << c.name << ": showing changes nothing";
    }
}

// A new frame class is chosen by the factory; it needs its row above, or nothing checks
// that its size, its bytes and its summary agree.
TEST(FrameClasses, EveryClassTheFactoryMakesHasARow) {
    // A type_info cannot be copied into a vector; type_index wraps it in a value that can be
    // stored and compared.
    std::vector<std::type_index> tested;
    for (const ClassRow& row : ClassRows()) tested.emplace_back(row.type);
    for (const FrameFactoryRow& factoryRow : FrameFactoryRows()) {
        // The frame is made straight from the factory's row and never loaded, since only its class
        // matters here.
        const auto frame = factoryRow.Create();
        const TTag& made = *frame;
        EXPECT_NE(std::find(tested.begin(), tested.end(), std::type_index(typeid(made))), tested.end())
            << frame->Summary().Kind << " has no row";
    }
}

}  // namespace
}  // namespace sleevit
