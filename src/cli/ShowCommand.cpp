// show: the frames of each file as the tag library reads them.
#include <sodium.h>

#include <span>
#include <string>
#include <variant>
#include <vector>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "id3v2/ID3v2Class.h"
#include "platform/Text.h"

namespace sleevit::cli {
namespace {

std::string Sha256(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> digest(crypto_hash_sha256_BYTES);
    crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
    return HexDigits(digest);
}

// Stores one field under its own name, with the JSON type following the variant's alternative. A
// payload's bytes are not printed: they are reduced to their length and a hash, so a payload field
// named X gives X_size and sha256.
void PutField(Json& out, const FrameField& field) {
    struct Put {
        Json& out;
        const std::string& name;
        void operator()(const std::string& text) const { out[name] = text; }
        void operator()(int64_t number) const { out[name] = number; }
        void operator()(bool flag) const { out[name] = flag; }
        void operator()(const FramePayload& payload) const {
            out[name + "_size"] = payload.Bytes.size();
            out["sha256"] = Sha256(payload.Bytes);
        }
    };
    // Put only refers to out and to the field's name, so it must not outlive this call. A new
    // alternative in the variant needs an overload here, or the visit does not compile.
    std::visit(Put{out, field.Name}, field.Value);
}

Json DescribeFrame(const TTag& frame) {
    Json out;
    // The id's bytes as they stand, one character each.
    out["id"] = Latin1ToUtf8(frame.FrameIDString());
    out["size"] = frame.GetSize();
    out["flags"] = HexDigits(frame.Flags);
    const FrameSummary summary = frame.Summary();
    out["class"] = summary.Kind;
    for (const FrameField& field : summary.Fields) PutField(out, field);
    return out;
}

Json DescribeFile(const std::string& file) {
    const TID3v2Class tag(WidePath(file));
    Json out;
    out["file"] = ReadablePath(file);
    out["has_tag"] = tag.HasTag;
    out["tag_size"] = tag.TagSize;
    out["frames"] = Json::array();
    // GetTag's result is dereferenced without a check, so the index has to stay below Count().
    // With no frames the loop does nothing and "frames" stays the empty array set above.
    for (int i = 0; i < tag.Count(); ++i) out["frames"].push_back(DescribeFrame(*tag.GetTag(i)));
    return out;
}

}  // namespace

void AddShowCommand(CLI::App& app, int& status) {
    AddDescribeCommand(app, "show", "Show the frames of each FILE as the tag library reads them",
                       DescribeFile, status);
}

}  // namespace sleevit::cli
