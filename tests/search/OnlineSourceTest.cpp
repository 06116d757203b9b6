// The search through MusicBrainz + Cover Art Archive, through Deezer and through iTunes, against a
// stand-in serving recorded answers: rows, covers, paging and failures as for the catalogue stores.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "imaging/JpegCodec.h"
#include "imaging/PngCodec.h"
#include "search/CoverSearch.h"
#include "search/FakeClock.h"
#include "search/ITunesAnswer.h"
#include "search/MusicBrainzAnswer.h"
#include "search/OnlineStandIn.h"
#include "support/TestFiles.h"

namespace sleevit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Bytes;
using test::OnlineCorpusFile;
using test::PointHostAt;
using test::ReadFileBytes;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// SLEEVIT_VERSION has to be a string literal, because adjacent literals are joined into this one
// text while compiling.
constexpr const char* kUserAgent = "Sleevit/" SLEEVIT_VERSION " ( https://sleevit.org )";
// Looked up by name, so the tests do not depend on where iTunes stands in the list. Search() takes
// its entry as uint8_t, hence the narrowing.
const uint8_t kITunesEntry = static_cast<uint8_t>(EntryNamed("itunes"));

// A MusicBrainz id ending in `number`.
std::string Mbid(int number) {
    // The id is 36 characters long plus the terminating null, so 40 bytes are enough. The number
    // is written in hexadecimal: Mbid(10) ends in 00000000000a.
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012x", number);
    return id;
}

// A release of a compact search answer; a barcode of nullptr leaves the key out.
std::string Release(int number, const std::string& title, const char* barcode) {
    // The title and the barcode are put in unescaped, so neither may hold a quote or a backslash.
    // The two credits are joined by the first one's joinphrase, which is why the rows of these
    // releases end in "Simon & Garfunkel".
    return R"({"id":")" + Mbid(number) + R"(","score":100,"title":")" + title + R"(",)" +
           (barcode ? R"("barcode":")" + std::string(barcode) + R"(",)" : std::string()) +
           R"("artist-credit":[{"name":"Simon","joinphrase":" & "},{"name":"Garfunkel","artist":{"id":"x"}}]})";
}

// The count is the number of releases passed in, and the offset stays 0 whichever page is asked
// for.
std::string ReleaseSearch(const std::vector<std::string>& releases) {
    std::string joined;
    for (const auto& release : releases) joined += (joined.empty() ? "" : ",") + release;
    return R"({"created":"2025-03-21T16:09:43.000Z","count":)" + std::to_string(releases.size()) +
           R"(,"offset":0,"releases":[)" + joined + "]}";
}

class OnlineSearchTest : public ::testing::Test {
protected:
    // The configuration comes back by value, so a test may change its copy. It holds pointers to
    // the fixture's clock and pacings, so a search made from it must not outlive the fixture.
    CoverSearchConfig Config() {
        CoverSearchConfig config;
        for (const char* key : {"MusicBrainz", "CoverArtArchive", "Deezer", "ITunes"})
            config.Addresses[key] = standIn.BaseUrl();
        config.TempFolder = temp.Path();
        // The conversion test writes its expected file at 80 as well; the two numbers have to
        // change together.
        config.JpegQuality = 80;
        // The pacings belong to the fixture, so two CoverSearch objects of one test wait for the
        // same turns, and on the fake clock instead of in real time.
        config.Pacings = {{"musicbrainz", &pacing}, {"itunes", &iTunesPacing}};
        config.Clock = &clock;
        return config;
    }

    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp.Path()))
            names.push_back(entry.path().filename());
        // A directory is read in no particular order, so the names are sorted to be comparable.
        // They sort as text: cover10.jpg comes before cover2.jpg.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The paths the stand-in was asked for that start with `prefix`.
    std::vector<std::string> Paths(const std::string& prefix) const {
        std::vector<std::string> paths;
        for (const auto& request : standIn.Requests(prefix)) paths.push_back(request.path);
        return paths;
    }

    // A Deezer album whose cover is <stand-in>/images/cover/md5<id>/1000x1000.jpg, or without a
    // cover.
    std::string DeezerAlbum(int id, bool withCover = true) const {
        // Without a cover the cover_xl key is left out altogether instead of being empty. No UPC
        // is given here, so an EAN can come only from the album's own lookup.
        return R"({"id":)" + std::to_string(id) + R"(,"title":"Album )" + std::to_string(id) + R"(",)" +
               (withCover ? R"("cover_xl":")" + standIn.BaseUrl() + "/images/cover/md5" + std::to_string(id) +
                                R"(/1000x1000.jpg",)"
                          : std::string()) +
               R"("artist":{"id":27,"name":"Band"},"type":"album"})";
    }
    // The albums are numbered upwards from firstId. The default of -1 matches none of the ids used
    // here, so each album then has a cover. The total stays 40 however many albums are listed.
    std::string DeezerPage(int firstId, int count, int withoutCover = -1) const {
        std::string albums;
        for (int id = firstId; id < firstId + count; ++id)
            albums += (albums.empty() ? "" : ",") + DeezerAlbum(id, id != withoutCover);
        return R"({"data":[)" + albums + R"(],"total":40})";
    }

    test::FakeClock clock;
    // The service's own pacing values, run on the fake clock. The pointer is dereferenced, so the
    // entry must have a pacing.
    RequestPacing pacing{*kSources[kMusicBrainzEntry].Pacing, clock};
    RequestPacing iTunesPacing{*kSources[EntryNamed("itunes")].Pacing, clock};
    test::TempDir temp;
    test::OnlineStandIn standIn;
};

