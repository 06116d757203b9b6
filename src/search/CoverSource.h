#pragma once
// A place covers are found: a catalogue store, MusicBrainz with the Cover Art Archive, Deezer. A
// source turns the search words into one page of rows, each naming its cover's address; the
// search lists the rows, downloads the covers and pages through results the same way for all.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "search/HttpClient.h"
#include "search/PageBudget.h"
#include "search/SearchQuery.h"

namespace sleevit {

// A page holds about ten results of a few kilobytes each; an answer this large is no answer.
constexpr std::size_t kMaxAnswerBytes = 32u << 20;
// Cover images run to a few megabytes at most; anything beyond this is no cover.
constexpr std::size_t kMaxCoverBytes = 20u << 20;

struct SourceDeadlines {
    std::chrono::milliseconds Answer = kDefaultAnswerDeadline;
    std::chrono::milliseconds Cover = kDefaultCoverDeadline;
};

struct FoundCover {
    std::string Title;
    std::string EAN;
    std::string CoverUrl;
};

struct FoundPage {
    std::vector<FoundCover> Covers;
    // Why the source gave no page (no connection, an error answer, a stop); empty when it answered.
    std::string Error;
    explicit operator bool() const { return Error.empty(); }
};

// At most one page of what an answer lists: the rest is never asked about.
template <typename Listed>
void KeepOnePage(std::vector<Listed>& listed) {
    if (listed.size() > static_cast<std::size_t>(kRowsPerPage)) listed.resize(kRowsPerPage);
}

class CoverSource {
public:
    virtual ~CoverSource() = default;

    // The rows of result page `page` (1 is the first) for the artist and album words: at most
    // kRowsPerPage, whatever the answer lists, and every request and wait within the budget.
    virtual FoundPage FindPage(std::string_view artist, std::string_view album, int32_t page,
                               PageBudget& budget) = 0;
    // How one of its covers is fetched (size limit, deadline, redirects); the caller adds its stop.
    virtual RequestOptions CoverRequest() const = 0;
    // Whether a cover must be a JPEG file by its bytes, else converted to one or its row dropped.
    virtual bool CoversMustBeJpeg() const = 0;
};

}  // namespace sleevit
