#pragma once
// The iTunes Search API's album search: one request per page, paced as the service asks (it
// allows about 20 a minute), whose answer names each album's artwork; the covers are asked for
// at 1200 pixels.
#include <string>

#include "search/CoverSource.h"
#include "search/SourceEntry.h"

namespace sleevit {

class ITunesSource final : public CoverSource {
public:
    // Its address is the API's; the configuration gives the store country; it is paced.
    explicit ITunesSource(const SourceContext& context);

    FoundPage FindPage(std::string_view artist, std::string_view album, int32_t page,
                       PageBudget& budget) override;
    RequestOptions CoverRequest() const override { return coverRequest_; }
    bool CoversMustBeJpeg() const override { return true; }

private:
    HttpClient& inet_;
    std::string address_;
    std::string country_;
    SourceDeadlines deadlines_;
    RequestPacing& pacing_;
    RequestOptions coverRequest_;
    std::string userAgent_;
};

}  // namespace sleevit
