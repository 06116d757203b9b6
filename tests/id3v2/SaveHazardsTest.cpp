// What an ordinary but hostile world does to a full rewrite: parallel saves, things planted at
// the temporary file's name, links, attributes, another program's late change, file names that
// are no UTF-8, a file-size limit. Each row arranges the folder, may act between the writing of
// the new file and its rename, and then checks every entry of the folder, byte for byte, and
// the message of the save.
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>

#include "id3v2/ContainerTestFiles.h"
#include "id3v2/ID3v2Class.h"
#include "platform/Exceptions.h"
#include "support/FileSizeLimit.h"
#include "support/Unprivileged.h"

namespace sleevit {
namespace {

namespace fs = std::filesystem;
using namespace test;

class HookedContainer : public TID3v2Class {
public:
    using TID3v2Class::TID3v2Class;
    std::function<void()> Hook;

protected:
    void BeforeReplacing(const std::u16string&) override {
        if (Hook) Hook();
    }
};

// One entry of a folder as the checks see it.
struct Entry {
    Bytes bytes;
    fs::path linkTo;
    bool folder = false;
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& entry) {
    if (entry.folder) return out << "folder";
    if (!entry.linkTo.empty()) return out << "link to " << entry.linkTo;
    return out << entry.bytes.size() << " bytes";
}

Entry File(Bytes bytes) { return {std::move(bytes), {}, false}; }
Entry Link(fs::path to) { return {{}, std::move(to), false}; }
Entry Folder() { return {{}, {}, true}; }

// Everything below `root`, links not followed, by path relative to it.
std::map<std::string, Entry> EntriesBelow(const fs::path& root) {
    std::map<std::string, Entry> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(root).string();
        if (it->is_symlink()) {
            entries[name] = Link(fs::read_symlink(it->path()));
        } else if (it->is_directory()) {
            entries[name] = Folder();
        } else {
            entries[name] = File(ReadFileBytes(it->path()));
        }
    }
    return entries;
}

std::optional<Bytes> Attribute(const fs::path& file, const char* name) {
    Bytes value(4096);
    const ssize_t size = getxattr(file.c_str(), name, value.data(), value.size());
    if (size < 0) return std::nullopt;
    value.resize(static_cast<size_t>(size));
    return value;
}

// An access ACL in the kernel's attribute form: user::rw-, user:65534:r--, group::r--,
// mask::r--, other::---.
Bytes AccessAcl() {
    const auto entry = [](uint16_t tag, uint16_t perm, uint32_t id) {
        return Bytes{static_cast<uint8_t>(tag),      static_cast<uint8_t>(tag >> 8),
                     static_cast<uint8_t>(perm),     static_cast<uint8_t>(perm >> 8),
                     static_cast<uint8_t>(id),       static_cast<uint8_t>(id >> 8),
                     static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24)};
    };
    constexpr uint32_t kUndefined = 0xFFFFFFFF;
    return Concat({{2, 0, 0, 0},
                   entry(0x01, 6, kUndefined),
                   entry(0x02, 4, 65534),
                   entry(0x04, 4, kUndefined),
                   entry(0x10, 4, kUndefined),
                   entry(0x20, 0, kUndefined)});
}

// What one row works with. `arrange` fills it; the runner saves `song` with one frame added.
struct Scene {
    fs::path dir;
    fs::path song;
    // Every entry below dir after the save, by relative path.
    std::map<std::string, Entry> expected;
    // The save's message; empty when it succeeds.
    std::string message;
    std::optional<rlim_t> sizeLimit;
    // Checks beyond the entries, run after the save.
    std::function<void()> alsoCheck;
    // Why this row cannot run here.
    std::string skip;
};

const Bytes kFrame = RawFrame("XYZ1", 30);
const Bytes kOtherFrame = RawFrame("XYZ2", 40);

// A file without a tag, and what adding a frame makes of it (a full rewrite).
Bytes Song(uint32_t seed) { return NoiseBytes(20000, seed); }
Bytes Saved(const Bytes& song, const Bytes& frame = kFrame) { return Concat({V23Tag(256, {frame}), song}); }

// Saves `file` with `frame` added, from another container; fails the test if that fails.
void SaveAnother(const fs::path& file, const Bytes& frame) {
    TID3v2Class other(Wide(file));
    other.AddTag(NewFrame(frame));
    EXPECT_TRUE(other.Save());
}

struct Hazard {
    const char* name;
    std::function<void(Scene&)> arrange;
    // Runs between the writing of the new file and its rename.
    std::function<void(Scene&)> during;
    // Runs right after the new file and the old one swapped names, before the old one's last check.
    std::function<void(Scene&)> afterSwap = nullptr;
};

// What the running row does after the swap.
std::function<void()> onSwap;
void RunOnSwap() {
    if (onSwap) onSwap();
}

