/*
 * Reads the ID3v2 tag at the start of a file and reports what may trouble players. CheckFile opens
 * the file and CheckTag parses the header, converts the tag to ID3v2.3 frames and rebuilds the
 * pictures as frame objects. PictureFrameFindings then judges the pictures as a group and hands
 * each one to PictureFindings. The results are sorted by kind at the end, so the steps may add
 * them in any order.
 */
#include "embed/TagCheck.h"

#include <algorithm>
#include <array>
#include <memory>

#include "id3v2/TagVersions.h"
#include "id3v2/frames/UnknownTag.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {
namespace {

// Indexed by the value of FindingKind, so the entries must follow the enum's order and NoId3v2
// must stay its last value.
constexpr std::array<std::string_view, static_cast<size_t>(FindingKind::NoId3v2) + 1> kFindingKeys = {
    "no-front-cover",
    "front-not-first",
    "several-front-covers",
    "only-type-0",
    "progressive-jpeg",
    "png-picture",
    "cmyk-jpeg",
    "picture-too-large",
    "picture-too-small",
    "unreadable-picture",
    "utf16-description",
    "tag-over-3mib",
    "id3v2.4",
    "no-id3v2",
};

// Others may read and write the file while it is checked; the check never writes.
constexpr uint16_t kCheckOpenMode = fmOpenRead | fmShareDenyNone;

Finding About(FindingKind kind, Msg pattern, std::initializer_list<std::string_view> arguments = {}) {
    return {kind, Format(pattern, arguments)};
}

bool IsFrontCover(const PictureFrame& picture) {
    return picture.Picture && picture.Picture->PictureType == kFrontCoverType;
}

// The picture frames of the tag, as the tag stores them; other frames are of no interest here.
std::vector<std::unique_ptr<TTag>> PictureFramesIn(std::vector<ConvertedFrame>& frames) {
    std::vector<std::unique_ptr<TTag>> pictures;
    for (ConvertedFrame& frame : frames) {
        // The frame's bytes begin with its four-character ID, so at least four bytes must be
        // there.
        if (std::string_view(reinterpret_cast<const char*>(frame.Bytes.data()), 4) != "APIC") continue;
        std::unique_ptr<TTag> picture;
        // An opaque frame becomes a TUnknownTag, so the cast in PictureFramesOf gives nullptr and
        // the picture is reported as raw.
        if (frame.Opaque)
            picture = std::make_unique<TUnknownTag>();
        else
            picture = std::make_unique<TAPICTag>();
        // Takes the bytes out of the caller's frame, which must not be used for its content
        // afterwards.
        TMemoryStream stream(std::move(frame.Bytes));
        picture->LoadFromStream(stream);
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

std::string Number(int64_t value) { return std::to_string(value); }

}  // namespace

std::string_view FindingKey(FindingKind kind) { return kFindingKeys[static_cast<size_t>(kind)]; }

std::vector<Finding> InFindingOrder(std::vector<Finding> findings) {
    // Stable, so findings of one kind stay in picture order: a PNG in picture 1 is named before
    // one in picture 3.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.Kind < b.Kind; });
    return findings;
}

// Raw pictures, file icons and unreadable pictures return early with at most one finding, because
// the checks below need known dimensions and apply to covers only.
std::vector<Finding> PictureFindings(const PictureFrame& picture, const PlayerSafeLimits& limits) {
    const std::string label = PictureLabel(picture);
    if (!picture.Picture) return {About(FindingKind::UnreadablePicture, Msg::find_raw_picture, {label})};
    if (IsFileIcon(picture.Picture->PictureType)) return {};
    const PictureFacts facts = InspectPicture(picture.Picture->Picture.Bytes());
    if (facts.Kind == PictureKind::Unreadable)
        return {About(FindingKind::UnreadablePicture, Msg::find_unreadable_picture, {label, facts.Problem})};
    std::vector<Finding> findings;
    // Other JPEGs that are not baseline share this kind and differ only in the message.
    if (facts.Kind == PictureKind::Jpeg && !facts.Baseline)
        findings.push_back(About(FindingKind::ProgressiveJpeg,
                                 facts.Progressive ? Msg::find_progressive_jpeg : Msg::find_not_baseline_jpeg,
                                 {label}));
    if (facts.Kind == PictureKind::Png)
        findings.push_back(About(FindingKind::PngPicture, Msg::find_png_picture, {label}));
    if (facts.Kind == PictureKind::Jpeg && facts.Colours == JpegColours::Cmyk)
        findings.push_back(About(FindingKind::CmykJpeg, Msg::find_cmyk_jpeg, {label}));
    const std::string width = Number(facts.Width), height = Number(facts.Height);
    // Either limit alone is enough, and a value equal to its limit passes. A picture with short
    // edges but too many bytes can be reported here and as too small below.
    if (facts.LongestEdge() > limits.MaxEdge || facts.Bytes > limits.MaxBytes)
        findings.push_back(About(
            FindingKind::PictureTooLarge, Msg::find_picture_too_large,
            {label, width, height, Number(facts.Bytes), Number(limits.MaxEdge), Number(limits.MaxBytes)}));
    if (facts.LongestEdge() < kSmallestCoverEdge)
        findings.push_back(About(FindingKind::PictureTooSmall, Msg::find_picture_too_small,
                                 {label, width, height, Number(kSmallestCoverEdge)}));
    return findings;
}

// The chain below adds at most one finding about a missing front cover. Its empty case comes
// first, so front() is only called on a list that has pictures.
std::vector<Finding> PictureFrameFindings(const std::vector<PictureFrame>& pictures,
                                          const PlayerSafeLimits& limits) {
    std::vector<Finding> findings;
    const auto fronts = std::count_if(pictures.begin(), pictures.end(), IsFrontCover);
    if (pictures.empty())
        findings.push_back(About(FindingKind::NoFrontCover, Msg::find_no_picture));
    else if (pictures.size() == 1 && pictures.front().Picture && pictures.front().Picture->PictureType == 0)
        findings.push_back(About(FindingKind::OnlyType0, Msg::find_only_type_0));
    else if (fronts == 0)
        findings.push_back(About(FindingKind::NoFrontCover, Msg::find_no_front_cover));
    if (fronts > 1)
        findings.push_back(
            About(FindingKind::SeveralFrontCovers, Msg::find_several_front_covers, {Number(fronts)}));
    // A positive count ensures that the list is not empty and that the search below finds a cover.
    // With a back cover before a front cover, the message names picture 1 with its type and
    // picture 2 by number alone.
    if (fronts > 0 && !IsFrontCover(pictures.front())) {
        const auto front = std::find_if(pictures.begin(), pictures.end(), IsFrontCover);
        findings.push_back(
            About(FindingKind::FrontNotFirst, Msg::find_front_not_first,
                  {PictureLabel(pictures.front()), Format(Msg::label_picture, {Number(front->Number)})}));
    }
    for (const PictureFrame& picture : pictures) {
        for (Finding& finding : PictureFindings(picture, limits)) findings.push_back(std::move(finding));
        // Stands outside PictureFindings, so file icons and unreadable pictures are checked for
        // their description too.
        if (picture.Picture && IsWide(TextEncodingOf(picture.Picture->Encoding)))
            findings.push_back(
                About(FindingKind::Utf16Description, Msg::find_utf16_description, {PictureLabel(picture)}));
    }
    return findings;
}

std::vector<Finding> CheckFile(const std::string& fileName, const PlayerSafeLimits& limits) {
    TUnicodeFileStream file(WidePath(fileName), kCheckOpenMode);
    return CheckTag(file, limits);
}

std::vector<Finding> CheckTag(TStream& file, const PlayerSafeLimits& limits) {
    // The stream may arrive at any position, while the tag header is looked for at the very start.
    file.SetPosition(0);
    std::array<uint8_t, kTagHeaderSize> head{};
    const int64_t got = file.Read(head.data(), static_cast<int64_t>(head.size()));
    // A short file fills only part of the buffer, so the parser sees just the bytes that were
    // read; a negative count becomes zero.
    const auto header = ParseTagHeader(std::span(head).first(static_cast<size_t>(std::max<int64_t>(got, 0))));
    if (!header) return {About(FindingKind::NoId3v2, Msg::find_no_id3v2)};

    std::vector<Finding> findings;
    const uint64_t tagBytes = kTagHeaderSize + header->Extent();
    if (tagBytes > kPlayerTagLimit)
        findings.push_back(About(FindingKind::TagOver3MiB, Msg::find_tag_over_3mib,
                                 {Number(static_cast<int64_t>(tagBytes))}));
    // Taken from the header as stored, since the conversion below turns the frames into ID3v2.3.
    if (header->Major == 4) findings.push_back(About(FindingKind::Id3v24, Msg::find_id3v24));

    // The tag and not a byte more, and never more than the file holds, whatever the header claims.
    const uint64_t behindHeader =
        static_cast<uint64_t>(std::max<int64_t>(0, file.Size() - int64_t{kTagHeaderSize}));
    // With a header claiming 5000 bytes and only 1000 behind it, the body is 1000 bytes long, so a
    // false size cannot cause a huge allocation or a read past the end.
    std::vector<uint8_t> body(static_cast<size_t>(std::min<uint64_t>(header->Size, behindHeader)));
    file.ReadBuffer(body.data(), static_cast<int64_t>(body.size()));
    // The UTF-16 check later reads each picture's encoding from these frames, hence the texts are
    // asked for as stored.
    ConvertedTag tag = ConvertToV23(*header, body, behindHeader, FrameTexts::AsStored);
    // Keeps the frames alive in a named variable, because PictureFramesOf returns plain pointers
    // to them.
    const auto frames = PictureFramesIn(tag.Frames);
    for (Finding& finding : PictureFrameFindings(PictureFramesOf(frames), limits))
        findings.push_back(std::move(finding));

    // Sorting moves the tag size and version findings, added first, to their places by kind.
    return InFindingOrder(std::move(findings));
}

}  // namespace sleevit
