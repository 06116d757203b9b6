#include "search/CatalogueSource.h"

#include <utility>

#include "search/CatalogueAnswer.h"
#include "search/SearchQuery.h"

namespace sleevit {

CatalogueSource::CatalogueSource(HttpClient& inet, std::string baseAddress, std::string accessKeyId,
                                 SourceDeadlines deadlines)
    : inet_(inet),
      baseAddress_(std::move(baseAddress)),
      accessKeyId_(std::move(accessKeyId)),
      deadlines_(deadlines) {}

FoundPage CatalogueSource::FindPage(std::string_view artist, std::string_view album, int32_t page,
                                    std::stop_token stop) {
    RequestOptions request{kMaxAnswerBytes, deadlines_.Answer};
    request.Stop = std::move(stop);
    const HttpText answer = inet_.Get(RequestUrl(baseAddress_, accessKeyId_, artist, album, page), request);
    if (!answer) return {{}, answer.Error};
    FoundPage found;
    for (CatalogueItem& item : ScanItems(answer.Body))
        found.Covers.push_back({std::move(item.Title), std::move(item.EAN), std::move(item.URL)});
    return found;
}

RequestOptions CatalogueSource::CoverRequest() const { return {kMaxCoverBytes, deadlines_.Cover}; }

}  // namespace sleevit
