/*
 * Turns one page request into a budget-bounded GET and maps the parsed items to covers, using
 * settings copied at construction and a borrowed HTTP client that must outlive the source.
 */
#include "search/CatalogueSource.h"

#include <utility>

#include "search/CatalogueAnswer.h"
#include "search/CoverSearchConfig.h"
#include "search/SearchQuery.h"

namespace sleevit {

CatalogueSource::CatalogueSource(const SourceContext& context)
    : inet_(context.Inet),
      baseAddress_(context.Address(0)),
      accessKeyId_(context.Config.AccessKeyId),
      deadlines_(context.Config.Deadlines),
      coverRequest_(context.CoverRequest()) {}

FoundPage CatalogueSource::FindPage(std::string_view artist, std::string_view album, int32_t page,
                                    PageBudget& budget) {
    const HttpText answer = inet_.Get(RequestUrl(baseAddress_, accessKeyId_, artist, album, page),
                                      budget.Bounded({kMaxAnswerBytes, deadlines_.Answer}));
    // A failed request hands on its error with no covers, while an answer without usable items
    // gives an empty page and sets no error.
    if (!answer) return {{}, answer.Error};
    std::vector<CatalogueItem> items = ScanItems(answer.Body);
    KeepOnePage(items);
    FoundPage found;
    for (CatalogueItem& item : items)
        found.Covers.push_back({std::move(item.Title), std::move(item.EAN), std::move(item.URL)});
    return found;
}


}  // namespace sleevit
