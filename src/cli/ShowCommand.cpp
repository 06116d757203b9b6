// show: the frames of each file as the tag library reads them.
#include <sodium.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "id3v2/APICTag.h"
#include "id3v2/COMMTag.h"
#include "id3v2/ID3v1Tag.h"
#include "id3v2/ID3v2Class.h"
#include "id3v2/PRIVTag.h"
#include "id3v2/TxxxTag.h"
#include "id3v2/UnknownTag.h"
#include "id3v2/WURLTag.h"
#include "id3v2/WXXXTag.h"
#include "platform/Text.h"

namespace sleevit::cli {
namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char digits[3];
    for (const uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        out += digits;
    }
    return out;
}

std::string Sha256(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> digest(crypto_hash_sha256_BYTES);
    crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
    return Hex(digest);
}

// Single-byte fields hold one character per stored byte; show them as text.
std::string Bytes8(const std::string& latin1) { return Latin1ToUtf8(latin1); }

Json DescribeFrame(const TTag& frame) {
    Json out;
    out["id"] = Bytes8(frame.FrameIDString());
    out["size"] = frame.GetSize();
    out["flags"] = Hex({frame.Flags[0], frame.Flags[1]});
    if (const auto* picture = dynamic_cast<const TAPICTag*>(&frame)) {
        out["class"] = "TAPICTag";
        out["encoding"] = picture->Encoding;
        out["mime_type"] = Bytes8(picture->MIMEType);
        out["picture_type"] = picture->PictureType;
        out["description"] = Utf16ToUtf8(picture->Description);
        out["data_size"] = picture->Picture.Bytes().size();
        out["sha256"] = Sha256(picture->Picture.Bytes());
    } else if (const auto* text = dynamic_cast<const TTxxxTag*>(&frame)) {
        out["class"] = "TTxxxTag";
        out["encoding"] = text->Encoding;
        out["text"] = Utf16ToUtf8(text->Text);
        if (!text->TrailingBytes.empty()) out["trailing_bytes"] = Hex(text->TrailingBytes);
    } else if (const auto* userUrl = dynamic_cast<const TWXXXTag*>(&frame)) {
        out["class"] = "TWXXXTag";
        out["encoding"] = userUrl->Encoding;
        out["description"] = Utf16ToUtf8(userUrl->Description);
        out["url"] = Bytes8(userUrl->URL);
    } else if (const auto* url = dynamic_cast<const TWURLTag*>(&frame)) {
        out["class"] = "TWURLTag";
        out["url"] = Bytes8(url->URL);
    } else if (const auto* comment = dynamic_cast<const TCOMMTag*>(&frame)) {
        out["class"] = "TCOMMTag";
        out["encoding"] = comment->Encoding;
        out["language"] = Bytes8(std::string(comment->Language.begin(), comment->Language.end()));
        out["description"] = Utf16ToUtf8(comment->Description);
        out["text"] = Utf16ToUtf8(comment->Text);
    } else if (const auto* priv = dynamic_cast<const TPRIVTag*>(&frame)) {
        out["class"] = "TPRIVTag";
        out["owner"] = Bytes8(priv->Owner);
        out["data_size"] = priv->Data.Bytes().size();
        out["sha256"] = Sha256(priv->Data.Bytes());
    } else if (const auto* v1 = dynamic_cast<const TID3v1Tag*>(&frame)) {
        out["class"] = "TID3v1Tag";
        out["title"] = v1->Title;
        out["artist"] = v1->Artist;
        out["album"] = v1->Album;
        out["year"] = v1->Year;
        out["comment"] = v1->Comment;
        out["track"] = v1->Track;
        out["genre"] = v1->Genre;
        out["is_v11"] = v1->IsV11;
    } else if (const auto* raw = dynamic_cast<const TUnknownTag*>(&frame)) {
        out["class"] = "TUnknownTag";
        out["data_size"] = raw->Data.Bytes().size();
        out["sha256"] = Sha256(raw->Data.Bytes());
    }
    return out;
}

Json DescribeFile(const std::string& file) {
    const TID3v2Class tag(WidePath(file));
    Json out;
    out["file"] = ReadablePath(file);
    out["has_tag"] = tag.HasTag;
    out["tag_size"] = tag.TagSize;
    out["frames"] = Json::array();
    for (int i = 0; i < tag.Count(); ++i) out["frames"].push_back(DescribeFrame(*tag.GetTag(i)));
    return out;
}

}  // namespace

void AddShowCommand(CLI::App& app, int& status) {
    AddDescribeCommand(app, "show", "Show the frames of each FILE as the tag library reads them",
                       DescribeFile, status);
}

}  // namespace sleevit::cli
