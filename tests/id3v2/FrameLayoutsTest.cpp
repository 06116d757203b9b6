// The table of frame layouts against the frame classes: a body laid out as the table says, in
// every encoding, is read by the class the factory picks for its id field by field and written
// back byte for byte.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <variant>
#include <vector>

#include "id3v2/FrameBytes.h"
#include "id3v2/FrameFactory.h"
#include "id3v2/FrameLayouts.h"
#include "id3v2/frames/UnknownTag.h"
#include "platform/Text.h"

namespace sleevit {
namespace {

using namespace test;

// A sample text with a character outside ASCII, so each encoding shows.
std::u16string Sample(const std::string& ascii) { return Utf8ToUtf16(ascii) + u"\u00E9"; }

Bytes Encoded(const std::u16string& text, TextEncoding encoding) {
    switch (encoding) {
        case encUTF16:
            return EncodeText(text, encUTF16, false);
        case encUTF16BE: {
            const Bytes withMark = EncodeText(text, encUTF16, true);
            return Bytes(withMark.begin() + 2, withMark.end());
        }
        case encUTF8: {
            const std::string utf8 = Utf16ToUtf8(text);
            return Bytes(utf8.begin(), utf8.end());
        }
        default:
            return EncodeText(text, encoding, false);
    }
}

// A body laid out as `fields` say, and the values a frame class shows for it in order: each
// field's value, the first string standing for several. `valueEnds` holds where each shown
// value's bytes end in the body, a string's before its terminator.
struct SampleBody {
    Bytes body;
    std::vector<std::string> values;
    std::vector<size_t> valueEnds;
};

SampleBody LaidOut(const FrameFields& layout, TextEncoding encoding) {
    SampleBody sample;
    Bytes& body = sample.body;
    const auto add = [&](const Bytes& bytes, const std::string& value) {
        body.insert(body.end(), bytes.begin(), bytes.end());
        sample.values.push_back(value);
        sample.valueEnds.push_back(body.size());
    };
    const Bytes terminator(static_cast<size_t>(UnitSize(encoding)), 0);
    for (const Field field : layout.Fields) {
        const std::string n = std::to_string(sample.values.size());
        switch (field) {
            case Field::None:
                break;
            case Field::Encoding:
                add({static_cast<uint8_t>(encoding)}, std::to_string(encoding));
                break;
            case Field::Latin1:
                add(Text("latin" + n), "latin" + n);
                body.push_back(0);
                break;
            case Field::Byte:
                add({3}, "3");
                break;
            case Field::Language:
                add(Text("eng"), "eng");
                break;
            case Field::Text:
                add(Encoded(Sample("text" + n), encoding), Utf16ToUtf8(Sample("text" + n)));
                body.insert(body.end(), terminator.begin(), terminator.end());
                break;
            case Field::Texts:
                add(Encoded(Sample("one"), encoding), Utf16ToUtf8(Sample("one")));
                body.insert(body.end(), terminator.begin(), terminator.end());
                body = Concat({body, Encoded(Sample("two"), encoding)});
                break;
            case Field::Url:
                add(Text("http://x.example/" + n), "http://x.example/" + n);
                break;
            case Field::Binary:
                add({0xDE, 0xAD, 0xBE, 0xEF}, "bytes deadbeef");
                break;
            default:
                ADD_FAILURE() << "no sample for field " << static_cast<int>(field) << " of " << layout.Id;
        }
    }
    return sample;
}

// An id of the row: its own, or for a row of all ids with one letter the first standard one.
std::string IdOf(const FrameFields& layout) {
    if (layout.Id == "T") return "TIT2";
    if (layout.Id == "W") return "WOAR";
    return std::string(layout.Id);
}

FrameIdChars Chars(const std::string& id) { return {id[0], id[1], id[2], id[3]}; }

TEST(FrameLayouts, EveryTypedFrameClassReadsTheFieldsItsIdsLayoutGives) {
    std::set<std::type_index> checked;
    for (const FrameFields& layout : kFrameLayouts) {
        const std::string id = IdOf(layout);
        const auto probe = CreateFrame(Chars(id));
        const TTag& made = *probe;
        // The raw class carries any body as it stands.
        if (typeid(made) == typeid(TUnknownTag)) continue;
        checked.emplace(typeid(made));
        for (const TextEncoding encoding : HasEncoding(layout)
                                               ? std::vector{encLatin1, encUTF16, encUTF16BE, encUTF8}
                                               : std::vector{encLatin1}) {
            SCOPED_TRACE(id + " in encoding " + std::to_string(encoding));
            const SampleBody sample = LaidOut(layout, encoding);
            const Bytes frame = FrameBytes(id, sample.body);
            const auto tag = CreateFrame(Chars(id));
            TMemoryStream stream(frame);
            ASSERT_TRUE(tag->LoadFromStream(stream));
            EXPECT_EQ(Written(*tag), frame);

            // The class shows the layout's fields in order, as many as it knows; what follows
            // the last one it shows it keeps byte for byte.
            std::vector<std::string> shown;
            std::string trailing;
            for (const FrameField& field : tag->Summary().Fields) {
                if (field.Name == "trailing_bytes")
                    trailing = ShownValue(field.Value);
                else
                    shown.push_back(ShownValue(field.Value));
            }
            ASSERT_FALSE(shown.empty());
            ASSERT_LE(shown.size(), sample.values.size());
            EXPECT_EQ(shown, std::vector(sample.values.begin(), sample.values.begin() + shown.size()));
            const size_t end = sample.valueEnds[shown.size() - 1];
            EXPECT_EQ(trailing, HexDigits(std::span(sample.body).subspan(end)));
        }
    }
    // Every class the factory makes for typed frames meets its row.
    for (const FrameFactoryRow& factoryRow : FrameFactoryRows()) {
        const auto frame = factoryRow.Create();
        const TTag& made = *frame;
        if (typeid(made) == typeid(TUnknownTag)) continue;
        EXPECT_TRUE(checked.contains(typeid(made))) << frame->Summary().Kind << " has no row in the layouts";
    }
}

TEST(FrameLayouts, TheIdsOwnRowComesBeforeTheRowOfItsFirstLetter) {
    EXPECT_EQ(FieldsOf("TXXX")->Id, "TXXX");
    EXPECT_EQ(FieldsOf("TDRC")->Id, "T");
    EXPECT_EQ(FieldsOf("WXXX")->Id, "WXXX");
    EXPECT_EQ(FieldsOf("WCOM")->Id, "W");
    EXPECT_EQ(FieldsOf("GEOB")->Id, "GEOB");
    EXPECT_EQ(FieldsOf("RVA2"), nullptr);
    EXPECT_EQ(FieldsOf("T"), nullptr);  // only four-byte ids go by their first letter
}

TEST(FrameLayouts, ChapterFramesEmbedTheirFramesBehindTheirFields) {
    const Bytes frames = FrameBytes("TIT2", Concat({{0}, Text("x")}));
    const struct {
        const char* name;
        const char* id;
        Bytes body;
        std::optional<size_t> offset;
    } cases[] = {
        {"chapter", "CHAP", Concat({Text("ch1"), {0}, Zeros(16), frames}), 20},
        {"chapter without frames", "CHAP", Concat({Text("ch1"), {0}, Zeros(16)}), 20},
        {"chapter cut in its times", "CHAP", Concat({Text("ch1"), {0}, Zeros(15)}), std::nullopt},
        {"chapter id without its zero byte", "CHAP", Text("ch1"), std::nullopt},
        {"table of contents", "CTOC",
         Concat({Text("toc"), {0, 3, 2}, Text("a"), {0}, Text("bc"), {0}, frames}), 11},
        {"table of contents without entries", "CTOC", Concat({Text("toc"), {0, 3, 0}, frames}), 6},
        {"more entries than strings", "CTOC", Concat({Text("toc"), {0, 3, 3}, Text("a"), {0}}), std::nullopt},
        {"table of contents without its count", "CTOC", Concat({Text("toc"), {0, 3}}), std::nullopt},
        {"no chapter frame", "TIT2", Concat({Text("ch1"), {0}, Zeros(16), frames}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(EmbeddedFramesOffset(c.id, c.body), c.offset) << c.name;
}

}  // namespace
}  // namespace sleevit