const Hazard kHazards[] = {
    {"two saves at once of song.mp3 and song.MP3",
     [](Scene& s) {
         s.song = s.dir / "song.mp3";
         WriteFileBytes(s.song, Song(1));
         WriteFileBytes(s.dir / "song.MP3", Song(2));
         s.expected = {{"song.mp3", File(Saved(Song(1)))}, {"song.MP3", File(Saved(Song(2), kOtherFrame))}};
     },
     [](Scene& s) { SaveAnother(s.dir / "song.MP3", kOtherFrame); }},

    {"two saves at once of names so long that their temporary names are cut to one",
     [](Scene& s) {
         const std::string stem(248, 'a');
         s.song = s.dir / (stem + "one.mp3");
         WriteFileBytes(s.song, Song(1));
         WriteFileBytes(s.dir / (stem + "one.MP3"), Song(2));
         s.expected = {{stem + "one.mp3", File(Saved(Song(1)))},
                       {stem + "one.MP3", File(Saved(Song(2), kOtherFrame))}};
     },
     // The other save finds our live temporary file at its first name and must leave it be.
     [](Scene& s) { SaveAnother(s.dir / (std::string(248, 'a') + "one.MP3"), kOtherFrame); }},

    {"a leftover of a crashed save at the temporary name",
     [](Scene& s) {
         s.song = s.dir / "song.mp3";
         WriteFileBytes(s.song, Song(1));
         WriteFileBytes(s.dir / "song.mp3.$$$", Text("half a file"));
         s.expected = {{"song.mp3", File(Saved(Song(1)))}};
     },
     nullptr},

    {"a file of another user planted at the temporary name",
     [](Scene& s) {
         if (geteuid() != 0) {
             s.skip = "only an administrator can give a file to another user";
             return;
         }
         s.song = s.dir / "song.mp3";
         WriteFileBytes(s.song, Song(1));
         WriteFileBytes(s.dir / "song.mp3.$$$", Text("theirs"));
         ASSERT_EQ(lchown((s.dir / "song.mp3.$$$").c_str(), kNobody, kNobody), 0);
         // The save takes the next name; the planted file is no leftover of ours.
         s.expected = {{"song.mp3", File(Saved(Song(1)))}, {"song.mp3.$$$", File(Text("theirs"))}};
     },
     nullptr},

    {"a leftover of the saved file's owner, the file saved by the administrator",
     [](Scene& s) {
         if (geteuid() != 0) {
             s.skip = "only an administrator can save another user's file";
             return;
         }
         s.song = s.dir / "song.mp3";
         WriteFileBytes(s.song, Song(1));
         WriteFileBytes(s.dir / "song.mp3.$$$", Text("the administrator's own"));
         WriteFileBytes(s.dir / "song.mp3.1.$$$", Text("half a file"));
         for (const char* name : {"song.mp3", "song.mp3.1.$$$"})
             ASSERT_EQ(lchown((s.dir / name).c_str(), kNobody, kNobody), 0);
         // A save gives its temporary file the saved file's owner: a file of another owner, even
         // the saving user's, is none.
         s.expected = {{"song.mp3", File(Saved(Song(1)))},
                       {"song.mp3.$$$", File(Text("the administrator's own"))}};
     },
     nullptr},

    {"a dangling link planted at the temporary name",
     [](Scene& s) {
         s.song = s.dir / "song.mp3";
         WriteFileBytes(s.song, Song(1));
         fs::create_directory(s.dir / "elsewhere");
         fs::create_symlink(s.dir / "elsewhere" / "victim", s.dir / "song.mp3.$$$");
         s.expected = {{"song.mp3", File(Saved(Song(1)))},
                       {"song.mp3.$$$", Link(s.dir / "elsewhere" / "victim")},
                       {"elsewhere", Folder()}};
     },
     nullptr},

    {"a link to a file in another folder",
     [](Scene& s) {
         fs::create_directory(s.dir / "music");
         fs::create_directory(s.dir / "store");
         WriteFileBytes(s.dir / "store" / "real.mp3", Song(1));
         s.song = s.dir / "music" / "song.mp3";
         fs::create_symlink("../store/real.mp3", s.song);
         s.expected = {{"music", Folder()},
                       {"music/song.mp3", Link("../store/real.mp3")},
                       {"store", Folder()},
                       {"store/real.mp3", File(Saved(Song(1)))}};
     },
     nullptr},

    {"extended attributes and an ACL",
     [](Scene& s) {
         s.song = s.dir / "song.mp3";
         WriteFileBytes(s.song, Song(1));
         const Bytes note = Text("kept");
         const Bytes acl = AccessAcl();
         if (setxattr(s.song.c_str(), "user.sleevit.note", note.data(), note.size(), 0) != 0 ||
             setxattr(s.song.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
             s.skip = "the temporary folder's file system takes no user attributes or ACLs";
             return;
         }
         const auto aclBefore = Attribute(s.song, "system.posix_acl_access");
         const auto modeBefore = fs::status(s.song).permissions();
         s.expected = {{"song.mp3", File(Saved(Song(1)))}};
         s.alsoCheck = [s, note, aclBefore, modeBefore] {
             EXPECT_EQ(Attribute(s.song, "user.sleevit.note"), note);
             EXPECT_EQ(Attribute(s.song, "system.posix_acl_access"), aclBefore);
             EXPECT_EQ(fs::status(s.song).permissions(), modeBefore);
         };
     },
     nullptr},

    {"another program changes the file between the copy and the rename",
     [](Scene& s) {
         s.song = s.dir / "song.mp3";
         WriteFileBytes(s.song, Song(1));
         s.expected = {{"song.mp3", File(Concat({Song(1), Text("their change")}))}};
         s.message =
             "Can not save " + s.song.string() + ": another program changed the file since it was read.";
     },
     // It ignores our lock, as programs that take none do.
     [](Scene& s) { std::ofstream(s.song, std::ios::binary | std::ios::app) << "their change"; }},

    {"another program writes into the file in the instant the names are swapped",
     [](Scene& s) {
         s.song = s.dir / "song.mp3";
         WriteFileBytes(s.song, Song(1));
         s.expected = {{"song.mp3", File(Concat({Song(1), Text("their change")}))}};
         s.message =
             "Can not save " + s.song.string() + ": another program changed the file since it was read.";
     },
     nullptr,
     // It writes through the descriptor it holds; the file's name has just moved to the temporary one.
     [](Scene& s) {
         std::ofstream(s.dir / "song.mp3.$$$", std::ios::binary | std::ios::app) << "their change";
     }},

    {"another program puts its own file at the temporary name before the rename",
     [](Scene& s) {
         s.song = s.dir / "song.mp3";
         WriteFileBytes(s.song, Song(1));
         s.expected = {{"song.mp3", File(Song(1))}, {"song.mp3.$$$", File(Text("theirs"))}};
         s.message = "Could not replace " + s.song.string() +
                     " with its rewritten copy! Another program took the place of the temporary file.";
     },
     [](Scene& s) {
         fs::remove(s.dir / "song.mp3.$$$");
         WriteFileBytes(s.dir / "song.mp3.$$$", Text("theirs"));
     }},

    {"a name that is no UTF-8 beside its U+FFFD twin",
     [](Scene& s) {
         s.song = s.dir / "x\xFF.mp3";
         WriteFileBytes(s.song, Song(1));
         WriteFileBytes(s.dir / "x\xEF\xBF\xBD.mp3", Song(1));
         s.expected = {{"x\xFF.mp3", File(Saved(Song(1)))}, {"x\xEF\xBF\xBD.mp3", File(Song(1))}};
     },
     nullptr},

    {"a file-size limit, its signal left at its default",
     [](Scene& s) {
         s.song = s.dir / "song.mp3";
         WriteFileBytes(s.song, Song(1));
         s.sizeLimit = 4096;
         s.expected = {{"song.mp3", File(Song(1))}};
         s.message = "Stream write error: " + (s.dir / "song.mp3.$$$").string() + ": File too large";
     },
     nullptr},
};

TEST(SaveHazards, EveryFileKeepsItsBytesOrGetsItsOwnNewOnesAndTheMessageSaysWhy) {
    SetSwapObserver(RunOnSwap);
    for (const Hazard& hazard : kHazards) {
        SCOPED_TRACE(hazard.name);
        TempDir dir;
        Scene scene;
        scene.dir = dir.Path();
        hazard.arrange(scene);
        if (!scene.skip.empty()) {
            std::cout << "row \"" << hazard.name << "\" skipped: " << scene.skip << '\n';
            continue;
        }
        std::string message;
        {
            HookedContainer tag(Wide(scene.song));
            tag.AddTag(NewFrame(kFrame));
            if (hazard.during) tag.Hook = [&] { hazard.during(scene); };
            if (hazard.afterSwap) onSwap = [&] { hazard.afterSwap(scene); };
            std::optional<FileSizeLimit> limit;
            if (scene.sizeLimit) limit.emplace(*scene.sizeLimit, /*ignoreSignal=*/false);
            try {
                if (!tag.Save()) message = tag.SaveFailure()->Message();
            } catch (const Exception& error) {
                message = error.Message();
            }
        }
        onSwap = nullptr;
        EXPECT_EQ(message, scene.message);
        EXPECT_EQ(EntriesBelow(scene.dir), scene.expected);
        if (scene.alsoCheck) scene.alsoCheck();
    }
}

}  // namespace
}  // namespace sleevit
