#pragma once
// Deezer's album search: one request per page, then one album lookup per row for its UPC. Deezer
// answers errors with status 200; its quota error is waited out and the search tried once more.
#include <chrono>
#include <string>

#include "search/CoverSource.h"
#include "search/DeezerAnswer.h"
#include "search/SourceEntry.h"

namespace sleevit {

// Deezer counts its quota over five seconds.
constexpr std::chrono::milliseconds kDeezerQuotaWait{5000};

class DeezerSource final : public CoverSource {
public:
    explicit DeezerSource(const SourceContext& context);

    FoundPage FindPage(std::string_view artist, std::string_view album, int32_t page,
                       PageBudget& budget) override;
    RequestOptions CoverRequest() const override { return coverRequest_; }
    bool CoversMustBeJpeg() const override { return true; }

    // FindPage's search without the UPC lookups: the albums of one result page (at most one
    // page's rows), or why none.
    DeezerSearch FindAlbums(std::string_view artist, std::string_view album, int32_t page,
                            PageBudget& budget);

private:
    RequestOptions AnswerRequest() const;
    std::string LookUpUpc(const std::string& albumId, const PageBudget& budget);

    HttpClient& inet_;
    std::string deezerAddress_;
    SourceDeadlines deadlines_;
    RequestOptions coverRequest_;
    std::string userAgent_;
};

}  // namespace sleevit
