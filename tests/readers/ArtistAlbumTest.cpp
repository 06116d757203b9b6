/*
 * Checks the lookup of a song's artist and album, first on small files put together from tag
 * pieces and then on a corpus, with the Python library mutagen as a second opinion. The value is
 * sought in the ID3v2 tag, and the tags at the end of the file serve when it has none. The lookup
 * borrows two reader objects from its caller, and these tests pass the same pair to call after
 * call, so values left over from one file could leak into the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "readers/ArtistAlbum.h"
#include "readers/TagBytes.h"
#include "support/TestFiles.h"

namespace sleevit {
namespace {

using namespace test;
namespace fs = std::filesystem;

class ArtistAlbum : public testing::Test {
protected:
    // Every call overwrites the same song.mp3, so a returned path is good only until the next
    // call.
    std::string Write(const Bytes& file) {
        const auto path = (dir_ / "song.mp3").string();
        WriteFileBytes(path, file);
        return path;
    }

    TempDir dir_;
    TID3v2 id3v2_;
    TID3v1 id3v1_;
};

TEST_F(ArtistAlbum, TakesEachValueFromTheFirstTagThatHasIt) {
    struct Case {
        const char* name;
        Bytes file;
        std::string artist;
        std::string album;
    };
    const Bytes record = Id3v1Record("", "Record artist", "Record album", "", "", 0, 0, 0);
    // The numbers must fit the text: 00013 is the length of the artist, and 000032 counts
    // everything before it, 11 for LYRICSBEGIN, 3 for EAR, 5 for the length and 13 for the artist.
    const Bytes lyrics = Text("LYRICSBEGINEAR00013Lyrics artist000032LYRICS200");
    // Artist and album are looked up independently, so one file may answer from two tags: the
    // first row takes Band from ID3v2 and the album from the record. A value of one space counts
    // as empty. A tag claiming 9000 bytes in a file of a few hundred is passed over as a whole.
    const Case cases[] = {
        {"both tags", Concat({Tag(3, 0, FrameV3("TPE1", Latin1Body("Band"))), NoiseBytes(200), record}),
         "Band", "Record album"},
        {"empty artist in the ID3v2 tag",
         Concat({Tag(3, 0, Concat({FrameV3("TPE1", Latin1Body(" ")), FrameV3("TALB", Latin1Body("Album"))})),
                 NoiseBytes(200), record}),
         "Record artist", "Album"},
        {"original artist before the ID3v1 record",
         Concat({Tag(3, 0, FrameV3("TOPE", Latin1Body("Original"))), NoiseBytes(200), record}), "Original",
         "Record album"},
        {"ID3v2 tag larger than the file",
         Concat({Text("ID3"), {3, 0, 0}, Syncsafe(9000), NoiseBytes(200), record}), "Record artist",
         "Record album"},
        {"Lyrics3 artist", Concat({NoiseBytes(200), lyrics, record}), "Lyrics artist", "Record album"},
        // Without an ID3v1 record the Lyrics3 block alone is not taken.
        {"Lyrics3 without record", Concat({NoiseBytes(200), lyrics}), "", ""},
        {"no tags", NoiseBytes(500), "", ""},
        {"five bytes", Text("ID3\x04"), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = Write(c.file);
        EXPECT_EQ(ReadArtist(id3v2_, id3v1_, path), c.artist);
        EXPECT_EQ(ReadAlbum(id3v2_, id3v1_, path), c.album);
    }
    // A file that cannot be opened gives an empty string, not an exception.
    EXPECT_EQ(ReadArtist(id3v2_, id3v1_, (dir_ / "missing.mp3").string()), "");
}

TEST_F(ArtistAlbum, LeavesBothReadersCleared) {
    // The tag has an album but no artist, so the artist lookup has to go on to the ID3v1 record.
    // Both readers thus meet a file with something to keep, and the empty fields below mean that
    // it was cleared.
    const auto path = Write(Concat({Tag(3, 0, FrameV3("TALB", Latin1Body("Album"))), NoiseBytes(200),
                                    Id3v1Record("", "Record artist", "", "", "", 0, 0, 0)}));
    EXPECT_EQ(ReadArtist(id3v2_, id3v1_, path), "Record artist");
    EXPECT_FALSE(id3v2_.Exists);
    EXPECT_EQ(id3v2_.Album, "");
    EXPECT_FALSE(id3v1_.Exists);
    EXPECT_EQ(id3v1_.Artist, "");
}

// What mutagen reads for the search fields, with the lookup's own rules: TPE1, else TOPE
// (TALB, else TOAL) of the ID3v2 tag, else the ID3v1 field; padding trimmed, the first of
// several values (the search field stops at a zero byte).
constexpr const char* kOracleScript = R"(
import io, sys
from mutagen.id3 import ID3, ParseID3v1
PADDING = ''.join(map(chr, range(33)))

def tag_fits(data):
    size = (data[6] << 21) + (data[7] << 14) + (data[8] << 7) + data[9] + 10
    return len(data) >= 10 and size <= len(data)

def id3v2_frames(data):
    if data[:3] != b'ID3':
        return None
    try:
        return ID3(io.BytesIO(data))
    except Exception:
        # mutagen reads a v2.4 extended header twice and runs past a tag that ends the file
        if tag_fits(data):
            try:
                return ID3(io.BytesIO(data + bytes(1024)))
            except Exception:
                pass
    return None

def text(frames, ids):
    for frame_id in ids:
        frame = frames.get(frame_id) if frames is not None else None
        if frame is not None and frame.text:
            value = '\0'.join(map(str, frame.text)).strip(PADDING).split('\0')[0]
            if value:
                return value
    return ''

with open(sys.argv[1], encoding='utf-8') as paths, open(sys.argv[2], 'w', encoding='utf-8') as out:
    for path in paths.read().splitlines():
        data = open(path, 'rb').read()
        v2 = id3v2_frames(data)
        v1 = ParseID3v1(data[-128:]) if len(data) >= 128 else None
        row = [path]
        for primary, fallback in (('TPE1', 'TOPE'), ('TALB', 'TOAL')):
            row.append((text(v2, (primary, fallback)) or text(v1, (primary,))).encode('utf-8').hex())
        out.write('\t'.join(row) + '\n')
)";

// The script sends values as hexadecimal UTF-8, so a tab or line break inside a tag cannot split a
// row of its answer. An empty string gives an empty value.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Without a zero byte find returns npos, and substr then keeps the whole text. The script cuts its
// values at the same place, so both sides are compared alike.
std::string UpToZeroByte(const std::string& text) { return text.substr(0, text.find('\0')); }

TEST_F(ArtistAlbum, AgreesWithMutagenOnTheCorpus) {
    const auto files = CorpusFiles();
    // A missing corpus or a missing mutagen skips the test, since neither says anything about the
    // lookup.
    if (files.empty()) GTEST_SKIP() << "the tag corpus (../shared/corpus) is not there";
    if (std::system("/usr/bin/python3 -c 'import mutagen' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "mutagen is not installed for /usr/bin/python3 (Debian package python3-mutagen)";

    const fs::path script = dir_ / "oracle.py", list = dir_ / "paths.txt", answers = dir_ / "answers.tsv";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python starts. The block below does the same for the list of paths.
    std::ofstream(script) << kOracleScript;
    {
        std::ofstream out(list);
        for (const auto& file : files) out << file.string() << '\n';
    }
    const std::string command =
        "/usr/bin/python3 '" + script.string() + "' '" + list.string() + "' '" + answers.string() + "'";
    // A failing script stops the test here, before a missing or partial answer file can be read as
    // a result.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    // Where the lookup's rules and mutagen part ways on purpose.
    const std::map<std::string, std::string> accepted = {
        {"mutagen/apev2-lyricsv2.mp3 album", "the Lyrics3 field EAL stands in for the empty ID3v1 album"},
        {"mutagen/silence-44-s.mp3 artist", "of two TPE1 frames the later one counts; mutagen joins them"},
    };

    std::ifstream in(answers);
    std::string line;
    // Differences are collected and reported together, so one run shows every file that disagrees.
    std::ostringstream disagreements;
    size_t compared = 0;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string path, artistHex, albumHex;
        std::getline(row, path, '\t');
        std::getline(row, artistHex, '\t');
        // An empty album leaves nothing after the last tab. The read then fails but leaves the
        // string empty, which is the right value.
        std::getline(row, albumHex, '\t');
        const std::string name = fs::relative(path, CorpusDir()).string();
        struct Field {
            const char* name;
            std::string ours;
            std::string mutagen;
        };
        const Field fields[] = {
            {"artist", UpToZeroByte(ReadArtist(id3v2_, id3v1_, path)), FromHex(artistHex)},
            {"album", UpToZeroByte(ReadAlbum(id3v2_, id3v1_, path)), FromHex(albumHex)},
        };
        for (const auto& field : fields) {
            // The key joins the path below the corpus folder and the field's name, as in the
            // accepted list, so an exception covers one field of one file.
            const std::string key = name + " " + field.name;
            if (field.ours != field.mutagen && !accepted.contains(key))
                disagreements << key << ": we read \"" << field.ours << "\", mutagen \"" << field.mutagen
                              << "\"\n";
        }
        ++compared;
    }
    // Guards against an answer file with too few rows, which would otherwise pass because there
    // was little or nothing to compare.
    EXPECT_EQ(compared, files.size());
    EXPECT_TRUE(disagreements.str().empty()) << disagreements.str();
}

}  // namespace
}  // namespace sleevit