TEST_F(OnlineSearchTest, MusicBrainzRowsGetTheirCoversFromTheArchiveThroughItsRedirects) {
    const auto answer = OnlineCorpusFile("musicbrainz/mb-release-search-fleetwood-mac.revsrev.json");
    const auto documented =
        OnlineCorpusFile("coverartarchive/caa-release-docexample-five-thumbnails.gocaa.json");
    const auto old = OnlineCorpusFile("coverartarchive/caa-release-old-small-large-only.mbandroid.json");
    // This has to come before the recordings are dereferenced below: a missing one skips the test.
    SKIP_WITHOUT(answer && documented && old);
    // The ids are taken from the recording by the program's own reader, so the art and listings
    // set below belong to the releases the search will find.
    const auto releases = *ReadReleaseSearch(*answer);
    standIn.SetReleaseSearch(*answer);
    // The second release (no barcode key) and the fifth have no art.
    standIn.SetNoArt({releases[1].Id, releases[4].Id});
    // The first has the documented listing with five thumbnails, the others the old one.
    const std::string first = releases[0].Id;
    standIn.SetListing([&](const std::string& mbid) {
        return mbid == first ? standIn.Listing(*documented, test::kDocListingRelease, mbid)
                             : standIn.Listing(*old, test::kOldListingRelease, mbid);
    });

    CoverSearch search(Config());
    const SearchOutcome outcome = search.Search("Fleetwood Mac", "Rumours", kMusicBrainzEntry);
    ASSERT_TRUE(outcome) << outcome.Error;

    const auto mbRequests = standIn.Requests("/ws/2/");
    ASSERT_EQ(mbRequests.size(), 1u);
    // Decoded, the query reads release:(Rumours) AND artist:(Fleetwood Mac). Album and artist each
    // go into a field of their own, and the first page starts at offset 0.
    EXPECT_EQ(
        mbRequests[0].target,
        "/ws/2/release?query=release%3A%28Rumours%29%20AND%20artist%3A%28Fleetwood%20Mac%29&fmt=json&limit=10"
        "&offset=0");
    EXPECT_EQ(mbRequests[0].userAgent, kUserAgent);

    // The recorded answer lists 100 releases; a page asks for the listings of its first ten only.
    const std::vector<std::string> archivePaths = Paths("/release/");
    // A listing's path is "/release/" and the id, so its last slash is the one at index 8. An
    // image's path has a further slash after the id and is not counted.
    EXPECT_EQ(std::count_if(archivePaths.begin(), archivePaths.end(),
                            [](const std::string& path) { return path.rfind('/') == 8; }),
              10);
    const auto& rows = search.Rows();
    // Ten releases less the two without art. Rows close up over the gaps: rows[1] is releases[2],
    // and rows[3] is releases[3 + 1 - 0] only up to the second gap, after which the shift is two.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].Title, "50 Years \u2013 Don\u2019t Stop - Fleetwood Mac");
    EXPECT_EQ(rows[0].EAN, "603497855582");
    EXPECT_EQ(rows[1].Title,
              "The Chain (live at Richfield Coliseum, Cleveland, OH, 5/20/80) - Fleetwood Mac");
    EXPECT_EQ(rows[1].EAN, "081227879037");
    EXPECT_EQ(rows[2].EAN, "");  // "barcode": ""
    EXPECT_EQ(rows[3].Title, "Tell Me All the Things You Do / This Is the Rock - Fleetwood Mac");
    EXPECT_EQ(rows[4].Title, "Oh Diane - Fleetwood Mac");
    EXPECT_EQ(rows[4].EAN, "");  // no barcode key
    for (size_t i = 0; i < rows.size(); ++i) {
        // The files are numbered by row, not by release: the second row comes from the third
        // release and still gets cover2.jpg. The assertion stops at the first mismatch and prints
        // the reason the cover is missing.
        ASSERT_EQ(rows[i].CoverPath, temp / ("cover" + std::to_string(i + 1) + ".jpg")) << rows[i].CoverError;
        EXPECT_EQ(ReadFileBytes(rows[i].CoverPath), test::SmallJpeg()) << i;
    }
    // Paging starts at 1 and moves on by one after a page that gave rows.
    EXPECT_EQ(search.SearchPage(), 2);
    EXPECT_EQ(TempFiles().size(), 8u);

    // Listing: 307 to the download address, 302 to a data node. Images: 302, then 307.
    EXPECT_THAT(Paths("/release/" + first),
                ElementsAre("/release/" + first, "/release/" + first + "/829521842-1200.jpg"));
    EXPECT_THAT(Paths("/archive/download/mbid-" + first),
                ElementsAre("/archive/download/mbid-" + first + "/index.json",
                            "/archive/download/mbid-" + first + "/image/829521842-1200.jpg"));
    EXPECT_THAT(Paths("/archive/node/mbid-" + first),
                ElementsAre("/archive/node/mbid-" + first + "/index.json",
                            "/archive/node/mbid-" + first + "/image/829521842-1200.jpg"));
    // releases[1] has no art, so the second row belongs to releases[2]. Its old listing leads to
    // the image of 500, where the documented listing led to the one of 1200.
    const std::string second = releases[2].Id;
    EXPECT_THAT(Paths("/release/" + second),
                ElementsAre("/release/" + second, "/release/" + second + "/14504943757-500.jpg"));
    // No prefix, so this covers the redirected requests too: the user agent must survive each hop.
    for (const auto& request : standIn.Requests()) EXPECT_EQ(request.userAgent, kUserAgent) << request.path;
    // A release without art asked once, answered 404, nothing more.
    EXPECT_THAT(Paths("/release/" + releases[1].Id), ElementsAre("/release/" + releases[1].Id));
}

