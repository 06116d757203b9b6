/*
 * Exercises the path helpers and the file stream against real files in a temporary folder. The
 * helpers answer through their results, such as false, -1 or an empty optional, whereas the stream
 * throws exceptions that carry a message and a testable cause. Streams also lock the file
 * according to their mode bits, so several tests keep one stream open while a second one tries the
 * same path. Contents are read back separately to show what really reached the file, or that a
 * refused call left it alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "platform/UnicodeFileUtils.h"
#include "support/TestFiles.h"

namespace sleevit {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ReadFileBytes;
using test::TempDir;
using test::Text;
using test::WriteFileBytes;

std::u16string Wide(const fs::path& path) { return WidePath(path.string()); }

TEST(WideChangeFileExt, ReplacesOnlyTheFileNamesExtension) {
    // The search for a dot stops at a slash, backslash or colon, so in D:\Music.old\song the
    // folder's dot does not count and the extension is appended. A name ending in a bare dot gets
    // that dot replaced, not a second one.
    const struct {
        std::u16string name, expected;
    } cases[] = {
        {u"D:\\Music\\song.mp3", u"D:\\Music\\song.$$$"},
        {u"D:\\Music.old\\song", u"D:\\Music.old\\song.$$$"},
        {u"song.tar.gz", u"song.tar.$$$"},
        {u"/music/song.mp3", u"/music/song.$$$"},
        {u"/music.old/song", u"/music.old/song.$$$"},
        {u"C:song", u"C:song.$$$"},
        {u"song.", u"song.$$$"},
        {u"/music/Motörhead – Ace.mp3", u"/music/Motörhead – Ace.$$$"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WideChangeFileExt(c.name, u".$$$"), c.expected) << Utf16ToUtf8(c.name);
}

TEST(WideLastDelimiter, GivesTheOneBasedIndexOfTheLastDelimiter) {
    // Counting from 1, the string a.b\c.d has delimiters at 2, 4 and 6, and the last one wins
    // whichever of the set it is. Zero is therefore free to mean that none was found.
    EXPECT_EQ(WideLastDelimiter(u".\\", u"a.b\\c.d"), 6u);
    EXPECT_EQ(WideLastDelimiter(u".", u"abc"), 0u);
    EXPECT_EQ(WideLastDelimiter(u".", u""), 0u);
}

TEST(SwapBytes16, ExchangesTheTwoBytes) { EXPECT_EQ(SwapBytes16(0x1234), 0x3412); }

TEST(WideFileExists, IsTrueForFilesOnly) {
    TempDir dir;
    WriteFileBytes(dir / "song.mp3", Text("x"));
    fs::create_directory(dir / "folder.mp3");
    EXPECT_TRUE(WideFileExists(Wide(dir / "song.mp3")));
    EXPECT_FALSE(WideFileExists(Wide(dir / "folder.mp3")));
    EXPECT_FALSE(WideFileExists(Wide(dir / "missing.mp3")));
}

TEST(WideFileHelpers, DeleteRenameAndAttributesReportByTheirResults) {
    TempDir dir;
    WriteFileBytes(dir / "a", Text("old"));
    WriteFileBytes(dir / "b", Text("new"));
    fs::permissions(dir / "b", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The mask drops the file-type bits that come with the mode; the permissions set above add up
    // to 0400 + 0200 + 0040 = 0640.
    EXPECT_EQ(WideFileGetAttr(Wide(dir / "b")) & 0777, 0640);
    EXPECT_EQ(WideFileGetAttr(Wide(dir / "missing")), -1);

    ASSERT_TRUE(WideRenameFile(Wide(dir / "b"), Wide(dir / "a")));  // over an existing file
    EXPECT_EQ(ReadFileBytes(dir / "a"), Text("new"));
    EXPECT_FALSE(fs::exists(dir / "b"));
    // The first rename used up the source, so repeating it must fail and leave the target in
    // place.
    EXPECT_FALSE(WideRenameFile(Wide(dir / "b"), Wide(dir / "a")));

    EXPECT_TRUE(WideDeleteFile(Wide(dir / "a")));
    EXPECT_FALSE(WideDeleteFile(Wide(dir / "a")));
}

TEST(WideFileIdentity, ChangesWhenTheFileIsWrittenOrReplaced) {
    TempDir dir;
    WriteFileBytes(dir / "song.mp3", Text("abc"));
    const auto first = WideFileIdentity(Wide(dir / "song.mp3"));
    ASSERT_TRUE(first);
    // Asking again about an untouched file must give an equal identity, or a caller comparing the
    // two would see changes that never happened.
    EXPECT_EQ(WideFileIdentity(Wide(dir / "song.mp3")), first);
    EXPECT_EQ(first->Size, 3);

    WriteFileBytes(dir / "other", Text("abc"));
    // Both files hold three bytes, so the size cannot tell them apart and the identity has to rest
    // on something more.
    fs::rename(dir / "other", dir / "song.mp3");
    EXPECT_NE(WideFileIdentity(Wide(dir / "song.mp3")), first) << "same length, another file";
    EXPECT_FALSE(WideFileIdentity(Wide(dir / "missing")));
}

// The fixed text first, then the cause, which a caller can also test by its code.
TEST(TUnicodeFileStream, OpenAndCreateFailuresNameThePathAndTheCause) {
    TempDir dir;
    WriteFileBytes(dir / "locked.mp3", Text("x"));
    // Stays open to the end of the test, which is what makes the locked.mp3 rows fail. The clash
    // is between two streams of one process; a lock owned by the process, as classic fcntl record
    // locks are, would not refuse the second.
    const TUnicodeFileStream holder(Wide(dir / "locked.mp3"), fmOpenReadWrite | fmShareExclusive);
    fs::create_directory(dir / "folder.mp3");
    // A pipe fails at once instead of waiting for a writer.
    ASSERT_EQ(mkfifo((dir / "pipe.mp3").c_str(), 0600), 0);
    const struct {
        fs::path path;
        uint16_t mode;
        std::error_code cause;
        const char* text;
    } cases[] = {
        {dir / "missing.mp3", fmOpenRead | fmShareDenyWrite,
         std::make_error_code(std::errc::no_such_file_or_directory), "No such file or directory"},
        {dir / "no folder" / "new.mp3", fmCreate, std::make_error_code(std::errc::no_such_file_or_directory),
         "No such file or directory"},
        {dir / "folder.mp3", fmOpenRead | fmShareDenyWrite, std::make_error_code(std::errc::is_a_directory),
         "Is a directory"},
        {dir / "pipe.mp3", fmOpenRead | fmShareDenyWrite, FileErrc::NotAFile, "not a regular file"},
        {dir / "locked.mp3", fmOpenRead | fmShareDenyWrite, FileErrc::Locked, "locked by another program"},
        {dir / "locked.mp3", fmCreate, FileErrc::Locked, "locked by another program"},
        {dir / std::string(300, 'n'), fmOpenRead | fmShareDenyWrite,
         std::make_error_code(std::errc::filename_too_long), "File name too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string().substr(0, 20));
        // The wording depends only on whether the mode is fmCreate; the cause's text follows after
        // a colon.
        const std::string fixed =
            "File " + c.path.string() + (c.mode == fmCreate ? " cannot be created" : " cannot be opened");
        try {
            TUnicodeFileStream stream(Wide(c.path), c.mode);
            ADD_FAILURE() << "opened";
        } catch (const EStreamError& error) {
            EXPECT_EQ(error.Message(), fixed + ": " + c.text);
            EXPECT_EQ(error.Cause(), c.cause);
            // Both failures are caught through their common base, so the cast checks that
            // EFCreateError comes from a create and from nothing else.
            EXPECT_EQ(c.mode == fmCreate, dynamic_cast<const EFCreateError*>(&error) != nullptr);
        }
    }
    // The refused create must not have truncated the file. Reading it here works while the holder
    // is still open, so the lock stops only those who ask for it.
    EXPECT_EQ(ReadFileBytes(dir / "locked.mp3"), Text("x"));
}

TEST(TUnicodeFileStream, AShortReadOrWriteNamesTheFileAndTheCause) {
    TempDir dir;
    WriteFileBytes(dir / "f", Text("abc"));
    TUnicodeFileStream stream(Wide(dir / "f"), fmOpenRead | fmShareDenyWrite);
    uint8_t buffer[8] = {};
    try {
        // Eight bytes are asked of a file of three. ReadBuffer treats that as an error, where Read
        // would return the smaller count.
        stream.ReadBuffer(buffer, 8);
        FAIL();
    } catch (const EReadError& error) {
        EXPECT_EQ(error.Message(), "Stream read error: " + (dir / "f").string() + ": the file ends early");
    }
    try {
        // The failed read leaves the stream usable, so this failure comes from the descriptor's
        // read-only mode and not from the earlier error.
        stream.WriteBuffer(buffer, 1);  // opened for reading only
        FAIL();
    } catch (const EWriteError& error) {
        EXPECT_EQ(error.Message(), "Stream write error: " + (dir / "f").string() + ": Bad file descriptor");
        EXPECT_EQ(error.Cause(), std::errc::bad_file_descriptor);
    }
}

TEST(TUnicodeFileStream, CreateEmptiesAnExistingFile) {
    TempDir dir;
    WriteFileBytes(dir / "song.mp3", Text("old contents"));
    {
        // The inner block closes the stream before the contents are checked below.
        TUnicodeFileStream stream(Wide(dir / "song.mp3"), fmCreate);
        EXPECT_EQ(stream.Size(), 0);
        stream.WriteBuffer(Text("new"));
    }
    EXPECT_EQ(ReadFileBytes(dir / "song.mp3"), Text("new"));
}

TEST(TUnicodeFileStream, ReadsWritesSeeksAndSizesTheFile) {
    TempDir dir;
    WriteFileBytes(dir / "f", Text("0123456789"));
    TUnicodeFileStream stream(Wide(dir / "f"), fmOpenReadWrite | fmShareExclusive);
    uint8_t buffer[20] = {};
    stream.SetPosition(8);
    // From position 8 of 10 only two bytes remain; the next call returns 0 at the end instead of
    // throwing.
    EXPECT_EQ(stream.Read(buffer, 20), 2);  // short at the end
    EXPECT_EQ(stream.Read(buffer, 20), 0);
    EXPECT_THROW(stream.ReadBuffer(buffer, 1), EReadError);
    stream.SetPosition(12);  // past the end is allowed
    EXPECT_EQ(stream.Position(), 12);
    // Shrinking to 4 also pulls the position back from 12 to 4. Otherwise the write below would
    // land at 12 and leave a gap of zero bytes after 0123.
    stream.SetSize(4);
    EXPECT_EQ(stream.Size(), 4);
    EXPECT_EQ(stream.Position(), 4);
    stream.WriteBuffer(Text("xy"));
    // The stream is still open when the file is read back, so what was written must be out by
    // then.
    stream.Flush();
    EXPECT_EQ(ReadFileBytes(dir / "f"), Text("0123xy"));
}

// Sharing as the tag library relies on it: readers exclude writers, a saver excludes all.
TEST(TUnicodeFileStream, ModesShareTheFileAsTheirSharingBitsSay) {
    TempDir dir;
    WriteFileBytes(dir / "song.mp3", Text("audio"));
    const std::u16string path = Wide(dir / "song.mp3");
    constexpr uint16_t kRead = fmOpenRead | fmShareDenyWrite;       // 0x20
    constexpr uint16_t kSave = fmOpenReadWrite | fmShareExclusive;  // 0x12
    constexpr uint16_t kPicture = fmOpenRead | fmShareDenyNone;     // 0x40
    const struct {
        uint16_t held, second;
        bool opens;
    } cases[] = {
        {kSave, kRead, false},   {kRead, kRead, true},     {kRead, kSave, false},    {kSave, kSave, false},
        {kRead, kPicture, true}, {kRead, fmCreate, false}, {kSave, fmCreate, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "held 0x" << c.held << ", then 0x" << c.second);
        // Lives for one turn of the loop, so each row starts with the file unlocked.
        TUnicodeFileStream held(path, c.held);
        if (c.opens) {
            EXPECT_NO_THROW(TUnicodeFileStream(path, c.second));
        } else if (c.second == fmCreate) {
            EXPECT_THROW(TUnicodeFileStream(path, c.second), EFCreateError);
        } else {
            // A refused open and a refused create differ in exception type although the cause is
            // the same conflict.
            EXPECT_THROW(TUnicodeFileStream(path, c.second), EFOpenError);
        }
    }
    EXPECT_EQ(ReadFileBytes(dir / "song.mp3"), Text("audio")) << "a refused create must not empty the file";
}

}  // namespace
}  // namespace sleevit
