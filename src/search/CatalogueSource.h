#pragma once
// A catalogue store as a cover source: the ItemSearch query of one page and the items of its
// answer that name a large image.
#include <string>

#include "search/CoverSource.h"
#include "search/SourceEntry.h"

namespace sleevit {

class CatalogueSource final : public CoverSource {
public:
    // The store's base address, the configuration's access key and deadlines.
    explicit CatalogueSource(const SourceContext& context);

    FoundPage FindPage(std::string_view artist, std::string_view album, int32_t page,
                       PageBudget& budget) override;
    RequestOptions CoverRequest() const override { return coverRequest_; }
    // The catalogue's covers are saved as they come; picking one checks it.
    bool CoversMustBeJpeg() const override { return false; }

private:
    HttpClient& inet_;
    std::string baseAddress_;
    std::string accessKeyId_;
    SourceDeadlines deadlines_;
    RequestOptions coverRequest_;
};

}  // namespace sleevit