TEST_F(OnlineSearchTest, ArchiveCoversThatAreNoJpegAreConvertedOrTheirRowsDropped) {
    standIn.SetReleaseSearch(ReleaseSearch({Release(1, "One", "1"), Release(2, "Two", nullptr)}));
    const Bytes png = test::SmallPng(5, 2);
    standIn.SetImage(png);
    CoverSearch search(Config());
    ASSERT_TRUE(search.Search("Simon & Garfunkel", "", kMusicBrainzEntry));
    ASSERT_EQ(search.Rows().size(), 2u);
    EXPECT_EQ(search.Rows()[0].Title, "One - Simon & Garfunkel");
    // The same bytes as the image core writes for that picture at the configured quality.
    test::TempDir expected;
    SaveJpegFile(DecodePng(png, "png"), 80, expected / "expected.jpg");
    EXPECT_EQ(ReadFileBytes(temp / "cover1.jpg"), ReadFileBytes(expected / "expected.jpg"));
    EXPECT_EQ(ReadFileBytes(temp / "cover2.jpg"), ReadFileBytes(expected / "expected.jpg"));

    // An error page, a GIF, a PNG cut short: no picture to keep, so no row and no file.
    fs::remove(temp / "cover1.jpg");
    fs::remove(temp / "cover2.jpg");
    for (const Bytes& image :
         {test::Text("<html>Service Unavailable</html>"), test::Text("GIF89a\x01\x00\x01\x00"),
          Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2))}) {
        standIn.SetImage(image);
        CoverSearch failing(Config());
        // A picture that cannot be read drops its row but is no failure of the search. As the page
        // gave no row, SearchPage() stays at 1.
        EXPECT_TRUE(failing.Search("Simon & Garfunkel", "", kMusicBrainzEntry));
        EXPECT_THAT(failing.Rows(), IsEmpty());
        EXPECT_EQ(failing.SearchPage(), 1);
        EXPECT_THAT(TempFiles(), IsEmpty());
    }
}

TEST_F(OnlineSearchTest, AnImageLeadingOutsideTheArchiveKeepsItsRowWithoutACover) {
    standIn.SetReleaseSearch(ReleaseSearch({Release(1, "Fine", "1"), Release(2, "Elsewhere", "2")}));
    // The same port under another host name. The last colon of the base address is the one before
    // the port. The request would reach this very server, so a missing request shows that the
    // address was turned down before it was asked.
    const std::string foreign =
        "http://localhost:" + standIn.BaseUrl().substr(standIn.BaseUrl().rfind(':') + 1);
    standIn.SetListing([&](const std::string& mbid) {
        const std::string host = mbid == Mbid(2) ? foreign : standIn.BaseUrl();
        // With no thumbnails listed, the search has to fall back on the address of the image
        // itself, which is the one under test.
        return R"({"images":[{"types":["Front"],"front":true,"image":")" + host + "/release/" + mbid +
               R"(/1.jpg","thumbnails":{}}]})";
    });
    CoverSearch search(Config());
    ASSERT_TRUE(search.Search("Simon & Garfunkel", "", kMusicBrainzEntry));
    ASSERT_EQ(search.Rows().size(), 2u);
    EXPECT_EQ(search.Rows()[0].CoverPath, temp / "cover1.jpg");
    // A refused address is handled differently from an unreadable picture: the row stays, with an
    // empty path and the reason in CoverError.
    EXPECT_EQ(search.Rows()[1].CoverPath, fs::path());
    EXPECT_THAT(search.Rows()[1].CoverError, HasSubstr("is refused"));
    EXPECT_THAT(TempFiles(), ElementsAre("cover1.jpg"));
    // The slash at the end leaves out the listing, whose path ends with the id, and matches image
    // requests alone.
    EXPECT_THAT(Paths("/release/" + Mbid(2) + "/"), IsEmpty());
}

TEST_F(OnlineSearchTest, AnArchiveThatFailsEveryListingFailsTheSearch) {
    standIn.SetReleaseSearch(ReleaseSearch({Release(1, "One", "1"), Release(2, "Two", "2")}));
    test::RefusingPort archive;
    CoverSearchConfig config = Config();
    config.Addresses["CoverArtArchive"] = archive.BaseUrl();
    CoverSearch search(config);
    const SearchOutcome outcome = search.Search("Simon & Garfunkel", "", kMusicBrainzEntry);
    EXPECT_FALSE(outcome);
    EXPECT_THAT(outcome.Error, HasSubstr("Cover Art Archive: "));
    EXPECT_THAT(search.Rows(), IsEmpty());

    // Releases without art are no failure: the search answered, with nothing to list.
    standIn.SetNoArt({Mbid(1), Mbid(2)});
    CoverSearch noArt(Config());
    EXPECT_TRUE(noArt.Search("Simon & Garfunkel", "", kMusicBrainzEntry));
    EXPECT_THAT(noArt.Rows(), IsEmpty());
}

