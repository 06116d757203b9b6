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
                                    PageBudget& budget) {
    const HttpText answer = inet_.Get(RequestUrl(baseAddress_, accessKeyId_, artist, album, page),
                                      budget.Bounded({kMaxAnswerBytes, deadlines_.Answer}));
    if (!answer) return {{}, answer.Error};
    std::vector<CatalogueItem> items = ScanItems(answer.Body);
    KeepOnePage(items);
    FoundPage found;
    for (CatalogueItem& item : items)
        found.Covers.push_back({std::move(item.Title), std::move(item.EAN), std::move(item.URL)});
    return found;
}

RequestOptions CatalogueSource::CoverRequest() const { return {kMaxCoverBytes, deadlines_.Cover}; }

}  // namespace sleevit
