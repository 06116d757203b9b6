// read: what the quick readers give for the search fields.
#include <stdexcept>
#include <string>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/UnicodeFileUtils.h"
#include "readers/ArtistAlbum.h"
#include "readers/ID3v1.h"
#include "readers/ID3v2.h"

namespace sleevit::cli {
namespace {

Json DescribeID3v2(const TID3v2& r) {
    return Json{{"Exists", r.Exists},   {"Version", r.Version},     {"TagSize", r.TagSize},
                {"Title", r.Title},     {"Artist", r.Artist},       {"Album", r.Album},
                {"Track", r.Track},     {"TrackText", r.TrackText}, {"Year", r.Year},
                {"Genre", r.Genre},     {"Comment", r.Comment},     {"Composer", r.Composer},
                {"Encoder", r.Encoder}, {"Rights", r.Rights},       {"Language", r.Language},
                {"Link", r.Link},       {"AudioSize", r.AudioSize}};
}

Json DescribeID3v1(const TID3v1& r) {
    return Json{{"Exists", r.Exists},       {"Version", r.Version},       {"Title", r.Title},
                {"Artist", r.Artist},       {"Album", r.Album},           {"Year", r.Year},
                {"Comment", r.Comment},     {"Track", r.Track},           {"GenreID", r.GenreID},
                {"HasLyrics", r.HasLyrics}, {"LyricsSize", r.LyricsSize}, {"ImageLinks", r.ImageLinks},
                {"Author", r.Author},       {"Lyrics", r.Lyrics}};
}

Json DescribeFile(const std::string& file) {
    // The readers say "no tag" for a file they cannot read; here that is an error with its cause.
    if (const std::error_code cause = RegularFileError(WidePath(file)))
        throw std::runtime_error(CauseText(cause));
    TID3v2 id3v2;
    TID3v1 id3v1;
    Json out;
    out["file"] = ReadablePath(file);
    out["artist"] = ReadArtist(id3v2, id3v1, file);
    out["album"] = ReadAlbum(id3v2, id3v1, file);
    // The lookups leave the readers cleared; read once more for the full picture.
    id3v2.ReadFromFile(file);
    id3v1.ReadFromFile(file);
    out["id3v2"] = DescribeID3v2(id3v2);
    out["id3v1"] = DescribeID3v1(id3v1);
    return out;
}

}  // namespace

void AddReadCommand(CLI::App& app, int& status) {
    AddDescribeCommand(app, "read", "Show what the quick readers give for each FILE", DescribeFile, status);
}

}  // namespace sleevit::cli
