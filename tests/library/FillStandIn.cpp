/*
 * Sets up the recorded online answers and the music folder that the fill tests work on. The
 * constructor loads three recorded files and hands the server functions that answer from them: the
 * release search is filtered by query, the album search returns either a renamed album or the
 * empty answer. WriteSettings sends the program to that server, and MakeCollection writes albums
 * whose tags and images lead to different outcomes. If a recorded file is missing, the constructor
 * stops early and no search answer is set.
 */
#include "library/FillStandIn.h"

#include <nlohmann/json.hpp>

#include "library/LibraryFiles.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Shared by both online covers, so they show the same picture at two sizes and can be found to
// agree.
constexpr int kCoverPattern = 7;

// Goes on behind the inserted text, so a `to` that contains `from` does not loop. `from` must not
// be empty.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The words of one field of a MusicBrainz query: "release:(Rumours) AND artist:(...)" gives
// "Rumours" for "release:(".
std::string FieldOf(const std::string& query, const std::string& field) {
    // A field that is not in the query gives an empty text. One without a closing bracket runs to
    // the end of the query: "barcode:123" gives "123".
    const size_t at = query.find(field);
    if (at == std::string::npos) return {};
    const size_t start = at + field.size();
    const size_t end = query.find(')', start);
    return query.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string Lower(std::string text) {
    // tolower is undefined for negative values, which a plain char can have in UTF-8 text; hence
    // the cast to unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

FillStandIn::FillStandIn()
    : archiveCover_(JpegPicture(1200, 1200, kCoverPattern)),
      deezerCover_(JpegPicture(1000, 1000, kCoverPattern)) {
    const auto releases = OnlineCorpusFile("musicbrainz/mb-release-search-fleetwood-mac.revsrev.json");
    const auto albums = OnlineCorpusFile("deezer/dz-search-album-daft-punk-2021.deezer-python.json");
    const auto empty = OnlineCorpusFile("deezer/dz-search-album-empty.musapi.json");
    ready_ = releases && albums && empty;
    if (!ready_) return;
    server_.SetImage(archiveCover_);
    const json recorded = json::parse(*releases);
    // Holds its own copy of the recording, as it is called long after the constructor's locals are
    // gone.
    server_.SetReleaseSearch([recorded](const std::string& query) {
        const std::string title = Lower(FieldOf(query, "release:("));
        const std::string barcode = FieldOf(query, "barcode:");
        json answer = recorded;
        // A reference into `answer`: storing `kept` through it below changes the answer that is
        // sent.
        json& list = answer["releases"];
        json kept = json::array();
        for (const json& release : list) {
            // The check for an empty title matters: a query by barcode has none, and it would
            // match a release without a title.
            const bool named = !title.empty() && Lower(release.value("title", "")) == title;
            const bool coded = !barcode.empty() && release.value("barcode", "") == barcode;
            if (named || coded) kept.push_back(release);
        }
        answer["count"] = kept.size();
        list = kept;
        return answer.dump();
    });
    // Deezer's covers are on its image host, which the stand-in plays.
    const std::string rumours =
        PointHostAt(ReplaceAll(ReplaceAll(*albums, "Discovery", "Rumours"), "Daft Punk", "Fleetwood Mac"),
                    "e-cdns-images.dzcdn.net", server_.BaseUrl());
    // The address is read after the host was changed; the part behind "/images/cover/" is the path
    // under which the server gives out the cover.
    const std::string first = json::parse(rumours)["data"][0]["cover_xl"];
    const std::string marker = "/images/cover/";
    server_.SetDeezerCover(first.substr(first.find(marker) + marker.size()), deezerCover_);
    server_.SetAlbumSearch([rumours, none = *empty](const std::string& query) {
        return query.find("Rumours") != std::string::npos ? rumours : none;
    });
}

void FillStandIn::WriteSettings(const fs::path& ini) const {
    // One server plays all three services, so they share an address.
    const std::string base = server_.BaseUrl();
    const std::string text =
        "[Online]\nMusicBrainz=" + base + "\nCoverArtArchive=" + base + "\nDeezer=" + base + "\n";
    WriteFileBytes(ini, Text(text));
}

void MakeCollection(const fs::path& root) {
    const fs::path band = root / "Fleetwood Mac";
    const auto track = [](const std::string& album) {
        Track t;
        t.artist = "Fleetwood Mac";
        t.album = album;
        return t;
    };
    Track tusk = track("Tusk");
    // Only this album names its release, which makes an exact match possible without a search.
    tusk.musicBrainzAlbumId = kTuskRelease;
    for (const char* name : {"01.mp3", "02.mp3"}) WriteMp3(band / "Tusk" / name, tusk);
    for (const char* name : {"01.mp3", "02.mp3", "03.mp3"})
        WriteMp3(band / "Rumours" / name, track("Rumours"));
    WriteMp3(band / "Mirage" / "01.mp3", track("Mirage"));
    for (const char* name : {"01.mp3", "02.mp3"})
        WriteMp3(band / "Say You Will" / name, track("Say You Will"));
    // Pattern 3 differs from the online covers' 7, so a test can tell which source was used.
    WriteFileBytes(band / "Say You Will" / "cover.jpg", JpegPicture(600, 600, 3));
    // The title differs from the folder name "Tango"; tests look the album up by title.
    Track tango = track("Tango in the Night");
    tango.frontCover = JpegPicture(800, 800, 4);
    WriteMp3(band / "Tango" / "01.mp3", tango);
}

}  // namespace sleevit::test
