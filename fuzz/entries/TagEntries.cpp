// Fuzz targets for the tag container, the picture embedder, the quick readers and the picture
// format detection: everything that reads an MP3 file or a picture file from the user's disk.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "embed/TagImager.h"
#include "entries/FuzzEntries.h"
#include "entries/WorkFolder.h"
#include "id3v2/FrameWalker.h"
#include "id3v2/ID3v1Tag.h"
#include "id3v2/ID3v2Class.h"
#include "id3v2/TagVersions.h"
#include "id3v2/frames/APICTag.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "readers/BufferedReadStream.h"
#include "readers/ID3v1.h"
#include "readers/ID3v2.h"
#include "readers/ReaderSupport.h"

namespace sleevit::fuzz {
namespace {

using Bytes = std::vector<uint8_t>;

// A block size that puts block borders everywhere, inside headers too, unlike the quick
// reader's own; what the walker sees must not depend on it.
constexpr size_t kOddBlockSize = 61;
// An ID3v1 record takes the file's last 128 bytes.
constexpr size_t kRecordSize = 128;
constexpr uint8_t kFrontCover = 3;
// DetectPictureFormat reads this many bytes from the file's start.
constexpr size_t kPictureHeadBytes = 18;

// The smallest file DetectPictureFormat takes for PNG: the signature and the start of IHDR.
const Bytes kCoverPicture{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                          'I',  'H', 'D', 'R', 0,    0,    0,    1,    0, 0, 0, 1};

Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

bool IsRecord(const TTag& frame) { return dynamic_cast<const TID3v1Tag*>(&frame) != nullptr; }
bool IsPicture(const TTag& frame) { return frame.FrameIDString() == "APIC"; }

// A file the container refuses to read is reported to the user; nothing more to test then.
std::unique_ptr<TID3v2Class> OpenContainer(const std::filesystem::path& path) {
    try {
        return std::make_unique<TID3v2Class>(Utf8ToUtf16(path.string()));
    } catch (const Exception&) {
        return nullptr;
    }
}

// Each frame that is not deleted as the bytes it saves (its id in front), after checking that
// it writes exactly the size it announces, which the container relies on to place the audio.
std::vector<Bytes> SavedFrames(const TID3v2Class& tag, bool picturesToo = true) {
    std::vector<Bytes> frames;
    for (const auto& frame : tag.Frames) {
        if (frame->Deleted || (!picturesToo && IsPicture(*frame))) continue;
        TMemoryStream stream;
        frame->SaveToStream(stream);
        if (!IsRecord(*frame))
            Check(stream.Size() == frame->GetSize(),
                  frame->FrameIDString() + " wrote another size than announced");
        const std::string id = frame->FrameIDString();
        Bytes bytes(id.begin(), id.end());
        bytes.insert(bytes.end(), stream.Bytes().begin(), stream.Bytes().end());
        frames.push_back(std::move(bytes));
    }
    return frames;
}

size_t AudioStart(const TID3v2Class& tag) { return tag.HasTag ? kTagHeaderSize + tag.TagSize : 0; }

bool HasRecord(const TID3v2Class& tag) {
    return std::any_of(tag.Frames.begin(), tag.Frames.end(), [](const auto& f) { return IsRecord(*f); });
}

// The bytes between the tag and the ID3v1 record; nothing when the record overlaps the tag.
std::optional<Bytes> Audio(std::span<const uint8_t> file, size_t audioStart, bool hasRecord) {
    const auto behind = file.subspan(std::min(audioStart, file.size()));
    const size_t record = hasRecord ? kRecordSize : 0;
    if (behind.size() < record) return std::nullopt;
    return Bytes(behind.begin(), behind.end() - static_cast<std::ptrdiff_t>(record));
}

// A save that drops the whole tag leaves the audio at the file's start. Audio that begins like
// a tag (a second tag behind the first, as some taggers leave) is then read as the file's tag:
// the bytes are all as they were, but the frames read back are that tag's.
bool ReadsAsAnotherTag(const TID3v2Class& saved, std::span<const uint8_t> file) {
    return !saved.HasTag && file.size() >= 3 && file[0] == 'I' && file[1] == 'D' && file[2] == '3';
}

std::vector<const TAPICTag*> PicturesOf(const TID3v2Class& tag) {
    std::vector<const TAPICTag*> pictures;
    for (const auto& frame : tag.Frames)
        if (const auto* picture = dynamic_cast<const TAPICTag*>(frame.get())) pictures.push_back(picture);
    return pictures;
}

auto Fields(const TID3v2& r) {
    return std::tie(r.Exists, r.Version, r.TagSize, r.Title, r.Artist, r.Album, r.Track, r.TrackText, r.Year,
                    r.Genre, r.Comment, r.Composer, r.Encoder, r.Rights, r.Language, r.Link, r.AudioSize);
}

auto Fields(const TID3v1& r) {
    return std::tie(r.Exists, r.Version, r.Title, r.Artist, r.Album, r.Year, r.Comment, r.Track, r.GenreID,
                    r.HasLyrics, r.LyricsSize, r.ImageLinks, r.Author, r.Lyrics);
}

// Reads the input from memory and from a file: both ways must see the same texts.
template <typename Reader>
void CompareReadWays(FuzzInput input, std::string_view fileName) {
    Reader fromMemory;
    TMemoryStream stream(Bytes(input.begin(), input.end()));
    const bool readFromMemory = fromMemory.ReadFromStream(stream);
    Reader fromFile;
    const bool readFromFile = fromFile.ReadFromFile(WriteWorkFile(fileName, input).string());
    Check(readFromMemory == readFromFile && Fields(fromMemory) == Fields(fromFile),
          "the reader sees a file and the same bytes in memory differently");
}

auto FieldsOf(const WalkedFrame& f) {
    return std::tie(f.Id, f.Flags, f.HeaderOffset, f.BodyOffset, f.BodySize, f.RegularId);
}

bool SameFrames(const std::vector<WalkedFrame>& a, const std::vector<WalkedFrame>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return FieldsOf(x) == FieldsOf(y); });
}

