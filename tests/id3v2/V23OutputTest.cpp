// What every tag gets so that readers knowing only ID3v2.3 understand it, byte by byte.
#include <gtest/gtest.h>

#include "id3v2/FrameBytes.h"
#include "id3v2/V23Output.h"

namespace sleevit {
namespace {

using namespace test;
using namespace std::string_literals;

// Starts each converted string, an empty one too.
const Bytes kMark = {0xFF, 0xFE};
const Bytes kWideEnd = {0, 0};

// Little-endian UTF-16 units of ASCII or Latin-1 text, behind the byte-order mark.
Bytes Utf16WithMark(const std::string& latin1) {
    Bytes out = kMark;
    // A Latin-1 code is also its UTF-16 unit, so the high byte is 0 and F6 becomes F6 00. UTF-8
    // must not be passed in, as each of its bytes would become a character of its own.
    for (const char c : latin1) out.insert(out.end(), {static_cast<uint8_t>(c), 0});
    return out;
}

ConvertedFrame Frame(std::string_view id, const Bytes& body, bool opaque = false) {
    return MakeConvertedFrame(id, 0, body, opaque);
}

// Leaves out the Opaque marks, so tests that care about them have to check them separately.
std::vector<Bytes> BytesOf(const std::vector<ConvertedFrame>& frames) {
    std::vector<Bytes> bytes;
    for (const auto& frame : frames) bytes.push_back(frame.Bytes);
    return bytes;
}

struct PolicyCase {
    const char* name;
    std::vector<ConvertedFrame> in;
    std::vector<ConvertedFrame> out;
};

// Passes all frames of a case in one call, as the result for one can depend on another, such as
// TDRC beside TYER. The order of the output counts.
void ExpectPolicy(const std::vector<PolicyCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BytesOf(ForV23Readers(c.in)), BytesOf(c.out));
    }
}

// Encodings 3 and 2 become 1, with a mark in front of each string. Language, MIME type, URL and
// binary data are not encoded text and keep their bytes. In the SYLT row the first of the last
// five input bytes ends the syllable la and widens to two bytes; the other four are its time
// stamp, 9, and stay.
TEST(V23Output, TextInUtf8OrUtf16BigEndianBecomesUtf16WithMark) {
    const Bytes bjork = Text("Bj\xC3\xB6rk");  // UTF-8
    // Contains a zero and FF, so a conversion that ran on into the data would show.
    const Bytes picture = {0x89, 'P', 'N', 'G', 0, 0xFF};
    ExpectPolicy({
        {"UTF-8 text frame",
         {Frame("TPE1", Concat({{3}, bjork}))},
         {Frame("TPE1", Concat({{1}, Utf16WithMark("Bj\xF6rk")}))}},
        {"UTF-16BE text frame",
         {Frame("TPE1", {2, 0, 'A', 0, 'B'})},
         {Frame("TPE1", Concat({{1}, Utf16WithMark("AB")}))}},
        {"a v2.4-only text frame too",
         {Frame("TSST", Concat({{3}, Text("Set")}))},
         {Frame("TSST", Concat({{1}, Utf16WithMark("Set")}))}},
        {"several values keep their separators",
         {Frame("TCOM", Concat({{3}, Text("a"), {0}, Text("b"), {0}}))},
         {Frame("TCOM", Concat({{1}, Utf16WithMark("a"), kWideEnd, Utf16WithMark("b"), kWideEnd}))}},
        {"an empty value keeps its mark",
         {Frame("TXXX", Concat({{3}, {0}, Text("v")}))},
         {Frame("TXXX", Concat({{1}, Utf16WithMark(""), kWideEnd, Utf16WithMark("v")}))}},
        {"comment",
         {Frame("COMM", Concat({{3}, Text("eng"), Text("d"), {0}, Text("x")}))},
         {Frame("COMM", Concat({{1}, Text("eng"), Utf16WithMark("d"), kWideEnd, Utf16WithMark("x")}))}},
        {"lyrics",
         {Frame("USLT", Concat({{2}, Text("deu"), {0, 0}, {0, 'L'}}))},
         {Frame("USLT", Concat({{1}, Text("deu"), Utf16WithMark(""), kWideEnd, Utf16WithMark("L")}))}},
        {"picture: the MIME type and the data stay",
         {Frame("APIC", Concat({{3}, Text("image/png"), {0, 3}, Text("\xC3\xA9"), {0}, picture}))},
         {Frame("APIC", Concat({{1}, Text("image/png"), {0, 3}, Utf16WithMark("\xE9"), kWideEnd, picture}))}},
        {"user link: the URL stays",
         {Frame("WXXX", Concat({{3}, Text("d"), {0}, Text("http://x/\xC3")}))},
         {Frame("WXXX", Concat({{1}, Utf16WithMark("d"), kWideEnd, Text("http://x/\xC3")}))}},
        {"object",
         {Frame("GEOB", Concat({{3}, Text("a/b"), {0}, Text("f"), {0}, Text("d"), {0}, picture}))},
         {Frame("GEOB", Concat({{1},
                                Text("a/b"),
                                {0},
                                Utf16WithMark("f"),
                                kWideEnd,
                                Utf16WithMark("d"),
                                kWideEnd,
                                picture}))}},
        {"synchronised lyrics",
         {Frame("SYLT", Concat({{3}, Text("eng"), {2, 1}, Text("d"), {0}, Text("la"), {0, 0, 0, 0, 9}}))},
         {Frame("SYLT", Concat({{1},
                                Text("eng"),
                                {2, 1},
                                Utf16WithMark("d"),
                                kWideEnd,
                                Utf16WithMark("la"),
                                kWideEnd,
                                {0, 0, 0, 9}}))}},
    });
}