TEST_F(OnlineSearchTest, MusicBrainzBusyIsWaitedOutAndRetried) {
    standIn.SetReleaseSearch(ReleaseSearch({Release(1, "One", "1")}));
    // The queued statuses are used up first, then the answer set above is served: two refusals and
    // one success make the three requests counted below.
    standIn.QueueReleaseSearchStatuses({503, 503});
    CoverSearch search(Config());
    const SearchOutcome outcome = search.Search("Simon & Garfunkel", "", kMusicBrainzEntry);
    ASSERT_TRUE(outcome) << outcome.Error;
    EXPECT_EQ(search.Rows().size(), 1u);
    EXPECT_EQ(standIn.Requests("/ws/2/").size(), 3u);
    // The retries' waits and nothing else: the archive's requests do not wait for MusicBrainz's turn.
    EXPECT_THAT(standIn.Requests("/release/"), ::testing::SizeIs(2));
    // One second before the first retry and two before the second. The waits pass on the fake
    // clock, so the test does not take that long.
    EXPECT_THAT(clock.Waits(), ElementsAre(1s, 2s));
}

TEST_F(OnlineSearchTest, RequestsToMusicBrainzKeepASecondApartOnTheStandInsClock) {
    standIn.SetReleaseSearch(ReleaseSearch({Release(1, "One", "1"), Release(2, "Two", "2")}));
    CoverSearchConfig config = Config();
    config.Pacings.erase("musicbrainz");  // the pacing of the whole process
    CoverSearch search(config);
    ASSERT_TRUE(search.Search("Simon & Garfunkel", "", kMusicBrainzEntry));
    ASSERT_TRUE(search.Search("Simon & Garfunkel", "", kMusicBrainzEntry));
    // Both searches so far used the same words, so the second went on to the next page. The third
    // is made by another object, to show that the spacing holds across searches and not just
    // within one.
    search.ResetPaging();
    CoverSearch another(config);
    ASSERT_TRUE(another.Search("Simon & Garfunkel", "", kMusicBrainzEntry));

    const auto searches = standIn.Requests("/ws/2/");
    ASSERT_EQ(searches.size(), 3u);
    // A page is ten releases, so the second page starts at offset 10.
    EXPECT_THAT(searches[1].target, HasSubstr("&offset=10"));
    for (size_t i = 1; i < searches.size(); ++i)
        EXPECT_GE(searches[i].arrived - searches[i - 1].arrived, 1s) << i;
}

TEST_F(OnlineSearchTest, DeezerRowsCarryTheUpcOfTheirAlbumAndTheLargestCover) {
    const auto answer = OnlineCorpusFile("deezer/dz-search-album-daft-punk-2021.deezer-python.json");
    const auto album = OnlineCorpusFile("deezer/dz-album-302127-discovery-2019.deezer-python.json");
    SKIP_WITHOUT(answer && album);
    standIn.SetAlbumSearch(0, PointHostAt(*answer, "e-cdns-images.dzcdn.net", standIn.BaseUrl()));
    // The one album with a recorded lookup. It is the first row, the only one expected to have an
    // EAN from a lookup.
    standIn.SetAlbum("302127", *album);
    // Homework's cover arrives as PNG, Daft Club's as an error page.
    const Bytes png = test::SmallPng();
    standIn.SetDeezerCover("b870579c8650cd59b1cce656dde2ef17/1000x1000-000000-80-0-0.jpg", png);
    standIn.SetDeezerCover("0416976ab8f3f32e0b447dd1b9b1e0cf/1000x1000-000000-80-0-0.jpg",
                           test::Text("<html>404</html>"));

    CoverSearch search(Config());
    const SearchOutcome outcome = search.Search("Daft Punk", "Discovery", kDeezerEntry);
    ASSERT_TRUE(outcome) << outcome.Error;
    const auto searches = standIn.Requests("/search/");
    ASSERT_EQ(searches.size(), 1u);
    // Decoded, the query reads artist:"Daft Punk" album:"Discovery", with the first page at index
    // 0.
    EXPECT_EQ(searches[0].target,
              "/search/album?q=artist%3A%22Daft%20Punk%22%20album%3A%22Discovery%22&index=0&limit=10");
    EXPECT_EQ(searches[0].userAgent, kUserAgent);

    // The recorded answer lists 25 albums; a page takes the first ten, of which Daft Club's
    // cover is no picture.
    const auto& rows = search.Rows();
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0].Title, "Discovery - Daft Punk");
    EXPECT_EQ(rows[0].EAN, "724384960650");
    EXPECT_EQ(ReadFileBytes(rows[0].CoverPath), test::SmallJpeg());
    // The other lookups answer "no data" with status 200: no EAN.
    EXPECT_EQ(rows[1].Title,
              "TRON: Legacy - The Complete Edition (Original Motion Picture Soundtrack) - Daft Punk");
    EXPECT_EQ(rows[1].EAN, "");
    EXPECT_EQ(rows[2].Title, "Homework - Daft Punk");
    // Homework is the third row, so its file is cover3.jpg. It was served as PNG; the bytes FF D8
    // FF at its start show that it was stored as JPEG.
    const Bytes converted = ReadFileBytes(temp / "cover3.jpg");
    EXPECT_EQ(std::vector<uint8_t>(converted.begin(), converted.begin() + 3), (Bytes{0xFF, 0xD8, 0xFF}));
    EXPECT_EQ(rows[3].Title, "TRON: Legacy Reconfigured - Daft Punk");
    // Numbers are given to the rows that stay, so a dropped album leaves no gap in the file names.
    EXPECT_EQ(rows[3].CoverPath, temp / "cover4.jpg");
    EXPECT_EQ(rows[8].Title, "Alive 1997 - Daft Punk");
    // Ten lookups for nine rows: the album whose picture turned out unreadable was looked up as
    // well.
    EXPECT_EQ(standIn.Requests("/album/").size(), 10u);
    EXPECT_EQ(TempFiles().size(), 9u);
}