bool SameWalk(const FrameWalk& a, const FrameWalk& b) {
    return a.Layout.IdLength == b.Layout.IdLength && a.Layout.SyncsafeSizes == b.Layout.SyncsafeSizes &&
           a.End == b.End && a.Stop == b.Stop && SameFrames(a.Frames, b.Frames) &&
           a.Overrun.has_value() == b.Overrun.has_value() &&
           (!a.Overrun || FieldsOf(*a.Overrun) == FieldsOf(*b.Overrun));
}

}  // namespace

void FrameWalker(FuzzInput input) {
    TMemoryStream stream(Bytes(input.begin(), input.end()));
    BufferedReadStream blocks(stream, kOddBlockSize);
    const auto size = static_cast<int64_t>(input.size());
    for (const uint8_t major : {2, 3, 4}) {
        const FrameWalk held = WalkFrames(major, input);
        Check(SameWalk(held, WalkFrames(major, input.size(), StreamPeek(blocks, 0, size))),
              "the walker sees bytes in memory and the same bytes peeked from a stream differently");
        Check(held.End <= input.size(), "the walk ended past its area");
        FrameChainStartsIn(input, held.End, held.Layout);
    }
    // Both callers over the input as a tag: the library's conversion and the quick reader.
    if (const auto header = ParseTagHeader(input)) {
        const auto body = input.subspan(kTagHeaderSize)
                              .first(std::min<size_t>(header->Size, input.size() - kTagHeaderSize));
        try {
            ConvertToV23(*header, body, input.size() - kTagHeaderSize);
        } catch (const Exception&) {
            // a tag larger than the file: reported to the user as a read error
        }
    }
    TID3v2 reader;
    reader.ReadFromStream(stream);
}

void TagContainer(FuzzInput input) {
    const auto path = WriteWorkFile("container.mp3", input);
    const auto tag = OpenContainer(path);
    if (!tag) return;
    const auto audioBefore = Audio(input, AudioStart(*tag), HasRecord(*tag));
    const auto framesBefore = SavedFrames(*tag);
    try {
        Check(tag->Save(), "an unchanged tag could not replace the file");
    } catch (const EID3LibSaveException&) {
        return;  // a tag that cannot be written back faithfully is refused untouched
    }
    const Bytes saved = ReadBytes(path);
    if (audioBefore)
        Check(Audio(saved, AudioStart(*tag), HasRecord(*tag)) == audioBefore,
              "the bytes behind the tag changed");
    if (ReadsAsAnotherTag(*tag, saved)) return;
    const auto again = OpenContainer(path);
    Check(again != nullptr, "the saved file cannot be read again");
    Check(SavedFrames(*again) == framesBefore, "the frames read back differ from the frames saved");
}

