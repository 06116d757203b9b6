/*
 * Checks a file, mends its picture frames in memory, then reports, saves or begins a save. MendTag
 * runs the check first and loads the whole tag only if there is more to deal with than a missing
 * tag. One Repair object then edits that tag step by step, logging each change under the finding
 * it mends. A MendedTag that holds no tag means nothing changed, and neither RepairFile nor
 * BeginRepair writes in that case.
 */
#include "embed/TagRepair.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {
namespace {

// Only these kinds trigger a re-encode; a picture whose sole finding is PictureTooSmall or
// UnreadablePicture is left as it is.
bool IsMendedByReencoding(FindingKind kind) {
    return kind == FindingKind::ProgressiveJpeg || kind == FindingKind::PngPicture ||
           kind == FindingKind::CmykJpeg || kind == FindingKind::PictureTooLarge;
}

// ISO-8859-1 covers exactly the code units up to U+00FF: é (U+00E9) fits, € (U+20AC) does not. An
// empty text fits.
bool FitsLatin1(const std::u16string& text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0xFF; });
}

bool Has(const std::vector<Finding>& findings, FindingKind kind) {
    return std::any_of(findings.begin(), findings.end(), [kind](const Finding& f) { return f.Kind == kind; });
}

class Repair {
public:
    // Labels are taken before any step changes a type or the order, so messages name each picture
    // as the check did. They are keyed by frame address, which lets a moved frame still find its
    // label; a frame added after this point has none, and Label would throw for it.
    Repair(TID3v2Class& tag, const PlayerSafeLimits& limits) : tag_(tag), limits_(limits) {
        for (const PictureFrame& picture : PictureFramesOf(tag_.Frames))
            labels_[picture.Frame] = PictureLabel(picture);
    }

    void ReencodeFailingPictures() {
        for (const PictureFrame& picture : PictureFramesOf(tag_.Frames)) {
            std::vector<Finding> mended = PictureFindings(picture, limits_);
            std::erase_if(mended, [](const Finding& f) { return !IsMendedByReencoding(f.Kind); });
            if (mended.empty()) continue;
            // PictureFindings returns nothing for a raw picture, so the pointer is set once
            // `mended` is known not to be empty.
            TAPICTag& frame = *picture.Picture;
            // A picture whose data turns out damaged stays as it is; the check after the repair says so.
            std::optional<PlayerSafePicture> safe;
            try {
                safe = MakePlayerSafe(frame.Picture.Bytes(), limits_, Label(picture));
            } catch (const Exception&) {
                continue;
            }
            frame.Picture.Bytes() = std::move(safe->Bytes);
            // The MIME type has to follow the bytes, or a former PNG would still be announced as
            // image/png.
            frame.MIMEType = "image/jpeg";
            frame.Modified = true;
            // One re-encode can mend several findings: a progressive JPEG that is also too large
            // yields two changes with the same text, one under each kind.
            for (const Finding& finding : mended)
                Change(finding.Kind, Msg::fix_reencoded,
                       {Label(picture), std::to_string(safe->Width), std::to_string(safe->Height),
                        std::to_string(frame.Picture.Bytes().size())});
        }
    }

    void MakeLoneType0TheFrontCover() {
        const auto pictures = PictureFramesOf(tag_.Frames);
        // Raw pictures count towards the size, so a type 0 picture beside an unreadable one keeps
        // its type. SetPictureType sets Modified itself.
        if (pictures.size() != 1 || !pictures.front().Picture || pictures.front().Picture->PictureType != 0)
            return;
        pictures.front().Picture->SetPictureType(kFrontCoverType);
        Change(FindingKind::OnlyType0, Msg::fix_front_cover_type, {Label(pictures.front())});
    }

    // A description with any character above U+00FF stays in UTF-16, because narrowing it would
    // lose text. The text itself is not touched; the new Encoding takes effect when the frame is
    // written.
    void WriteDescriptionsInLatin1() {
        for (const PictureFrame& picture : PictureFramesOf(tag_.Frames)) {
            TAPICTag* frame = picture.Picture;
            if (!frame || !IsWide(TextEncodingOf(frame->Encoding)) || !FitsLatin1(frame->Description))
                continue;
            frame->Encoding = encLatin1;
            frame->BigEndian = false;
            frame->Modified = true;
            Change(FindingKind::Utf16Description, Msg::fix_description, {Label(picture)});
        }
    }

