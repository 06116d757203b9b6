#pragma once
// The online cover search below the window: asks the source chosen in the store list for a page
// of results, lists the rows that name a cover, downloads each cover into the temp folder and
// pages through results. The window's handlers call it and show its rows; nothing here touches a
// control. A search may run on a thread of its own and be stopped from another.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ReplacementFile.h"
#include "search/CoverSearchConfig.h"
#include "search/CoverSource.h"
#include "search/HttpClient.h"
#include "search/PageBudget.h"
#include "search/StoreList.h"

namespace sleevit {

struct CoverRow {
    std::string Title;
    std::string EAN;
    // The downloaded cover; empty when the download failed.
    std::filesystem::path CoverPath;
    // Why the download failed; empty when it did not.
    std::string CoverError;
};

// The end of a search: an empty Error means the source answered.
struct SearchOutcome {
    std::string Error;
    explicit operator bool() const { return Error.empty(); }
};

// Told of each row as soon as its cover has arrived and every row before it is settled, on the
// thread that searches.
using RowFound = std::function<void(const CoverRow&)>;

enum class ProxyOutcome {
    Set,          // requests go through the proxy
    Cleared,      // server or port left empty: requests go directly
    InvalidPort,  // the port is no integer: the window shows msg_error; requests go directly
};

class CoverSearch {
public:
    explicit CoverSearch(CoverSearchConfig config);
    // The sources hold on to the client.
    CoverSearch(const CoverSearch&) = delete;
    CoverSearch& operator=(const CoverSearch&) = delete;

    // The search click without its controls: on the first page the rows are emptied first; a
    // search that leaves rows in the list moves on to the next page, even when it failed.
    // `storeIndex` is the entry of the store list (kStoreListEntries); a stop request ends the
    // search at the next step, keeping the rows listed so far.
    SearchOutcome Search(std::string_view artist, std::string_view album, uint8_t storeIndex,
                         std::stop_token stop = {}, const RowFound& onRow = {});

    // Requests page SearchPage() from the source and appends its rows in the source's order,
    // downloading the rows' covers side by side; fails when the source gave no page. A page is
    // bounded (PageBudget): at most kRowsPerPage rows, one deadline for all its requests, a limit
    // on its covers' bytes; a cover past them keeps its row without a cover. Each cover is a new
    // file: a name already taken by a link or by something not the user's own gets the next free
    // name. Raises EFCreateError when no file can be made in the folder, with the rows listed so
    // far kept.
    SearchOutcome SearchCovers(std::string_view artist, std::string_view album, uint8_t storeIndex,
                               std::stop_token stop = {}, const RowFound& onRow = {});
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
    // The quality of covers converted to JPEG from the next search on.
    void SetJpegQuality(int32_t quality) { config_.JpegQuality = quality; }

private:
    // A cover saved as cover<number>.jpg (or the next free name), or why not; Unusable when its
    // bytes are no picture that can be kept as JPEG, which drops the row.
    struct CoverFile {
        std::filesystem::path Path;
        std::string Error;
        bool Unusable = false;
    };
    // Within what is left of the page's time and bytes, which the saved cover uses up. Raises
    // ETempFileError when no file can be made in the folder.
    CoverFile DownloadCover(HttpClient& client, const std::string& url, int32_t number,
                            const RequestOptions& request, bool mustBeJpeg, PageBudget& budget);
    CoverFile FetchNewCover(HttpClient& client, const std::string& url, const std::filesystem::path& target,
                            const RequestOptions& request, bool mustBeJpeg, PageBudget& budget);
    // Downloads the covers of a page side by side, numbered on from `firstNumber`, and hands each
    // over in order as soon as it and all before it are done. Raises the first download's
    // EFCreateError after the downloads have ended.
    void DownloadCovers(const std::vector<FoundCover>& covers, int32_t firstNumber,
                        const RequestOptions& request, bool mustBeJpeg, PageBudget& budget,
                        const std::function<void(std::size_t, CoverFile)>& onCover);
    // The cover under the number of the row listed last, unless that name is taken.
    std::filesystem::path TakeRowNumber(const std::filesystem::path& cover) const;
    // Downloads the cover into `partial`, its bytes counted against the page's; `target` is the
    // name the user sees in messages.
    HttpResult FetchCover(HttpClient& client, const std::string& url, ReplacementFile& partial,
                          const std::filesystem::path& target, const RequestOptions& request,
                          PageBudget& budget);
    // The finished cover takes its name, or the next free one.
    static CoverFile TakeCoverName(ReplacementFile& cover);
    // A new cover file `target` (or the next free name) holding `bytes`.
    static CoverFile SaveCover(const std::filesystem::path& target, std::span<const uint8_t> bytes);
    // The PNG picture in `partial` as JPEG at the configured quality; nothing when it is no
    // readable PNG picture.
    std::optional<std::vector<uint8_t>> AsJpeg(const std::filesystem::path& partial,
                                               const std::filesystem::path& target) const;

    CoverSearchConfig config_;
    HttpClient inet_;
    // One per entry of the store list.
    std::array<std::unique_ptr<CoverSource>, kStoreListSize> sources_;
    std::vector<CoverRow> rows_;
    int32_t searchPage_ = 1;
    // The proxy set on inet_, for the clients that fetch covers side by side.
    std::optional<ProxySettings> proxy_;
};

}  // namespace sleevit