TEST_F(OnlineSearchTest, DeezerAnswersOf2015WithoutXlCoversAndOfNoHits) {
    const auto old = OnlineCorpusFile("deezer/dz-search-album-sam-lee-2015-http-no-xl.musapi.json");
    const auto empty = OnlineCorpusFile("deezer/dz-search-album-empty.musapi.json");
    SKIP_WITHOUT(old && empty);
    standIn.SetAlbumSearch(0, PointHostAt(*old, "e-cdn-images.deezer.com", standIn.BaseUrl()));
    CoverSearch search(Config());
    ASSERT_TRUE(search.Search("Sam Lee", "Ground Of Its Own", kDeezerEntry));
    ASSERT_EQ(search.Rows().size(), 1u);
    EXPECT_EQ(search.Rows()[0].Title, "Ground Of Its Own - Sam Lee");
    EXPECT_EQ(search.Rows()[0].CoverPath, temp / "cover1.jpg");
    // Without cover_xl the search takes the 500x500 picture instead of giving up the row.
    EXPECT_THAT(Paths("/images/"), ElementsAre("/images/cover/b802865107b7e9257e824c9195b64db3/"
                                               "500x500-000000-80-0-0.jpg"));
    EXPECT_THAT(Paths("/album/"), ElementsAre("/album/3426651"));

    standIn.SetAlbumSearch(0, *empty);
    // A new object starts at the first page again, where the empty answer has just replaced the
    // old one.
    CoverSearch nothing(Config());
    EXPECT_TRUE(nothing.Search("abcdfergj", "", kDeezerEntry));
    EXPECT_THAT(nothing.Rows(), IsEmpty());
}

TEST_F(OnlineSearchTest, ThePageAfterTenRowsIsAppendedAndNumberedFromEleven) {
    standIn.SetAlbumSearch(0, DeezerPage(100, 10));
    // Eleven albums, 200 to 210, of which 205 has no cover, so ten are left to fill the page.
    standIn.SetAlbumSearch(10, DeezerPage(200, 11, /*withoutCover=*/205));
    CoverSearch search(Config());
    ASSERT_TRUE(search.Search("Band", "Album", kDeezerEntry));
    ASSERT_EQ(search.Rows().size(), 10u);
    ASSERT_TRUE(search.Search("Band", "Album", kDeezerEntry));
    const auto& rows = search.Rows();
    // Rows 10 to 14 are albums 200 to 204. Album 205 takes no place, so row 15 is album 206 and
    // row 19 is album 210.
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[9].Title, "Album 109 - Band");
    EXPECT_EQ(rows[10].Title, "Album 200 - Band");
    EXPECT_EQ(rows[10].CoverPath, temp / "cover11.jpg");
    EXPECT_EQ(rows[15].Title, "Album 206 - Band");
    EXPECT_EQ(rows[19].CoverPath, temp / "cover20.jpg");
    EXPECT_EQ(search.SearchPage(), 3);
    const auto searches = standIn.Requests("/search/");
    ASSERT_EQ(searches.size(), 2u);
    // The index is that of the next page of ten, not a count of pages.
    EXPECT_THAT(searches[1].target, HasSubstr("&index=10&limit=10"));
    // An album without a cover gives no row and is not looked up.
    EXPECT_EQ(standIn.Requests("/album/").size(), 20u);
    EXPECT_THAT(Paths("/album/205"), IsEmpty());
}

TEST_F(OnlineSearchTest, ADeezerErrorAnsweredWithStatus200FailsTheSearchAndItsQuotaIsWaitedOutOnce) {
    const auto wrongParameter =
        OnlineCorpusFile("deezer/dz-error-500-parameter-exception-genre.deezer-python.json");
    SKIP_WITHOUT(wrongParameter);
    const std::string quota = R"({"error":{"type":"Exception","message":"Quota limit exceeded","code":4}})";
    // Served once the queued answers are used up. Its two albums are the two rows a successful
    // case expects.
    standIn.SetAlbumSearch(0, DeezerPage(1, 2));
    // Each case lists the answers queued before the normal one, the error expected and the number
    // of search requests. A single quota answer is followed by a successful second request; two in
    // a row fail the search, because it tries again only once.
    const struct {
        std::vector<std::string> queued;
        const char* error;  // empty: the search succeeds
        size_t requests;
    } cases[] = {
        {{*wrongParameter}, "Deezer: Wrong parameter", 1},
        {{R"({"error":"Not Found"})"}, "Deezer: Not Found", 1},
        {{quota}, "", 2},
        {{quota, quota}, "Deezer: Quota limit exceeded", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queued.back());
        const size_t before = standIn.Requests("/search/").size();
        const size_t waitsBefore = clock.Waits().size();
        standIn.QueueAlbumSearchAnswers(c.queued);
        CoverSearch search(Config());
        const SearchOutcome outcome = search.Search("Band", "Album", kDeezerEntry);
        EXPECT_EQ(outcome.Error, c.error);
        EXPECT_EQ(search.Rows().size(), *c.error == '\0' ? 2u : 0u);
        EXPECT_EQ(standIn.Requests("/search/").size(), before + c.requests);
        if (c.queued.front() == quota) {
            // The index is that of the first wait made in this case. at() throws if there was
            // none, so a missing wait fails the test.
            EXPECT_EQ(clock.Waits().at(waitsBefore), 5s);
        }
    }
}

