#pragma once
// The online cover search below the window: sends the catalogue query, lists the items that
// name a large cover, downloads each cover into the temp folder and pages through results.
// The window's handlers call it and show its rows; nothing here touches a control.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "search/HttpClient.h"
#include "search/SearchQuery.h"

namespace sleevit {

// A page holds about ten items of a few kilobytes each; an answer this large is no catalogue answer.
constexpr std::size_t kMaxCatalogueAnswerBytes = 32u << 20;
// Large cover images run to a few hundred kilobytes; anything beyond this is no cover.
constexpr std::size_t kMaxCoverBytes = 20u << 20;

struct CoverSearchConfig {
    // Per store, an address that replaces the built-in one; an empty text keeps the built-in one.
    StoreAddresses StoreOverrides;
    std::string AccessKeyId;
    // Where the covers are saved, as cover<N>.jpg.
    std::filesystem::path TempFolder;
    std::chrono::milliseconds ReadTimeout = HttpClient::kDefaultReadTimeout;
};

struct CoverRow {
    std::string Title;
    std::string EAN;
    // The downloaded cover; empty when the download failed.
    std::filesystem::path CoverPath;
};

enum class ProxyOutcome {
    Set,          // requests go through the proxy
    Cleared,      // server or port left empty: requests go directly
    InvalidPort,  // the port is no integer: the window shows msg_error; requests go directly
};

class CoverSearch {
public:
    explicit CoverSearch(CoverSearchConfig config);

    // The search click without its controls: on the first page the rows are emptied first; a
    // search that leaves rows in the list moves on to the next page, even when it failed.
    // True when the catalogue answered.
    bool Search(std::string_view artist, std::string_view album, uint8_t storeIndex);

    // Requests page SearchPage() and appends its rows; false when the request failed.
    bool SearchCovers(std::string_view artist, std::string_view album, uint8_t storeIndex);
    // Turns the last answer into rows, downloading each row's cover.
    void ScanResponse();
    // Saves the cover at `url` as cover<number>.jpg in the temp folder and returns its path; an
    // empty path when the download failed, which leaves no file of that name behind. Raises
    // EFCreateError when the file cannot be created.
    std::filesystem::path DownloadCover(const std::string& url, int32_t number);
    // Back to the first page; the rows stay until the next search empties them.
    void ResetPaging();
    // Hands the proxy panel's texts to the HTTP client; the port follows the program's
    // text-to-integer rule.
    ProxyOutcome ApplyProxy(std::string_view server, std::string_view port, std::string_view user,
                            std::string_view password);

    const std::vector<CoverRow>& Rows() const { return rows_; }
    int32_t SearchPage() const { return searchPage_; }
    // Starts at another result page, for a caller that asks for one page by number.
    void SetSearchPage(int32_t page) { searchPage_ = page; }
    // Why the last failed request or download failed.
    const std::string& LastError() const { return lastError_; }

private:
    // Downloads the cover and puts it in place as `target`; false when that failed.
    bool FetchCover(const std::string& url, const std::filesystem::path& target);

    CoverSearchConfig config_;
    HttpClient inet_;
    std::vector<CoverRow> rows_;
    int32_t searchPage_ = 1;
    std::string responseText_;
    std::string lastError_;
};

}  // namespace sleevit