TEST(V23Output, KeepsWhatNeedsNoConversion) {
    // Encodings 0 and 1 are v2.3 forms already. A leading byte 3 is no reason to convert by
    // itself: PRIV and RVA2 begin with a string instead of an encoding, and an opaque body cannot
    // be read as text.
    const std::vector<ConvertedFrame> kept = {
        Frame("TPE1", Concat({{0}, Text("Latin \xE9")})),
        Frame("TPE1", Concat({{1}, {0xFE, 0xFF, 0, 'A'}})),
        Frame("TIT2", Concat({{3}, Text("compressed")}), true),  // opaque
        Frame("PRIV", Concat({{3}, Text("owner")})),             // no encoding byte
        Frame("RVA2", Concat({{3}, Text("x")})),
        Frame("TSOA", Concat({{0}, Text("a")})),
        Frame("TMOO", Concat({{0}, Text("calm")})),
        Frame("SEEK", {0, 0, 1, 0}),
        Frame("TIT2", {7, 'x'}),
    };
    ExpectPolicy({{"unchanged", kept, kept}});
    const auto out = ForV23Readers(kept);
    // The opaque TIT2 has to stay opaque, and the others must not become so just because they were
    // left alone.
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].Opaque, kept[i].Opaque) << i;
}

// A frame class would mend such a frame's strings when writing it, and the next read would
// convert what it wrote: the frame would not come back as it was saved.
TEST(V23Output, CarriesFramesWhoseTextCannotBeConvertedRaw) {
    // All go in with Opaque false. C3 needs a continuation byte, which the bracket is not; 0, A, B
    // leaves half a unit; the language takes three bytes and en has two.
    const std::vector<ConvertedFrame> damaged = {
        Frame("TALB", Concat({{3}, Text("bad \xC3(")})),          // not UTF-8
        Frame("TALB", Concat({{2}, {0, 'A', 'B'}})),              // half a UTF-16 unit
        Frame("COMM", Concat({{3}, Text("en")})),                 // too short to parse
        Frame("COMM", Concat({{3}, Text("engC 0000BUM_TIPL")})),  // description unterminated
        Frame("APIC", Concat({{3}, Text("image/png")})),          // MIME type without end
        Frame("WXXX", Concat({{3}, Text("http://x")})),           // no description end
    };
    ExpectPolicy({{"unchanged", damaged, damaged}});
    // Equal bytes would also fit a frame that needed no conversion; the mark tells the two apart.
    for (const auto& frame : ForV23Readers(damaged)) EXPECT_TRUE(frame.Opaque);
}