    // After a move the front cover is the first picture, so front() is the frame to name.
    void MoveFrontCoverFirst() {
        if (!PutFrontCoverFirst(tag_)) return;
        Change(FindingKind::FrontNotFirst, Msg::fix_front_first,
               {Label(PictureFramesOf(tag_.Frames).front())});
    }

    // No frame is touched here. The logged entry alone makes Changes non-empty, which is what gets
    // an otherwise unchanged tag saved.
    void WriteTagVersion(const std::vector<Finding>& found) {
        if (Has(found, FindingKind::Id3v24)) Change(FindingKind::Id3v24, Msg::fix_id3v23);
    }

    // What a check will find in the tag as it is now to be written.
    std::vector<Finding> Left() const {
        std::vector<Finding> left = PictureFrameFindings(PictureFramesOf(tag_.Frames), limits_);
        const uint64_t size = WrittenTagSize(tag_);
        if (size > kPlayerTagLimit)
            left.push_back(
                {FindingKind::TagOver3MiB, Format(Msg::find_tag_over_3mib, {std::to_string(size)})});
        return InFindingOrder(std::move(left));
    }

    // Has to run after the re-encoding, since it measures the tag as it would now be written. A
    // size of exactly kPlayerTagLimit counts as fitting, matching the test in Left, so the finding
    // lands either in Changes or in Left.
    void NoteTagSize(const std::vector<Finding>& found) {
        const uint64_t size = WrittenTagSize(tag_);
        if (Has(found, FindingKind::TagOver3MiB) && size <= kPlayerTagLimit)
            Change(FindingKind::TagOver3MiB, Msg::fix_tag_shrinks, {std::to_string(size)});
    }

    std::vector<Finding> Changes() const { return InFindingOrder(changes_); }

private:
    void Change(FindingKind kind, Msg pattern, std::initializer_list<std::string_view> arguments = {}) {
        changes_.push_back({kind, Format(pattern, arguments)});
    }

    // A picture as the file had it, numbered and named as the check named it.
    const std::string& Label(const PictureFrame& picture) const { return labels_.at(picture.Frame); }

    // Tag and limits are borrowed and must outlive this object; the steps edit the tag in place.
    TID3v2Class& tag_;
    const PlayerSafeLimits& limits_;
    std::map<const TTag*, std::string> labels_;
    std::vector<Finding> changes_;
};

// The file's tag mended in memory, with what changed; no tag when there is nothing to mend.
struct MendedTag {
    RepairReport Report;
    std::unique_ptr<TID3v2Class> Tag;
};

MendedTag MendTag(const std::string& fileName, const PlayerSafeLimits& limits,
                  const std::function<void()>& read) {
    MendedTag mended;
    RepairReport& report = mended.Report;
    const std::vector<Finding> found = CheckFile(fileName, limits);
    // Without an ID3v2 tag there is nothing to mend, so this returns before the tag is loaded and
    // before `read` is called.
    if (found.empty() || (found.size() == 1 && found.front().Kind == FindingKind::NoId3v2)) {
        report.Left = found;
        return mended;
    }
    auto tag = std::make_unique<TID3v2Class>(WidePath(fileName));
    if (read) read();
    Repair repair(*tag, limits);
    repair.ReencodeFailingPictures();
    repair.MakeLoneType0TheFrontCover();
    repair.WriteDescriptionsInLatin1();
    repair.MoveFrontCoverFirst();
    repair.WriteTagVersion(found);
    repair.NoteTagSize(found);
    report.Changes = repair.Changes();
    report.Left = repair.Left();
    // Findings may remain without any change: a file whose only finding is PictureTooSmall has it
    // in Left, and its tag is dropped here unsaved.
    if (!report.Changes.empty()) mended.Tag = std::move(tag);
    return mended;
}

}  // namespace

RepairReport RepairFile(const std::string& fileName, const PlayerSafeLimits& limits, bool dryRun) {
    MendedTag mended = MendTag(fileName, limits, {});
    if (!mended.Tag || dryRun) return mended.Report;
    // A false answer from Save becomes an exception, so Written is set only after a save that
    // succeeded.
    if (!mended.Tag->Save()) throw *mended.Tag->SaveFailure();
    mended.Report.Written = true;
    return mended.Report;
}

BegunRepair BeginRepair(const std::string& fileName, const PlayerSafeLimits& limits,
                        const std::function<void()>& read) {
    MendedTag mended = MendTag(fileName, limits, read);
    BegunRepair begun{std::move(mended.Report), std::nullopt};
    if (mended.Tag) begun.Save.emplace(mended.Tag->BeginSave());
    return begun;
}

}  // namespace sleevit
