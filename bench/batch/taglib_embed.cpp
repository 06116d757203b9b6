// The TagLib peer: for each file, open it, remove the front covers, add the new one and save as
// ID3v2.3. One process for the whole batch, like sleevit-cli.
// Usage: taglib_embed PICTURE FILE...
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using TagLib::ID3v2::AttachedPictureFrame;

TagLib::ByteVector ReadPicture(const char* path) {
    TagLib::FileStream stream(path, true);
    if (!stream.isOpen()) return {};
    return stream.readBlock(static_cast<size_t>(stream.length()));
}

bool EmbedFrontCover(const char* path, const TagLib::ByteVector& picture) {
    TagLib::MPEG::File file(path, false);
    if (!file.isValid()) return false;
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
    // Collect first: removing a frame changes the list being walked.
    std::vector<TagLib::ID3v2::Frame*> frontCovers;
    for (auto* frame : tag->frameList("APIC")) {
        auto* old = dynamic_cast<AttachedPictureFrame*>(frame);
        if (old != nullptr && old->type() == AttachedPictureFrame::FrontCover) frontCovers.push_back(frame);
    }
    for (auto* frame : frontCovers) tag->removeFrame(frame, true);

    auto cover = std::make_unique<AttachedPictureFrame>();
    cover->setMimeType("image/jpeg");
    cover->setType(AttachedPictureFrame::FrontCover);
    cover->setPicture(picture);
    tag->addFrame(cover.release());  // the tag owns its frames
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3,
                     TagLib::File::DoNotDuplicate);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PICTURE FILE...\n", argv[0]);
        return 2;
    }
    const TagLib::ByteVector picture = ReadPicture(argv[1]);
    if (picture.isEmpty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        if (!EmbedFrontCover(argv[i], picture)) {
            std::fprintf(stderr, "%s: not saved\n", argv[i]);
            status = 1;
        }
    }
    return status;
}
