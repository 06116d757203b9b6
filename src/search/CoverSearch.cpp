#include "search/CoverSearch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "imaging/JpegCodec.h"
#include "imaging/PngCodec.h"
#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/StrToInt.h"
#include "platform/StreamOutput.h"

namespace sleevit {

namespace fs = std::filesystem;

namespace {

// Every JPEG file starts with the start-of-image marker and the first marker's 0xFF.
bool StartsLikeJpeg(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char start[3] = {};
    return in.read(start, sizeof start) && static_cast<unsigned char>(start[0]) == 0xFF &&
           static_cast<unsigned char>(start[1]) == 0xD8 && static_cast<unsigned char>(start[2]) == 0xFF;
}

// Removes a regular file of this user under that name, never a link or anything of another's.
void RemoveOwnFile(const fs::path& file) {
    struct stat info {};
    if (lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid())
        unlink(file.c_str());
}

std::size_t FileSize(const fs::path& file) {
    std::error_code ignored;
    const auto size = fs::file_size(file, ignored);
    return size == static_cast<std::uintmax_t>(-1) ? 0 : static_cast<std::size_t>(size);
}

// The downloaded file is bounded by kMaxCoverBytes.
std::vector<uint8_t> ReadWholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

CoverSearch::CoverSearch(CoverSearchConfig config) : config_(std::move(config)), inet_(config_.ReadTimeout) {
    for (std::size_t entry = 0; entry < kSources.size(); ++entry) {
        const SourceEntry& source = kSources[entry];
        RequestPacing* pacing = nullptr;
        if (const auto given = config_.Pacings.find(source.Name);
            given != config_.Pacings.end() && given->second != nullptr)
            pacing = given->second;
        else if (source.Pacing)
            pacing = &ProcessPacing(source);
        sources_[entry] = source.Make({source, inet_, config_, pacing});
    }
}

SearchOutcome CoverSearch::Search(std::string_view artist, std::string_view album, uint8_t storeIndex,
                                  std::stop_token stop) {
    if (searchPage_ == 1) rows_.clear();
    SearchOutcome outcome = SearchCovers(artist, album, storeIndex, std::move(stop));
    if (!rows_.empty()) ++searchPage_;
    return outcome;
}

SearchOutcome CoverSearch::SearchCovers(std::string_view artist, std::string_view album, uint8_t storeIndex,
                                        std::stop_token stop) {
    if (storeIndex >= kStoreListSize)
        return {"There is no cover source at entry " + std::to_string(storeIndex)};
    CoverSource& source = *sources_[storeIndex];
    PageBudget budget(config_.Clock != nullptr ? *config_.Clock : SteadyWaitClock(), stop,
                      config_.MaxPageBytes);
    FoundPage found = source.FindPage(artist, album, searchPage_, budget);
    if (!found) return {std::move(found.Error)};
    KeepOnePage(found.Covers);
    budget.AllowCovers(found.Covers.size());
    const RequestOptions coverRequest = source.CoverRequest();
    for (FoundCover& cover : found.Covers) {
        if (stop.stop_requested()) return {std::string(kRequestStopped)};
        rows_.push_back({std::move(cover.Title), std::move(cover.EAN), {}, {}});
        // Numbered by position in the list, so further pages continue after the rows listed.
        const auto number = static_cast<int32_t>(rows_.size());
        // Every source's covers are held to its hosts alike, fetched over https where they can be.
        CoverFile file = DownloadCover(UpgradedToHttps(cover.CoverUrl, coverRequest.Redirects), number,
                                       coverRequest, source.CoversMustBeJpeg(), budget);
        if (file.Unusable) {
            rows_.pop_back();
            continue;
        }
        rows_.back().CoverPath = std::move(file.Path);
        rows_.back().CoverError = std::move(file.Error);
    }
    return {};
}

CoverSearch::CoverFile CoverSearch::DownloadCover(const std::string& url, int32_t number,
                                                  const RequestOptions& request, bool mustBeJpeg,
                                                  PageBudget& budget) {
    const fs::path target = config_.TempFolder / ("cover" + std::to_string(number) + ".jpg");
    CoverFile file;
    if (budget.TimeSpent()) {
        file.Error = budget.EndError();
    } else if (budget.BytesLeft() == 0) {
        file.Error = budget.BytesSpentError();
    } else {
        RequestOptions bounded = budget.Bounded(request);
        bounded.MaxBytes = std::min(bounded.MaxBytes, budget.BytesLeft());
        file = FetchNewCover(url, target, bounded, mustBeJpeg, budget);
    }
    // An older cover of that number belongs to an earlier list; it must not stand in for this row.
    if (file.Path.empty()) RemoveOwnFile(target);
    return file;
}

CoverSearch::CoverFile CoverSearch::FetchNewCover(const std::string& url, const fs::path& target,
                                                  const RequestOptions& request, bool mustBeJpeg,
                                                  PageBudget& budget) {
    // Written under another name first, so a broken download never passes for a cover; removed
    // with the object unless it takes a cover's name. A new file of this run: nothing standing
    // at the cover's name is followed or written through.
    ReplacementFile partialFile =
        ReplacementFile::Create(WidePath(target.string()), {.TempSuffix = ".part", .NewFile = true});
    const fs::path partial = NativePath(partialFile.TempName());
    const HttpResult fetched = FetchCover(url, partialFile, target, request);
    if (fetched.TooLarge && request.MaxBytes == budget.BytesLeft()) return {{}, budget.BytesSpentError()};
    if (!fetched) return {{}, fetched.Error};
    if (!mustBeJpeg || StartsLikeJpeg(partial)) {
        // Within the page's bytes already: the download was held to them.
        CoverFile file = TakeCoverName(partialFile);
        if (!file.Path.empty()) budget.CountWritten(FileSize(file.Path));
        return file;
    }
    const std::optional<std::vector<uint8_t>> jpeg = AsJpeg(partial, target);
    if (!jpeg) return {{}, {}, true};
    if (!budget.CountWritten(jpeg->size())) return {{}, budget.BytesSpentError()};
    return SaveCover(target, *jpeg);
}

CoverSearch::CoverFile CoverSearch::TakeCoverName(ReplacementFile& cover) {
    try {
        return {NativePath(cover.CommitNew()), {}};
    } catch (const EStreamError& error) {
        return {{}, error.Message()};
    }
}

CoverSearch::CoverFile CoverSearch::SaveCover(const fs::path& target, std::span<const uint8_t> bytes) {
    try {
        ReplacementFile cover =
            ReplacementFile::Create(WidePath(target.string()), {.TempSuffix = ".part", .NewFile = true});
        cover.OpenStream()->WriteBuffer(bytes);
        return TakeCoverName(cover);
    } catch (const EStreamError& error) {
        return {{}, error.Message()};
    }
}

HttpResult CoverSearch::FetchCover(const std::string& url, ReplacementFile& partial, const fs::path& target,
                                   const RequestOptions& request) {
    StreamOutput file(partial.OpenStream());
    const HttpResult fetched = inet_.Get(url, file, request);
    if (!fetched) return fetched;
    if (file.fail()) {
        return {WithCause("The cover could not be written to " + target.string(), file.Stream().LastError())};
    }
    return fetched;
}

std::optional<std::vector<uint8_t>> CoverSearch::AsJpeg(const fs::path& partial,
                                                        const fs::path& target) const {
    const std::vector<uint8_t> bytes = ReadWholeFile(partial);
    if (!IsPng(bytes)) return std::nullopt;
    try {
        return EncodeJpeg(DecodePng(bytes, target.string()), config_.JpegQuality, target);
    } catch (const EPngError&) {
        return std::nullopt;
    } catch (const EJpegError&) {
        return std::nullopt;
    }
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
