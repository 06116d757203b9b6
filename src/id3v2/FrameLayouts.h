#pragma once
// The fields of every frame body the program looks into, one row per frame id, in the order the
// body holds them. The version conversion converts text by them, the quick reader finds the value
// it shows by them, chapter frames find their embedded frames by them, and a test holds the frame
// classes to them.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "id3v2/TextEncoding.h"

namespace sleevit {

enum class Field : uint8_t {
    None,          // the layout has no more fields
    Encoding,      // the encoding byte of the strings marked Text, Texts and SyncedTexts
    Latin1,        // a Latin-1 string and its zero byte
    Byte,          // one byte: a picture type, a time stamp format, flags
    Language,      // three bytes, an ISO 639-2 code
    Date,          // eight bytes, YYYYMMDD
    ChapterTimes,  // sixteen bytes: start and end time, start and end offset
    Text,          // a string in the frame's encoding and its terminator
    Texts,         // strings in the frame's encoding up to the end, the last one maybe unterminated
    SyncedTexts,   // up to the end: a terminated string in the frame's encoding, then a time stamp
    Url,           // a Latin-1 string up to the end, terminator or not
    Binary,        // the rest, as it stands
    ChildIds,      // a count byte, then that many Latin-1 strings with their zero bytes
    Frames,        // embedded frames up to the end, laid out as the tag's own
};

struct FrameFields {
    // A single letter stands for every four-byte id that begins with it and has no row of its own.
    std::string_view Id;
    std::array<Field, 8> Fields;
};

// The text frames and URL links of the ID3v2.3 standard, the other frames with an encoding
// byte, the private frame and the chapter frames; the v2.4 frames in use share these layouts.
inline constexpr auto kFrameLayouts = std::to_array<FrameFields>({
    {"T", {Field::Encoding, Field::Texts}},
    {"TXXX", {Field::Encoding, Field::Text, Field::Texts}},
    {"W", {Field::Url}},
    {"WXXX", {Field::Encoding, Field::Text, Field::Url}},
    {"COMM", {Field::Encoding, Field::Language, Field::Text, Field::Texts}},
    {"USLT", {Field::Encoding, Field::Language, Field::Text, Field::Texts}},
    {"APIC", {Field::Encoding, Field::Latin1, Field::Byte, Field::Text, Field::Binary}},
    {"GEOB", {Field::Encoding, Field::Latin1, Field::Text, Field::Text, Field::Binary}},
    {"USER", {Field::Encoding, Field::Language, Field::Texts}},
    {"OWNE", {Field::Encoding, Field::Latin1, Field::Date, Field::Texts}},
    {"COMR",
     {Field::Encoding, Field::Latin1, Field::Date, Field::Latin1, Field::Byte, Field::Text, Field::Text,
      Field::Binary}},
    {"SYLT", {Field::Encoding, Field::Language, Field::Byte, Field::Byte, Field::Text, Field::SyncedTexts}},
    {"PRIV", {Field::Latin1, Field::Binary}},
    {"CHAP", {Field::Latin1, Field::ChapterTimes, Field::Frames}},
    {"CTOC", {Field::Latin1, Field::Byte, Field::ChildIds, Field::Frames}},
});

// The row of a four-byte frame id: its own, else that of its first letter; nothing when neither
// has one.
const FrameFields* FieldsOf(std::string_view id);

// Whether the body starts with an encoding byte for its strings.
constexpr bool HasEncoding(const FrameFields& layout) { return layout.Fields[0] == Field::Encoding; }

// The bytes `field` takes at the start of `bytes`, its terminators included; nothing when they
// do not hold it whole. Fields that run to the end take all of `bytes`.
std::optional<size_t> FieldSize(Field field, TextEncoding encoding, std::span<const uint8_t> bytes);

// Where the frames embedded in a chapter ("CHAP") or table-of-contents ("CTOC") body begin;
// nothing for other frames and for a body too short to reach them.
std::optional<size_t> EmbeddedFramesOffset(std::string_view id, std::span<const uint8_t> body);

}  // namespace sleevit