TEST_F(OnlineSearchTest, NoWordsToSearchForFailWithoutARequest) {
    CoverSearch search(Config());
    // The elements of a braced list must share one type, so the uint8_t entry is widened to int.
    // It also makes a failure print the entry as a number instead of a character.
    for (const int entry : {kMusicBrainzEntry, kDeezerEntry, int{kITunesEntry}}) {
        const SearchOutcome outcome = search.Search("", "", static_cast<uint8_t>(entry));
        EXPECT_THAT(outcome.Error, HasSubstr("there is no artist or album to search for")) << entry;
    }
    EXPECT_THAT(standIn.Requests(), IsEmpty());
}

// A page has 60 s for its answer and listings plus 15 s per cover, on the stand-in's clock: each
// request the stand-in answers slowly passes that clock on, and what is left unasked when the
// time is spent keeps its row without a cover, or gives no row. The covers are fetched one after
// another here, so which of them the time reaches does not depend on the threads' order.
TEST_F(OnlineSearchTest, APageEndsAtOneDeadlineForItsAnswerListingsAndCovers) {
    standIn.SetAlbumSearch(0, DeezerPage(1, 10));
    // Every cover takes 45 s: the page's 60 + 10 x 15 s last for five of them.
    standIn.SetOnRequest([&](const std::string& path) {
        // The hook moves the clock while a picture is being answered. Covers start at 0, 45, 90,
        // 135 and 180 s; the fifth ends at 225 s and is still kept, but the sixth would start
        // after 210 s and is not asked for.
        if (path.starts_with("/images/")) clock.Advance(45s);
    });
    CoverSearchConfig oneAtATime = Config();
    oneAtATime.CoverDownloadsAtOnce = 1;
    CoverSearch deezer(oneAtATime);
    ASSERT_TRUE(deezer.Search("Band", "Album", kDeezerEntry));
    ASSERT_EQ(deezer.Rows().size(), 10u);
    EXPECT_EQ(standIn.Requests("/images/").size(), 5u);
    for (size_t i = 0; i < 10; ++i) {
        const CoverRow& row = deezer.Rows()[i];
        EXPECT_EQ(row.CoverPath.empty(), i >= 5) << i;
        // The 210 s in the message are 60 + 10 x 15 for the ten covers of the page.
        EXPECT_EQ(row.CoverError, i >= 5 ? "No complete result page within 210 s" : "") << i;
    }

    // Every listing takes 10 s: six of the ten fit in the page's first 60 s.
    std::vector<std::string> releases;
    for (int i = 1; i <= 10; ++i) releases.push_back(Release(i, "R" + std::to_string(i), "1"));
    standIn.SetReleaseSearch(ReleaseSearch(releases));
    standIn.SetOnRequest([&](const std::string& path) {
        // A listing passes through several redirects. Moving the clock only at the last of them
        // charges 10 s per listing, and image requests are left out by their ending.
        if (path.starts_with("/archive/node/") && path.ends_with("/index.json")) clock.Advance(10s);
    });
    CoverSearch musicBrainz(Config());
    ASSERT_TRUE(musicBrainz.Search("Simon & Garfunkel", "", kMusicBrainzEntry));
    // The listings start at 0 to 50 s, and the seventh would start at 60 s. A release whose
    // listing was never asked for gives no row, whereas a Deezer album keeps its row. The deadline
    // counts from the start of this search, so the time spent by the Deezer page does not matter.
    ASSERT_EQ(musicBrainz.Rows().size(), 6u);
    for (const CoverRow& row : musicBrainz.Rows()) EXPECT_FALSE(row.CoverPath.empty()) << row.CoverError;
    EXPECT_THAT(Paths("/release/" + Mbid(7)), IsEmpty());
}

// Fetched at once, the covers share the same deadline: an answer that took the whole time leaves
// every row listed without a cover.
TEST_F(OnlineSearchTest, CoversFetchedAtOnceShareThePagesDeadline) {
    standIn.SetAlbumSearch(0, DeezerPage(1, 10));
    standIn.SetOnRequest([&](const std::string& path) {
        // The answer to the search alone uses up 60 + 10 x 15 s, so the time is over before the
        // first cover is asked for.
        if (!path.starts_with("/images/")) clock.Advance(210s);
    });
    CoverSearch deezer(Config());
    ASSERT_TRUE(deezer.Search("Band", "Album", kDeezerEntry));
    ASSERT_EQ(deezer.Rows().size(), 10u);
    EXPECT_THAT(standIn.Requests("/images/"), IsEmpty());
    for (const CoverRow& row : deezer.Rows()) {
        EXPECT_TRUE(row.CoverPath.empty());
        EXPECT_EQ(row.CoverError, "No complete result page within 210 s");
    }
}

