#pragma once
// Deezer's album search: one request per page, then one album lookup per row for its UPC. Deezer
// answers errors with status 200; its quota error is waited out and the search tried once more.
#include <chrono>
#include <string>

#include "search/CoverSource.h"
#include "search/DeezerAnswer.h"
#include "search/WaitClock.h"

namespace sleevit {

// Deezer counts its quota over five seconds.
constexpr std::chrono::milliseconds kDeezerQuotaWait{5000};

class DeezerSource final : public CoverSource {
public:
    // An empty address keeps the built-in one; a given one may be plain http.
    DeezerSource(HttpClient& inet, const std::string& deezerAddress, SourceDeadlines deadlines,
                 WaitClock& clock);

    FoundPage FindPage(std::string_view artist, std::string_view album, int32_t page,
                       std::stop_token stop) override;
    RequestOptions CoverRequest() const override;
    bool CoversMustBeJpeg() const override { return true; }

    // FindPage's search without the UPC lookups: the albums of one result page, or why none.
    DeezerSearch FindAlbums(std::string_view artist, std::string_view album, int32_t page,
                            std::stop_token stop);

private:
    RequestOptions AnswerRequest(std::stop_token stop) const;
    std::string LookUpUpc(const std::string& albumId, const RequestOptions& request);

    HttpClient& inet_;
    std::string deezerAddress_;
    SourceDeadlines deadlines_;
    WaitClock& clock_;
    std::string userAgent_;
};

}  // namespace sleevit
