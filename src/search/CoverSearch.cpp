#include "search/CoverSearch.h"

#include <system_error>
#include <utility>

#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/ReplacementFile.h"
#include "platform/StrToInt.h"
#include "platform/StreamOutput.h"
#include "search/CatalogueAnswer.h"

namespace sleevit {

namespace fs = std::filesystem;

CoverSearch::CoverSearch(CoverSearchConfig config) : config_(std::move(config)), inet_(config_.ReadTimeout) {}

bool CoverSearch::Search(std::string_view artist, std::string_view album, uint8_t storeIndex) {
    if (searchPage_ == 1) rows_.clear();
    const bool answered = SearchCovers(artist, album, storeIndex);
    if (!rows_.empty()) ++searchPage_;
    return answered;
}

bool CoverSearch::SearchCovers(std::string_view artist, std::string_view album, uint8_t storeIndex) {
    const auto baseAddress = StoreBaseAddress(config_.StoreOverrides, storeIndex);
    if (!baseAddress) {
        lastError_ = "No catalogue address for store " + std::to_string(storeIndex);
        return false;
    }
    auto answer = inet_.Get(RequestUrl(*baseAddress, config_.AccessKeyId, artist, album, searchPage_),
                            kMaxCatalogueAnswerBytes);
    if (!answer) {
        lastError_ = inet_.LastError();
        return false;
    }
    responseText_ = std::move(*answer);
    ScanResponse();
    return true;
}

void CoverSearch::ScanResponse() {
    const std::string answer = std::exchange(responseText_, {});
    for (CatalogueItem& item : ScanItems(answer)) {
        rows_.push_back({std::move(item.Title), std::move(item.EAN), {}});
        // Numbered by position in the list, so further pages continue after the rows listed.
        const auto number = static_cast<int32_t>(rows_.size());
        rows_.back().CoverPath = DownloadCover(item.URL, number);
    }
}

fs::path CoverSearch::DownloadCover(const std::string& url, int32_t number) {
    const fs::path target = config_.TempFolder / ("cover" + std::to_string(number) + ".jpg");
    if (FetchCover(url, target)) return target;
    // An older cover of that number belongs to an earlier list; it must not stand in for this row.
    std::error_code ignored;
    fs::remove(target, ignored);
    return {};
}

bool CoverSearch::FetchCover(const std::string& url, const fs::path& target) {
    // Written under another name first, so a broken download never passes for a cover.
    ReplacementFile cover = ReplacementFile::Create(WidePath(target.string()), {.TempSuffix = ".part"});
    StreamOutput file(cover.OpenStream());
    if (!inet_.Get(url, file, kMaxCoverBytes)) {
        lastError_ = inet_.LastError();
        return false;
    }
    if (file.fail()) {
        lastError_ =
            WithCause("The cover could not be written to " + target.string(), file.Stream().LastError());
        return false;
    }
    try {
        cover.Commit();
    } catch (const EStreamError& error) {
        lastError_ = error.Message();
        return false;
    }
    return true;
}

void CoverSearch::ResetPaging() { searchPage_ = 1; }

ProxyOutcome CoverSearch::ApplyProxy(std::string_view server, std::string_view port, std::string_view user,
                                     std::string_view password) {
    if (server.empty() || port.empty()) {
        inet_.ClearProxy();
        return ProxyOutcome::Cleared;
    }
    const auto portNumber = TryStrToInt(port);
    if (!portNumber) {
        inet_.ClearProxy();
        return ProxyOutcome::InvalidPort;
    }
    inet_.SetProxy({std::string(server), *portNumber, std::string(user), std::string(password)});
    return ProxyOutcome::Set;
}

}  // namespace sleevit