// Each file state is read once: the tag the imager opens is the one checked before embedding, and
// the tag read to check the embedding is the one the imager then strips.
void Embedder(FuzzInput input) {
    static const auto cover = WriteWorkFile("cover.png", kCoverPicture);
    const auto path = WriteWorkFile("embedder.mp3", input);
    Ttagimager imager;
    imager.Tag = OpenContainer(path);
    if (!imager.Tag) return;
    const auto othersBefore = SavedFrames(*imager.Tag, false);
    const auto audioBefore = Audio(input, AudioStart(*imager.Tag), HasRecord(*imager.Tag));

    try {
        imager.AddPicture(cover.string(), kFrontCover);
    } catch (const Exception&) {
        return;  // refused with a message for the user
    }
    imager.Tag = OpenContainer(path);
    Check(imager.Tag != nullptr, "the file cannot be read after embedding");
    const TID3v2Class& embedded = *imager.Tag;
    const auto pictures = PicturesOf(embedded);
    Check(std::count_if(pictures.begin(), pictures.end(),
                        [](const TAPICTag* p) { return p->PictureType == kFrontCover; }) == 1,
          "embedding left other than one front cover");
    Check(std::any_of(pictures.begin(), pictures.end(),
                      [](const TAPICTag* p) { return p->Picture.Bytes() == kCoverPicture; }),
          "the embedded picture's bytes differ");
    Check(SavedFrames(embedded, false) == othersBefore, "embedding changed frames that are no pictures");
    if (audioBefore)
        Check(Audio(ReadBytes(path), AudioStart(embedded), HasRecord(embedded)) == audioBefore,
              "embedding changed the bytes behind the tag");

    try {
        imager.RemoveAllPictures();
    } catch (const Exception& error) {
        throw FuzzFinding(std::string("a file just written cannot lose its pictures: ") + error.what());
    }
    const Bytes saved = ReadBytes(path);
    if (audioBefore)
        Check(Audio(saved, AudioStart(*imager.Tag), HasRecord(*imager.Tag)) == audioBefore,
              "removing the pictures changed the bytes behind the tag");
    const bool readsAsAnotherTag = ReadsAsAnotherTag(*imager.Tag, saved);
    imager.CloseFile();
    if (readsAsAnotherTag) return;
    const auto stripped = OpenContainer(path);
    Check(stripped != nullptr, "the file cannot be read after removing the pictures");
    Check(std::none_of(stripped->Frames.begin(), stripped->Frames.end(),
                       [](const auto& f) { return IsPicture(*f); }),
          "a picture survived removing them all");
    Check(SavedFrames(*stripped, false) == othersBefore, "removing the pictures changed other frames");
}

void ID3v2Reader(FuzzInput input) { CompareReadWays<TID3v2>(input, "id3v2.mp3"); }

void ID3v1Reader(FuzzInput input) { CompareReadWays<TID3v1>(input, "id3v1.mp3"); }

void PictureFormatDetection(FuzzInput input) {
    const auto path = WriteWorkFile("picture", input).string();
    PictureFormat format = PictureFormat::None;
    try {
        format = TAPICTag::DetectPictureFormat(path);
    } catch (const EReadError&) {
        // Both raise it for a file shorter than the bytes that tell the format.
        Check(input.size() < kPictureHeadBytes, "a file long enough to tell its format was not read");
        return;
    }
    TAPICTag frame;
    const int result = frame.LoadFromFile(path);
    Check((result == kPictureLoaded) == (format != PictureFormat::None), "detection and loading disagree");
    if (result == kPictureLoaded)
        Check(frame.MIMEType == PictureMIMEType(format) &&
                  frame.Picture.Bytes() == Bytes(input.begin(), input.end()),
              "a loaded picture does not carry its file's type and bytes");
}

}  // namespace sleevit::fuzz
