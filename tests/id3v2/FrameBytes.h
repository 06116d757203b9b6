#pragma once
// Builds frames from bytes and drives frame classes the way the tag container does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "id3v2/Tag.h"
#include "platform/Text.h"
#include "support/TestFiles.h"

namespace sleevit::test {

inline Bytes FrameBytes(std::string_view id, const Bytes& body, Bytes flags = {0, 0}) {
    const auto size = static_cast<uint32_t>(body.size());
    Bytes header(id.begin(), id.end());
    for (int shift : {24, 16, 8, 0}) header.push_back(static_cast<uint8_t>(size >> shift));
    return Concat({header, flags, body});
}

// Reads a frame of class T from `frame` followed by bytes of another frame, and checks
// that exactly the frame was consumed.
template <class T>
std::unique_ptr<T> LoadFrame(const Bytes& frame) {
    TMemoryStream stream(Concat({frame, Text("NEXT")}));
    auto tag = std::make_unique<T>();
    EXPECT_TRUE(tag->LoadFromStream(stream));
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(frame.size()))
        << "the frame must consume header and body";
    EXPECT_FALSE(tag->Modified);
    return tag;
}

// What SaveToStream writes; checks that it writes GetSize() bytes.
inline Bytes Written(TTag& tag) {
    TMemoryStream stream;
    EXPECT_TRUE(tag.SaveToStream(stream));
    EXPECT_EQ(stream.Size(), tag.GetSize()) << "GetSize must match what SaveToStream writes";
    EXPECT_FALSE(tag.Modified);
    return stream.Bytes();
}

template <class T>
Bytes RoundTrip(const Bytes& frame) {
    return Written(*LoadFrame<T>(frame));
}

// A summary field's value as one line of text; carried content as its bytes in hexadecimal.
inline std::string ShownValue(const FrameFieldValue& value) {
    struct Show {
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(int64_t number) const { return std::to_string(number); }
        std::string operator()(bool flag) const { return flag ? "yes" : "no"; }
        std::string operator()(const FramePayload& payload) const {
            return "bytes " + HexDigits(payload.Bytes);
        }
    };
    return std::visit(Show{}, value);
}

}  // namespace sleevit::test
