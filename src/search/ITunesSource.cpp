/*
 * Answers a page search with a single paced request: the address is built, fetched within the page
 * budget, and the albums read from the answer become cover rows. The HTTP client and the pacing
 * are held by reference, so both must outlive the source.
 */
#include "search/ITunesSource.h"

#include <utility>

#include "platform/ProgramIdentity.h"
#include "search/CoverSearchConfig.h"
#include "search/ITunesAnswer.h"

namespace sleevit {

// The context must carry a pacing, since its pointer is dereferenced here.
ITunesSource::ITunesSource(const SourceContext& context)
    : inet_(context.Inet),
      address_(context.Address(0)),
      country_(context.Config.ITunesCountry),
      deadlines_(context.Config.Deadlines),
      pacing_(*context.Pacing),
      coverRequest_(context.CoverRequest(ProgramUserAgent())),
      userAgent_(ProgramUserAgent()) {}

FoundPage ITunesSource::FindPage(std::string_view artist, std::string_view album, int32_t page,
                                 PageBudget& budget) {
    if (artist.empty() && album.empty()) return {{}, "iTunes: there is no artist or album to search for"};
    RequestOptions request{kMaxAnswerBytes, deadlines_.Answer};
    request.UserAgent = userAgent_;
    request.Pacing = &pacing_;
    const HttpText answer =
        inet_.Get(ITunesSearchUrl(address_, artist, album, page, country_), budget.Bounded(request));
    if (!answer) return {{}, "iTunes: " + answer.Error};
    auto albums = ReadITunesAlbums(answer.Body, page);
    if (!albums) return {{}, "iTunes: the answer holds no list of results"};
    // From here on an empty list is a page without covers, not an error.
    FoundPage found;
    // The API gives no barcode.
    for (ITunesAlbum& result : *albums)
        found.Covers.push_back({std::move(result.Title), {}, std::move(result.CoverUrl)});
    return found;
}

}  // namespace sleevit