TEST_F(OnlineSearchTest, ITunesRowsCarryTheAlbumAndItsArtworkAt1200PixelsPageByPage) {
    const auto answer =
        OnlineCorpusFile("itunes/it-search-album-jimi-hendrix-gb-2017-compilations.itunes-api.json");
    SKIP_WITHOUT(answer);
    standIn.SetITunesSearch(standIn.ITunesAnswerHere(*answer));
    CoverSearchConfig config = Config();
    config.ITunesCountry = "GB";
    CoverSearch search(config);
    ASSERT_TRUE(search.Search("Jimi Hendrix", "", kITunesEntry));
    const auto searches = standIn.Requests("/search");
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].target, "/search?term=Jimi%20Hendrix&entity=album&media=music&limit=10&country=GB");
    EXPECT_EQ(searches[0].userAgent, kUserAgent);
    // A reference to the search's own list, not a copy: it is used again after the second search
    // and then shows twenty rows.
    const auto& rows = search.Rows();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].Title, "Experience Hendrix: The Best of Jimi Hendrix - Jimi Hendrix");
    EXPECT_EQ(rows[0].EAN, "");
    EXPECT_EQ(ReadFileBytes(rows[0].CoverPath), test::SmallJpeg());
    // The first row's artwork, among the page's covers fetched side by side.
    EXPECT_THAT(Paths("/image/"),
                Contains("/image/thumb/Music/v4/c8/91/94/c8919492-6a4c-689a-b1ca-7b61a081ae93/source/1200x1200bb.jpg"));

    // The API pages by its limit alone: the next page asks for twenty and takes the last ten.
    ASSERT_TRUE(search.Search("Jimi Hendrix", "", kITunesEntry));
    EXPECT_THAT(standIn.Requests("/search").at(1).target, HasSubstr("&limit=20&"));
    ASSERT_EQ(rows.size(), 20u);
    // The first album of the second page, read from the same recording by the program's own
    // reader, must follow directly on the ten rows already listed.
    EXPECT_EQ(rows[10].Title, ReadITunesAlbums(*answer, 2)->front().Title);
    EXPECT_EQ(rows[19].CoverPath, temp / "cover20.jpg");
    // Twenty pictures for twenty rows. The second answer lists the first ten albums again, but
    // their covers are not fetched a second time.
    EXPECT_EQ(standIn.Requests("/image/").size(), 20u);
}

TEST_F(OnlineSearchTest, ITunesArtistRowsAreSkippedTheOldArtworkFormKeptAndNoHitsAreNoFailure) {
    const auto slayer = OnlineCorpusFile("itunes/it-lookup-album-slayer-artist-row-gb-2017.itunes-api.json");
    const auto poppins =
        OnlineCorpusFile("itunes/it-lookup-song-mary-poppins-2014-old-artwork.rateorhate.json");
    const auto empty = OnlineCorpusFile("itunes/it-lookup-album-empty-resultcount-0-gb-2017.itunes-api.json");
    SKIP_WITHOUT(slayer && poppins && empty);
    standIn.SetITunesSearch(standIn.ITunesAnswerHere(*slayer));
    CoverSearch search(Config());
    ASSERT_TRUE(search.Search("Slayer", "", kITunesEntry));
    // Ten rows, the first of them an album: the row describing the artist takes no place on the
    // page.
    ASSERT_EQ(search.Rows().size(), 10u);
    EXPECT_EQ(search.Rows()[0].Title, "Repentless - Slayer");

    standIn.SetITunesSearch(standIn.ITunesAnswerHere(*poppins));
    CoverSearch old(Config());
    ASSERT_TRUE(old.Search("Louis Prima", "Mary Poppins", kITunesEntry));
    ASSERT_EQ(old.Rows().size(), 1u);
    EXPECT_EQ(old.Rows()[0].CoverPath, temp / "cover1.jpg");
    // In the old form the size stands inside the file name, before "-75.jpg", and is still raised
    // to 1200x1200. at(0) throws if no such request came.
    EXPECT_EQ(standIn.Requests("/us/").at(0).path, "/us/r30/Music/21/58/3e/dj.bxwywnxk.1200x1200-75.jpg");

    standIn.SetITunesSearch(*empty);
    CoverSearch nothing(Config());
    EXPECT_TRUE(nothing.Search("Various Artists", "", kITunesEntry));
    EXPECT_THAT(nothing.Rows(), IsEmpty());

    // An answer without a results key is a failure, unlike the one above whose list is merely
    // empty.
    standIn.SetITunesSearch(R"({"errorMessage":"Invalid value(s) for key(s): [mediaType]"})");
    CoverSearch failing(Config());
    EXPECT_EQ(failing.Search("Slayer", "", kITunesEntry).Error,
              "iTunes: the answer holds no list of results");
}

// The service allows about 20 requests a minute: one every three seconds, whichever search asks.
TEST_F(OnlineSearchTest, ITunesRequestsKeepThreeSecondsApartOnTheStandInsClock) {
    const auto beatles = OnlineCorpusFile("itunes/it-search-album-the-beatles-2023.albumsfinder.json");
    SKIP_WITHOUT(beatles);
    standIn.SetITunesSearch(standIn.ITunesAnswerHere(*beatles));
    standIn.SetClock(&clock);
    CoverSearch search(Config());
    ASSERT_TRUE(search.Search("The Beatles", "", kITunesEntry));
    ASSERT_TRUE(search.Search("The Beatles", "", kITunesEntry));
    // A second object made from the same fixture's configuration uses the same pacing, so its
    // first request waits as well.
    CoverSearch another(Config());
    ASSERT_TRUE(another.Search("The Beatles", "", kITunesEntry));
    const auto searches = standIn.Requests("/search");
    ASSERT_EQ(searches.size(), 3u);
    for (size_t i = 1; i < searches.size(); ++i)
        EXPECT_GE(searches[i].arrived - searches[i - 1].arrived, 3s) << i;
    // The covers (three on each first page) come from other hosts, without waiting for a turn.
    EXPECT_THAT(clock.Waits(), ElementsAre(3s, 3s));
    // The answer lists three albums, so the second page adds no rows and no pictures. Two first
    // pages, one for each object, make six.
    EXPECT_EQ(standIn.Requests("/image/").size(), 6u);
}