TEST(V23Output, TimestampsBecomeTheirV23Frames) {
    // Frames made from a time stamp are expected in Latin-1, even when the source is UTF-8.
    const auto latin1 = [](std::string_view id, const std::string& text) {
        return Frame(id, Concat({{0}, Text(text)}));
    };
    const auto tdrc = [&](const std::string& text) { return latin1("TDRC", text); };
    const auto title = latin1("TIT2", "t");
    // 2004-05-06T07:08 gives TYER 2004, TDAT 0605 with the day first, and TIME 0708. The v2.4
    // frame goes when these hold all of it, and stays in front of them when something is left
    // over, such as seconds, a month without its day or a second value. With a TYER in the tag, or
    // with two TDRC frames, nothing is derived.
    ExpectPolicy({
        {"year, date and time",
         {title, tdrc("2004-05-06T07:08")},
         {title, latin1("TYER", "2004"), latin1("TDAT", "0605"), latin1("TIME", "0708")}},
        {"a year", {tdrc("2004")}, {latin1("TYER", "2004")}},
        {"a date", {tdrc("2004-05-06")}, {latin1("TYER", "2004"), latin1("TDAT", "0605")}},
        {"in UTF-8", {Frame("TDRC", Concat({{3}, Text("2004")}))}, {latin1("TYER", "2004")}},
        {"seconds: the v2.4 frame stays beside",
         {tdrc("2004-05-06T07:08:09")},
         {tdrc("2004-05-06T07:08:09"), latin1("TYER", "2004"), latin1("TDAT", "0605"),
          latin1("TIME", "0708")}},
        {"a month without its day", {tdrc("2004-05")}, {tdrc("2004-05"), latin1("TYER", "2004")}},
        {"several values",
         {Frame("TDRC", Concat({{0}, Text("2004"), {0}, Text("2005")}))},
         {Frame("TDRC", Concat({{0}, Text("2004"), {0}, Text("2005")})), latin1("TYER", "2004")}},
        {"text behind the timestamp", {tdrc("2004 live")}, {tdrc("2004 live"), latin1("TYER", "2004")}},
        {"no year at all", {tdrc("live")}, {tdrc("live")}},
        {"the tag has a year already",
         {latin1("TYER", "1999"), tdrc("2004")},
         {latin1("TYER", "1999"), tdrc("2004")}},
        {"two recording times", {tdrc("2004"), tdrc("2005")}, {tdrc("2004"), tdrc("2005")}},
        {"original release year", {latin1("TDOR", "1999")}, {latin1("TORY", "1999")}},
        {"original release date",
         {latin1("TDOR", "1999-01-02")},
         {latin1("TDOR", "1999-01-02"), latin1("TORY", "1999")}},
    });
}

TEST(V23Output, InvolvedPeopleMergeIntoIPLS) {
    const auto people = [](std::string_view id, uint8_t encoding, const Bytes& strings) {
        return Frame(id, Concat({{encoding}, strings}));
    };
    // Strings come in pairs of role and name, each with its own terminator.
    const Bytes producer = Concat({Text("producer"), {0}, Text("P"), {0}});
    const Bytes guitar = Concat({Text("guitar"), {0}, Text("G"), {0}});
    // Lists in one encoding are joined as they are; Latin-1 and UTF-8 together become UTF-16,
    // because IPLS has a single encoding byte for all strings. A last string without terminator
    // gains one, so that another list could follow it. The odd list has three strings, which do
    // not form pairs, and is left alone, as is TIPL beside an existing IPLS.
    ExpectPolicy({
        {"both",
         {people("TIPL", 0, producer), people("TMCL", 0, guitar)},
         {people("IPLS", 0, Concat({producer, guitar}))}},
        {"one, the last pair unterminated",
         {people("TMCL", 0, Concat({Text("guitar"), {0}, Text("G")}))},
         {people("IPLS", 0, guitar)}},
        {"in different encodings",
         {people("TIPL", 0, producer),
          people("TMCL", 3, Concat({Text("guitar"), {0}, Text("\xC3\xA9"), {0}}))},
         {people("IPLS", 1,
                 Concat({Utf16WithMark("producer"), kWideEnd, Utf16WithMark("P"), kWideEnd,
                         Utf16WithMark("guitar"), kWideEnd, Utf16WithMark("\xE9"), kWideEnd}))}},
        {"an odd list stays",
         {people("TIPL", 0, Concat({producer, Text("x")}))},
         {people("TIPL", 0, Concat({producer, Text("x")}))}},
        // Written back as an empty text it would merge on the next read, with or without its
        // terminator: an empty list stays as it is every time.
        {"an empty list stays", {people("TMCL", 0, {})}, {people("TMCL", 0, {})}},
        {"an empty list with a terminator stays", {people("TMCL", 0, {0})}, {people("TMCL", 0, {0})}},
        {"IPLS there already",
         {people("IPLS", 0, guitar), people("TIPL", 0, producer)},
         {people("IPLS", 0, guitar), people("TIPL", 0, producer)}},
    });
}

TEST(V23Output, FramesEmbeddedInAChapterAreConvertedToo) {
    // The element ID and 16 bytes of times and offsets, which must be stepped over to reach the
    // embedded frames.
    const Bytes head = Concat({Text("ch1"), {0}, Zeros(16)});
    const Bytes padding = Zeros(4);
    // The TIT2 body grows from 4 bytes to 9: one for the encoding, two for the mark, six for the
    // text. The sizes of TIT2 and of the CHAP around it both have to follow. XYZ1 is no text frame
    // and keeps its byte 3, and the padding is carried over.
    ExpectPolicy({
        {"chapter",
         {Frame("CHAP", Concat({head, FrameBytes("TIT2", Concat({{3}, Text("One")})), FrameBytes("XYZ1", {3}),
                                padding}))},
         {Frame("CHAP", Concat({head, FrameBytes("TIT2", Concat({{1}, Utf16WithMark("One")})),
                                FrameBytes("XYZ1", {3}), padding}))}},
    });
}

}  // namespace
}  // namespace sleevit
