// The queries to MusicBrainz, Deezer and iTunes and what is read from their answers and the Cover
// Art Archive's listings: recorded answers of the services where they show what hand-written ones
// miss, small compact ones for the shapes they lack.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "search/DeezerAnswer.h"
#include "search/ITunesAnswer.h"
#include "search/JsonAnswer.h"
#include "search/MusicBrainzAnswer.h"
#include "search/OnlineStandIn.h"

namespace sleevit {
namespace {

using test::OnlineCorpusFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The album comes first in the query although it is the second argument. An empty field vanishes
// together with its AND, leaving a query of one field.
TEST(MusicBrainzQuery, EscapesTheSearchSyntaxAndLeavesOutAnEmptyField) {
    // Most of the escaped expectations are raw strings, where a backslash is one real character:
    // the slash in AC/DC is sent as a backslash and a slash.
    const struct {
        const char* artist;
        const char* album;
        const char* query;
    } cases[] = {
        {"Daft Punk", "Discovery", "release:(Discovery) AND artist:(Daft Punk)"},
        {"AC/DC", "Back in Black", R"(release:(Back in Black) AND artist:(AC\/DC))"},
        {"Sigur Rós", R"("Heroes": Live (1978) [Deluxe])",
         R"(release:(\"Heroes\"\: Live \(1978\) \[Deluxe\]) AND artist:(Sigur Rós))"},
        {"+-&|!(){}[]^\"~*?:\\/", "x", R"(release:(x) AND artist:(\+\-\&\|\!\(\)\{\}\[\]\^\"\~\*\?\:\\\/))"},
        {"Daft Punk", "", "artist:(Daft Punk)"},
        {"", "Discovery", "release:(Discovery)"},
    };
    for (const auto& c : cases) EXPECT_EQ(MusicBrainzQuery(c.artist, c.album), c.query) << c.album;
}

// Two encodings are applied in order. The search syntax is escaped first and the result is then
// percent-encoded, so "A&B" becomes A\&B and then A%5C%26B.
TEST(MusicBrainzQuery, TheAddressCarriesTheEncodedQueryAndTheOffsetOfThePage) {
    // The offset is (page - 1) * 10, so page 1 starts at 0 and page 3 at 20.
    EXPECT_EQ(
        MusicBrainzSearchUrl("https://musicbrainz.org", "Daft Punk", "Discovery", 1),
        "https://musicbrainz.org/ws/2/release?query=release%3A%28Discovery%29%20AND%20artist%3A%28Daft%20"
        "Punk%29&fmt=json&limit=10&offset=0");
    // A quote, a colon, an ampersand or a hash inside a value stays inside the query value.
    EXPECT_EQ(MusicBrainzSearchUrl("http://127.0.0.1:1", "A&B", "x#\"y\"", 3),
              "http://127.0.0.1:1/ws/2/"
              "release?query=release%3A%28x%23%5C%22y%5C%22%29%20AND%20artist%3A%28A%5C%26B%"
              "29&fmt=json&limit=10&offset=20");
    // The largest 32-bit page number: (2147483647 - 1) * 10 is 21474836460, which no longer fits
    // into 32 bits, so the product has to be computed in a wider type.
    EXPECT_EQ(MusicBrainzSearchUrl("b", "a", "", 2147483647),
              "b/ws/2/release?query=artist%3A%28a%29&fmt=json&limit=10&offset=21474836460");
}

TEST(MusicBrainzAnswer, ReadsTitleCreditAndBarcodeOfARecordedSearch) {
    const auto answer = OnlineCorpusFile("musicbrainz/mb-release-search-fleetwood-mac.revsrev.json");
    // Stands before the first use of *answer, which needs the recording to be there.
    SKIP_WITHOUT(answer);
    const auto releases = ReadReleaseSearch(*answer);
    ASSERT_TRUE(releases);
    ASSERT_EQ(releases->size(), 100u);
    EXPECT_EQ((*releases)[0].Id, "21794520-26a2-4b02-a706-956ab0ec999b");
    // The title is built from two parts of the answer: the release's title, " - " and its artist
    // credit.
    EXPECT_EQ((*releases)[0].Title, "50 Years \u2013 Don\u2019t Stop - Fleetwood Mac");
    // A barcode of 12 digits is kept as it came, without being padded to 13.
    EXPECT_EQ((*releases)[0].EAN, "603497855582");
    // The second has no barcode key at all, the fourth an empty one.
    EXPECT_EQ((*releases)[1].EAN, "");
    EXPECT_EQ((*releases)[3].EAN, "");
    EXPECT_EQ((*releases)[3].Title,
              "Albatross / Jigsaw Puzzle Blues / Merry Go Round / Hellhound on My Trail - Fleetwood Mac");
    const auto withoutBarcode =
        std::count_if(releases->begin(), releases->end(),
                      [](const MusicBrainzRelease& release) { return release.EAN.empty(); });
    // The sum keeps the two ways of lacking a barcode apart, no key and an empty text. Both read
    // as an empty EAN, 39 of the 100 releases in all.
    EXPECT_EQ(withoutBarcode, 25 + 14);
}

// A credit is put together from each name followed by its own join phrase, so the separator comes
// from the data: "Simon", " & " and "Garfunkel". The 7 given as the last join phrase is not text
// and adds nothing.
TEST(MusicBrainzAnswer, JoinsACreditOfSeveralArtistsByTheirJoinPhrases) {
    const auto answer =
        OnlineCorpusFile("musicbrainz/mb-release-group-search-rumours-multi-artist.revsrev.json");
    SKIP_WITHOUT(answer);
    // Parsed directly, because this recording lists release groups and ReadReleaseSearch reads
    // releases.
    const auto parsed = ParseJsonAnswer(*answer);
    ASSERT_TRUE(parsed);
    std::vector<std::string> credits;
    for (const auto& group : parsed->at("release-groups"))
        if (group.at("artist-credit").size() > 1)
            credits.push_back(ArtistCreditText(group.at("artist-credit")));
    ASSERT_EQ(credits.size(), 6u);
    // The last credited name has no joinphrase key at all.
    EXPECT_EQ(credits[0], "A Real Dope Thing Ft. Cora E");

    // A name missing in the credit comes from its artist; a credit that is no list gives nothing.
    EXPECT_EQ(ArtistCreditText(nlohmann::json::parse(
                  R"([{"artist":{"name":"Simon"},"joinphrase":" & "},{"name":"Garfunkel","joinphrase":7}])")),
              "Simon & Garfunkel");
    // An object in place of the list is not an error here; it gives an empty text.
    EXPECT_EQ(ArtistCreditText(nlohmann::json::parse(R"({"name":"x"})")), "");
}

TEST(MusicBrainzAnswer, KeepsOnlyReleasesWhoseIdCanNameAListing) {
    // Six releases go in and two come out. Dropped are the id with path parts, the one with a
    // capital letter, the missing one and the number 7; what stays are the two ids in lower-case
    // 8-4-4-4-12 form.
    const auto releases = ReadReleaseSearch(
        R"({"releases":[{"id":"../../admin","title":"A"},{"id":"21794520-26A2-4b02-a706-956ab0ec999b","title":"B"},)"
        R"({"title":"C"},{"id":7,"title":"D"},{"id":"21794520-26a2-4b02-a706-956ab0ec999b","title":null,)"
        R"("barcode":null,"artist-credit":[]},{"id":"11111111-2222-3333-4444-555555555555","title":"F",)"
        R"("barcode":"0724384960650","artist-credit":[{"name":"Daft Punk"}]}]})");
    ASSERT_TRUE(releases);
    ASSERT_EQ(releases->size(), 2u);
    // The title is null and the credit an empty list, so neither part exists and no lone " - " is
    // left behind. A missing title does not cost the release its place.
    EXPECT_EQ((*releases)[0].Title, "");
    EXPECT_EQ((*releases)[0].EAN, "");
    EXPECT_EQ((*releases)[1].Title, "F - Daft Punk");
    // The barcode is handled as text, which preserves its leading zero.
    EXPECT_EQ((*releases)[1].EAN, "0724384960650");

    // No list under "releases" means a failed search, whether the text is empty, cut short, not
    // JSON or of another shape.
    for (const char* answer : {"", "[]", R"({"releases":{}})", R"({"count":0})", "{\"releases\":[", "<xml/>"})
        EXPECT_FALSE(ReadReleaseSearch(answer)) << answer;
    // An empty list, by contrast, is a search that worked and found nothing, so callers can tell
    // the two apart.
    EXPECT_THAT(*ReadReleaseSearch(R"({"releases":[]})"), ElementsAre());
}

TEST(CoverArtListing, TakesTheFrontImageAtTheLargestThumbnailUpTo1200) {
    const auto old = OnlineCorpusFile("coverartarchive/caa-release-old-small-large-only.mbandroid.json");
    const auto documented =
        OnlineCorpusFile("coverartarchive/caa-release-docexample-five-thumbnails.gocaa.json");
    SKIP_WITHOUT(old && documented);
    // This recording yields its 500 pixel thumbnail and the documented one below its 1200 pixel
    // one. The http scheme is left as the listing gives it.
    EXPECT_EQ(FrontCoverAddress(*old),
              "http://coverartarchive.org/release/83c45b6c-69ee-4eb0-903b-bd944ed59d48/14504943757-500.jpg");
    EXPECT_EQ(FrontCoverAddress(*documented),
              "http://coverartarchive.org/release/76df3287-6cda-33eb-8e9a-044b5e15ffdd/829521842-1200.jpg");

    // The image is chosen first: one marked front, else the first with "Front" anywhere among its
    // types, else none. Then its address: the largest numbered thumbnail, so "250" wins over
    // "small", and after the thumbnails the image itself. Entries that are empty, null or not text
    // are passed over, which is why {"1200":null,"500":7} ends at "i".
    const struct {
        const char* listing;
        const char* address;
    } cases[] = {
        // The image marked front wins over an earlier one typed "Front".
        {R"({"images":[{"types":["Front"],"front":false,"image":"a"},{"types":["Back"],"front":true,"image":"b"}]})",
         "b"},
        {R"({"images":[{"types":["Back"],"front":false,"image":"a"},{"types":["Booklet","Front"],"image":"b"},)"
         R"({"types":["Front"],"image":"c"}]})",
         "b"},
        {R"({"images":[{"front":true,"image":"i","thumbnails":{"250":"s","small":"t"}}]})", "s"},
        {R"({"images":[{"front":true,"image":"i","thumbnails":{"small":"t","large":""}}]})", "t"},
        {R"({"images":[{"front":true,"image":"i","thumbnails":{"1200":null,"500":7}}]})", "i"},
        {R"({"images":[{"types":["Back"],"front":false,"image":"a"}]})", ""},
        {R"({"images":[]})", ""},
        {R"({"images":{"front":true}})", ""},
        {R"(["images"])", ""},
        {"No cover art found", ""},
    };
    // Listings that are not JSON or have the wrong shape give an empty address, the same as one
    // without a front image.
    for (const auto& c : cases) EXPECT_EQ(FrontCoverAddress(c.listing), c.address) << c.listing;
}

TEST(DeezerQuery, QuotesEachFieldAndCarriesTheIndexOfThePage) {
    EXPECT_EQ(DeezerQuery("Daft Punk", "Discovery"), R"(artist:"Daft Punk" album:"Discovery")");
    // A quote inside the value would end the field early, so each one becomes a space: that makes
    // two spaces before Band and one after it.
    EXPECT_EQ(DeezerQuery("The \"Band\"", ""), R"(artist:"The  Band ")");
    EXPECT_EQ(DeezerQuery("", "Discovery"), R"(album:"Discovery")");
    // The index counts albums and not pages: page 2 starts at (2 - 1) * 10 = 10.
    EXPECT_EQ(DeezerSearchUrl("https://api.deezer.com", "Daft Punk", "Discovery", 2),
              "https://api.deezer.com/search/album?q=artist%3A%22Daft%20Punk%22%20album%3A%22Discovery%22"
              "&index=10&limit=10");
}

TEST(DeezerAnswer, ReadsRecordedSearchesOfEveryShape) {
    const auto current = OnlineCorpusFile("deezer/dz-search-album-daft-punk-2021.deezer-python.json");
    const auto old = OnlineCorpusFile("deezer/dz-search-album-sam-lee-2015-http-no-xl.musapi.json");
    const auto empty = OnlineCorpusFile("deezer/dz-search-album-empty.musapi.json");
    SKIP_WITHOUT(current && old && empty);

    const DeezerSearch daftPunk = ReadAlbumSearch(*current);
    // An empty Error marks a search that worked; the number of albums does not decide that.
    EXPECT_EQ(daftPunk.Error, "");
    ASSERT_EQ(daftPunk.Albums.size(), 25u);
    EXPECT_EQ(daftPunk.Albums[0].Id, "302127");
    EXPECT_EQ(daftPunk.Albums[0].Title, "Discovery - Daft Punk");
    // The largest cover offered is taken, here the one of 1000 pixels.
    EXPECT_EQ(daftPunk.Albums[0].CoverUrl,
              "https://e-cdns-images.dzcdn.net/images/cover/2e018122cb56986277102d2041a592c8/"
              "1000x1000-000000-80-0-0.jpg");
    EXPECT_EQ(daftPunk.Albums[23].Title, "Daft Punk Epilogue - D3N5");

    // 2015: http addresses and no cover_xl.
    const DeezerSearch samLee = ReadAlbumSearch(*old);
    ASSERT_EQ(samLee.Albums.size(), 1u);
    EXPECT_EQ(samLee.Albums[0].Id, "3426651");
    EXPECT_EQ(samLee.Albums[0].Title, "Ground Of Its Own - Sam Lee");
    // Without cover_xl the next smaller cover is used, here 500 pixels, and its http address is
    // kept.
    EXPECT_EQ(samLee.Albums[0].CoverUrl,
              "http://e-cdn-images.deezer.com/images/cover/b802865107b7e9257e824c9195b64db3/"
              "500x500-000000-80-0-0.jpg");

    const DeezerSearch nothing = ReadAlbumSearch(*empty);
    // No hits is a success with an empty list, unlike the error answers tested further down.
    EXPECT_EQ(nothing.Error, "");
    EXPECT_TRUE(nothing.Albums.empty());
}

// The address has no offset. Page 2 asks for the first 20 rows and page 3 for the first 30, and
// ReadITunesAlbums then picks the rows of the page from the longer answer.
TEST(ITunesQuery, AsksForTenResultsPerPageUpToThePageAsked) {
    EXPECT_EQ(ITunesSearchUrl("https://itunes.apple.com", "Jimi Hendrix", "Are You Experienced", 2, "GB"),
              "https://itunes.apple.com/search?term=Jimi%20Hendrix%20Are%20You%20Experienced&entity=album"
              "&media=music&limit=20&country=GB");
    // Artist and album are joined by a space only when both are there, so an empty artist leaves
    // no space in front. The & and = of the album are encoded, otherwise they would start a new
    // parameter.
    EXPECT_EQ(ITunesSearchUrl("http://127.0.0.1:5003", "", "a&b=c", 1, "US"),
              "http://127.0.0.1:5003/search?term=a%26b%3Dc&entity=album&media=music&limit=10&country=US");
    // The country is encoded like the term, so D&E stays one value.
    EXPECT_EQ(ITunesSearchUrl("http://x", "AC/DC", "", 3, "D&E"),
              "http://x/search?term=AC%2FDC&entity=album&media=music&limit=30&country=D%26E");
}

// The artwork is asked for at 1200 pixels by the size token of its address, in both forms.
TEST(ITunesAnswer, TheArtworksSizeTokenAsksFor1200PixelsInBothForms) {
    // A size token is two numbers around an x, followed by "bb" or by a dash and digits, and it
    // counts only in the last path segment. Just the two numbers change: 60x60bb-60.jpg becomes
    // 1200x1200bb-60.jpg. The unchanged cases each lack one part: the ending, the first number or
    // the digits after the dash.
    const struct {
        const char* given;
        const char* large;
    } cases[] = {
        {"https://is1-ssl.mzstatic.com/image/thumb/Music116/v4/f2/98/fb/x/15UMGIM59587.rgb.jpg/100x100bb.jpg",
         "https://is1-ssl.mzstatic.com/image/thumb/Music116/v4/f2/98/fb/x/15UMGIM59587.rgb.jpg/"
         "1200x1200bb.jpg"},
        {"http://is4.mzstatic.com/image/thumb/Music/v4/c8/91/94/x/source/100x100bb.jpg",
         "http://is4.mzstatic.com/image/thumb/Music/v4/c8/91/94/x/source/1200x1200bb.jpg"},
        {"http://a1.mzstatic.com/us/r30/Music/21/58/3e/dj.bxwywnxk.100x100-75.jpg",
         "http://a1.mzstatic.com/us/r30/Music/21/58/3e/dj.bxwywnxk.1200x1200-75.jpg"},
        {"https://is1-ssl.mzstatic.com/image/thumb/a/60x60bb-60.jpg",
         "https://is1-ssl.mzstatic.com/image/thumb/a/1200x1200bb-60.jpg"},
        // Without a size token in the last segment: as given.
        {"https://is1-ssl.mzstatic.com/image/thumb/100x100bb/cover.jpg",
         "https://is1-ssl.mzstatic.com/image/thumb/100x100bb/cover.jpg"},
        {"https://is1-ssl.mzstatic.com/a/100x100.jpg", "https://is1-ssl.mzstatic.com/a/100x100.jpg"},
        {"https://is1-ssl.mzstatic.com/a/x100bb.jpg", "https://is1-ssl.mzstatic.com/a/x100bb.jpg"},
        {"https://is1-ssl.mzstatic.com/a/100x100-.jpg", "https://is1-ssl.mzstatic.com/a/100x100-.jpg"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LargeArtworkUrl(c.given), c.large) << c.given;
}

TEST(ITunesAnswer, ReadsTheCollectionRowsOfRecordedAnswersPageByPage) {
    const auto hendrix =
        OnlineCorpusFile("itunes/it-search-album-jimi-hendrix-gb-2017-compilations.itunes-api.json");
    const auto beatles = OnlineCorpusFile("itunes/it-search-album-the-beatles-2023.albumsfinder.json");
    const auto slayer = OnlineCorpusFile("itunes/it-lookup-album-slayer-artist-row-gb-2017.itunes-api.json");
    const auto empty = OnlineCorpusFile("itunes/it-lookup-album-empty-resultcount-0-gb-2017.itunes-api.json");
    const auto poppins =
        OnlineCorpusFile("itunes/it-lookup-song-mary-poppins-2014-old-artwork.rateorhate.json");
    SKIP_WITHOUT(hendrix && beatles && slayer && empty && poppins);
    const struct {
        // A reference, so the recordings loaded above must stay alive while the table is in use.
        const std::string& answer;
        int32_t page;
        size_t rows;
        // A null pointer here or in firstCover leaves that value unchecked for the row.
        const char* firstTitle;
        const char* firstCover;
    } cases[] = {
        // 67 collections, two of them compilations, with http artwork and three newlines around.
        {*hendrix, 1, 10, "Experience Hendrix: The Best of Jimi Hendrix - Jimi Hendrix",
         "http://is4.mzstatic.com/image/thumb/Music/v4/c8/91/94/c8919492-6a4c-689a-b1ca-7b61a081ae93/source/"
         "1200x1200bb.jpg"},
        {*hendrix, 7, 7, nullptr, nullptr},
        {*hendrix, 8, 0, nullptr, nullptr},
        // Today's form: https, a file name before the size segment, a one-character title.
        {*beatles, 1, 3, "1 - The Beatles",
         "https://is1-ssl.mzstatic.com/image/thumb/Music116/v4/f2/98/fb/f298fb48-1e0e-6ad4-4cff-fb824b77f02e/"
         "15UMGIM59587.rgb.jpg/1200x1200bb.jpg"},
        // An artist row first, then 22 collections.
        {*slayer, 1, 10, "Repentless - Slayer", nullptr},
        {*slayer, 3, 2, nullptr, nullptr},
        {*empty, 1, 0, nullptr, nullptr},
        // A collection row followed by its tracks; the oldest artwork form.
        {*poppins, 1, 1, "Let's Fly With Mary Poppins - Louis Prima & Gia Maione",
         "http://a1.mzstatic.com/us/r30/Music/21/58/3e/dj.bxwywnxk.1200x1200-75.jpg"},
    };
    // A page is a window of ten collections: 67 of them leave rows 61 to 67 for page 7, which is 7
    // rows, and none for page 8; 22 leave 2 for page 3. Artist and track rows are skipped before
    // counting, so they take no place on a page.
    for (const auto& c : cases) {
        // The table has no names, so the start of the answer and the page identify a failing case.
        SCOPED_TRACE(std::string(c.answer.substr(0, 40)) + " page " + std::to_string(c.page));
        const auto albums = ReadITunesAlbums(c.answer, c.page);
        // A page beyond the last one is still a success with an empty list; only an answer without
        // a usable list of results fails.
        ASSERT_TRUE(albums);
        // An ASSERT, since front() below needs at least one row.
        ASSERT_EQ(albums->size(), c.rows);
        if (c.firstTitle) {
            EXPECT_EQ(albums->front().Title, c.firstTitle);
        }
        if (c.firstCover) {
            EXPECT_EQ(albums->front().CoverUrl, c.firstCover);
        }
    }
    // Row 67, the last of the recording, shows that the short last page reaches the end of the
    // list.
    EXPECT_EQ(ReadITunesAlbums(*hendrix, 7)->back().Title, "Songs for All - Various Artists");

    // No list of results: an error answer, no JSON, a list of the wrong kind.
    for (const char* answer : {R"({"errorMessage":"Invalid value(s) for key(s): [mediaType]"})", "", "<html>",
                               R"({"resultCount":1,"results":{}})"})
        EXPECT_FALSE(ReadITunesAlbums(answer, 1)) << answer;
}

TEST(DeezerAnswer, AnErrorInsideAnAnswerOfStatus200IsAFailedSearch) {
    const auto noData = OnlineCorpusFile("deezer/dz-error-800-no-data-album.deezer-python.json");
    const auto wrongParameter =
        OnlineCorpusFile("deezer/dz-error-500-parameter-exception-genre.deezer-python.json");
    SKIP_WITHOUT(noData && wrongParameter);
    // The error text is the message if there is one, else the type, else the error itself when it
    // is plain text, else a fixed sentence. Answers with no error object still fail if they hold
    // no list of albums or are not JSON.
    const struct {
        std::string answer;
        const char* error;
        // Set by error code 4 alone, given as a number or as the text "4"; the other failures
        // leave it false.
        bool overQuota;
    } cases[] = {
        {*noData, "no data", false},
        {*wrongParameter, "Wrong parameter", false},
        {R"({"error":{"type":"Exception","message":"Quota limit exceeded","code":4}})",
         "Quota limit exceeded", true},
        {R"({"error":{"type":"Exception","message":"Quota limit exceeded","code":"4"}})",
         "Quota limit exceeded", true},
        {R"({"error":{"type":"OAuthException","message":"An active access token must be used"}})",
         "An active access token must be used", false},
        {R"({"error":{"type":"DataException"}})", "DataException", false},
        {R"({"error":"Not Found"})", "Not Found", false},
        {R"({"error":{}})", "an error without a message", false},
        {R"({"data":{}})", "the answer holds no list of albums", false},
        {"<html>Bad Gateway</html>", "the answer is no JSON", false},
    };
    for (const auto& c : cases) {
        const DeezerSearch search = ReadAlbumSearch(c.answer);
        EXPECT_EQ(search.Error, c.error) << c.answer;
        EXPECT_EQ(search.OverQuota, c.overQuota) << c.answer;
        // A failed search hands out no albums, so a caller cannot take part of an answer for a
        // result.
        EXPECT_TRUE(search.Albums.empty());
    }
}

TEST(DeezerAnswer, ListsOnlyAlbumsWithACoverAndLooksUpOnlyIdsOfDigits) {
    // Five albums go in and four come out. The first has only "cover", which does not count as a
    // cover, so it is left out.
    const DeezerSearch search = ReadAlbumSearch(
        R"({"data":[{"id":1,"title":"No cover","cover":"https://api.deezer.com/album/1/image"},)"
        R"({"id":"2","title":"Big","cover_big":"b2","artist":{"name":"A"}},)"
        R"({"id":"2/../3","title":"Odd id","cover_xl":"x3","cover_big":"b3"},)"
        R"({"id":-4,"title":"Negative","cover_xl":"x4"},{"title":"No id","cover_xl":"x5","artist":"A"}]})");
    ASSERT_EQ(search.Albums.size(), 4u);
    // An id may come as text, provided that it consists of digits.
    EXPECT_EQ(search.Albums[0].Id, "2");
    EXPECT_EQ(search.Albums[0].Title, "Big - A");
    EXPECT_EQ(search.Albums[0].CoverUrl, "b2");
    // An unusable id is emptied but the album stays, because its cover has an address of its own.
    // Only the lookup by id is ruled out.
    EXPECT_EQ(search.Albums[1].Id, "");
    // cover_xl is preferred to cover_big when both are present.
    EXPECT_EQ(search.Albums[1].CoverUrl, "x3");
    // The minus sign makes -4 no id of digits, although it is a whole number.
    EXPECT_EQ(search.Albums[2].Id, "");
    // The artist is a plain text here and not an object with a name, so the title stands alone
    // without " - ".
    EXPECT_EQ(search.Albums[3].Title, "No id");
}

TEST(DeezerAnswer, ReadsTheUpcOfRecordedLookupsOfEveryShape) {
    const auto current = OnlineCorpusFile("deezer/dz-album-302127-discovery-2019.deezer-python.json");
    const auto old = OnlineCorpusFile("deezer/dz-album-302127-2014-old-shape.deezer-python.json");
    const auto single =
        OnlineCorpusFile("deezer/dz-album-629506181-single-two-contributors-2025.harmony.json");
    const auto noData = OnlineCorpusFile("deezer/dz-error-800-no-data-album.deezer-python.json");
    SKIP_WITHOUT(current && old && single && noData);
    // The same album recorded in two shapes has to give the same UPC.
    EXPECT_EQ(ReadAlbumUpc(*current), "724384960650");
    EXPECT_EQ(ReadAlbumUpc(*old), "724384960650");
    EXPECT_EQ(ReadAlbumUpc(*single), "602475093060");
    // An error answer gives an empty UPC and no error text, so the caller learns only that there
    // is none.
    EXPECT_EQ(ReadAlbumUpc(*noData), "");
    // Only text is accepted as a UPC; a JSON number could not carry leading zeros.
    EXPECT_EQ(ReadAlbumUpc(R"({"upc":724384960650})"), "");
    EXPECT_EQ(ReadAlbumUpc("not json"), "");
}

TEST(JsonAnswer, RefusesAnswersNestedDeeperThanAnyServiceNests) {
    // Wraps the inner text in as many lists as asked: nested(2, "1") is [[1]].
    const auto nested = [](int depth, const std::string& inner) {
        return std::string(depth, '[') + inner + std::string(depth, ']');
    };
    // The limit is inclusive: exactly kMaxAnswerNesting levels are parsed, and one more is
    // refused.
    EXPECT_TRUE(ParseJsonAnswer(nested(kMaxAnswerNesting, "1")));
    EXPECT_FALSE(ParseJsonAnswer(nested(kMaxAnswerNesting + 1, "1")));
    // Brackets inside strings, escaped quotes included, are text.
    EXPECT_TRUE(ParseJsonAnswer(nested(kMaxAnswerNesting, "\"[[[\\\"[[[{{{\"")));
    // A huge nesting costs no memory: it is refused before parsing.
    EXPECT_FALSE(ParseJsonAnswer(std::string(8u << 20, '[')));
}

}  // namespace
}  // namespace sleevit