// A Deezer or iTunes cover comes over https from the service's image hosts, or from exactly the
// host and port of the address set in place of the service's; any other is refused unasked.
TEST_F(OnlineSearchTest, CoversComeOnlyFromTheServicesImageHostsOrExactlyTheAddressSetForIt) {
    // The log is declared before the server that writes to it, so it is destroyed after it. It
    // records each GET on the second port, and it must still be empty at the end.
    test::RequestLog otherPortLog;
    test::StandInServer otherPort([&](httplib::Server& s) {
        s.Get(".*", [&](const httplib::Request& request, httplib::Response&) { otherPortLog.Add(request); });
    });
    const std::string port = standIn.BaseUrl().substr(standIn.BaseUrl().rfind(':') + 1);
    // One address for each way to differ: the right host with another port, the right port with
    // another host name, a host that merely starts with the service's domain, and a scheme that is
    // not http at all.
    const std::vector<std::string> elsewhere = {
        otherPort.BaseUrl() + "/image/thumb/b/100x100bb.jpg",
        "http://localhost:" + port + "/image/thumb/c/100x100bb.jpg",
        "https://mzstatic.com.evil.example/image/thumb/d/100x100bb.jpg",
        "file:///etc/passwd",
    };
    const auto deezerAnswer = [](const std::vector<std::string>& covers) {
        std::string albums;
        for (const std::string& cover : covers)
            albums += std::string(albums.empty() ? "" : ",") + R"({"id":1,"title":"Album","cover_xl":")" +
                      cover + R"(","artist":{"name":"Band"}})";
        return R"({"data":[)" + albums + "]}";
    };
    const auto iTunesAnswer = [](const std::vector<std::string>& covers) {
        std::string results;
        for (const std::string& cover : covers)
            results += std::string(results.empty() ? "" : ",") +
                       R"({"wrapperType":"collection","collectionName":"Album","artistName":"Band",)" +
                       R"("artworkUrl100":")" + cover + R"("})";
        return R"({"results":[)" + results + "]}";
    };
    // The path differs from the cover for iTunes only: the artwork of 100x100 is asked for at
    // 1200x1200. The last field is the part of the refusal that names the hosts the service may
    // use.
    const struct {
        uint8_t entry;
        std::string cover;  // on the stand-in
        std::string path;   // where the stand-in is asked for it
        std::function<void(const std::string&)> answer;
        const char* refusal;
    } cases[] = {
        {static_cast<uint8_t>(kDeezerEntry), standIn.BaseUrl() + "/images/cover/md51/1000x1000.jpg",
         "/images/cover/md51/1000x1000.jpg",
         [&](const std::string& answer) { standIn.SetAlbumSearch(0, answer); },
         "only https to *.dzcdn.net, e-cdn-images.deezer.com"},
        {kITunesEntry, standIn.BaseUrl() + "/image/thumb/a/100x100bb.jpg", "/image/thumb/a/1200x1200bb.jpg",
         [&](const std::string& answer) { standIn.SetITunesSearch(answer); }, "only https to *.mzstatic.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kStoreListEntries[c.entry]);
        std::vector<std::string> covers = {c.cover};
        // The good address goes first, so rows[0] is the cover expected to arrive and rows[i]
        // belongs to elsewhere[i - 1].
        covers.insert(covers.end(), elsewhere.begin(), elsewhere.end());
        c.answer(c.entry == kDeezerEntry ? deezerAnswer(covers) : iTunesAnswer(covers));
        // Without a slash at the end the prefix matches both "/images/cover" of Deezer and
        // "/image/thumb" of iTunes. The count is taken first because the requests of the earlier
        // case are still in the log.
        const size_t picturesBefore = Paths("/image").size();
        CoverSearch search(Config());
        ASSERT_TRUE(search.Search("Band", "Album", c.entry));
        const auto& rows = search.Rows();
        // Five addresses, five rows: a refused cover does not take its row with it.
        ASSERT_EQ(rows.size(), covers.size());
        EXPECT_EQ(rows[0].CoverPath, temp / "cover1.jpg") << rows[0].CoverError;
        for (size_t i = 1; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].CoverPath, fs::path()) << covers[i];
            // The file address fails on its scheme, before hosts matter, and so has another
            // message than the rest.
            EXPECT_THAT(rows[i].CoverError,
                        HasSubstr(elsewhere[i - 1].starts_with("file:") ? "only http and https" : c.refusal))
                << covers[i];
        }
        // One picture asked for here, the one on the stand-in.
        const auto pictures = Paths("/image");
        ASSERT_EQ(pictures.size(), picturesBefore + 1);
        EXPECT_EQ(pictures.back(), c.path);
    }
    EXPECT_THAT(otherPortLog.All(), IsEmpty());
}

TEST_F(OnlineSearchTest, AStopFromAnotherThreadKeepsTheRowsListedSoFar) {
    standIn.SetAlbumSearch(0, DeezerPage(1, 10));
    std::stop_source stop;
    int rows = 0;
    CoverSearch search(Config());
    // The covers are fetched side by side; the stop comes as the second row is listed.
    const SearchOutcome outcome =
        search.Search("Band", "Album", kDeezerEntry, stop.get_token(), [&](const CoverRow&) {
            // Called as each row is listed. The stop is requested during the second call, and no
            // third row may follow even if its cover has already been fetched.
            if (++rows == 2) stop.request_stop();
        });
    // A stopped search reports an error, yet the rows listed before it stay usable with their
    // covers.
    EXPECT_EQ(outcome.Error, kRequestStopped);
    ASSERT_EQ(search.Rows().size(), 2u);
    EXPECT_EQ(search.Rows()[1].CoverPath, temp / "cover2.jpg");
    // The page counts as taken although only two of its ten rows were listed.
    EXPECT_EQ(search.SearchPage(), 2);
}

}  // namespace
}  // namespace sleevit
