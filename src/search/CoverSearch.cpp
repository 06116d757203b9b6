#include "search/CoverSearch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "imaging/JpegCodec.h"
#include "imaging/PngCodec.h"
#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/StrToInt.h"
#include "platform/StreamOutput.h"
#include "search/CatalogueSource.h"
#include "search/DeezerSource.h"
#include "search/MusicBrainzSource.h"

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

// The downloaded file is bounded by kMaxCoverBytes.
std::vector<uint8_t> ReadWholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

CoverSearch::CoverSearch(CoverSearchConfig config) : config_(std::move(config)), inet_(config_.ReadTimeout) {
    for (int store = 0; store < kStoreCount; ++store) {
        sources_[store] = std::make_unique<CatalogueSource>(
            inet_, *StoreBaseAddress(config_.StoreOverrides, store), config_.AccessKeyId, config_.Deadlines);
    }
    RequestPacing& pacing =
        config_.MusicBrainzPacing != nullptr ? *config_.MusicBrainzPacing : MusicBrainzPacing();
    sources_[kMusicBrainzEntry] = std::make_unique<MusicBrainzSource>(
        inet_, config_.MusicBrainz, config_.CoverArtArchive, config_.Deadlines, pacing);
    WaitClock& clock = config_.Clock != nullptr ? *config_.Clock : SteadyWaitClock();
    sources_[kDeezerEntry] = std::make_unique<DeezerSource>(inet_, config_.Deezer, config_.Deadlines, clock);
}

SearchOutcome CoverSearch::Search(std::string_view artist, std::string_view album, uint8_t storeIndex,
                                  std::stop_token stop, const RowFound& onRow) {
    if (searchPage_ == 1) rows_.clear();
    SearchOutcome outcome = SearchCovers(artist, album, storeIndex, std::move(stop), onRow);
    if (!rows_.empty()) ++searchPage_;
    return outcome;
}

SearchOutcome CoverSearch::SearchCovers(std::string_view artist, std::string_view album, uint8_t storeIndex,
                                        std::stop_token stop, const RowFound& onRow) {
    if (storeIndex >= kStoreListSize)
        return {"There is no cover source at entry " + std::to_string(storeIndex)};
    CoverSource& source = *sources_[storeIndex];
    FoundPage found = source.FindPage(artist, album, searchPage_, stop);
    if (!found) return {std::move(found.Error)};
    RequestOptions coverRequest = source.CoverRequest();
    coverRequest.Stop = stop;
    // Covers are numbered by their rows' positions in the list, so further pages continue after
    // the rows listed. They are fetched under the numbers they would have if no row of the page
    // were dropped, and take their row's number when they are listed.
    const auto firstNumber = static_cast<int32_t>(rows_.size()) + 1;
    DownloadCovers(
        found.Covers, firstNumber, coverRequest, source.CoversMustBeJpeg(),
        [&](std::size_t index, CoverFile file) {
            if (file.Unusable || stop.stop_requested()) return;
            FoundCover& cover = found.Covers[index];
            rows_.push_back({std::move(cover.Title), std::move(cover.EAN), {}, std::move(file.Error)});
            if (!file.Path.empty()) rows_.back().CoverPath = TakeRowNumber(file.Path);
            if (onRow) onRow(rows_.back());
        });
    if (stop.stop_requested()) return {std::string(kRequestStopped)};
    return {};
}

void CoverSearch::DownloadCovers(const std::vector<FoundCover>& covers, int32_t firstNumber,
                                 const RequestOptions& request, bool mustBeJpeg,
                                 const std::function<void(std::size_t, CoverFile)>& onCover) {
    struct Slot {
        bool Done = false;
        CoverFile File;
        std::exception_ptr Failure;
    };
    std::vector<Slot> slots(covers.size());
    std::mutex mutex;
    std::condition_variable settled;
    std::atomic<std::size_t> next{0};
    // Ends every download: on the caller's stop, and when a cover file cannot be created at all.
    std::stop_source downloads;
    const std::stop_callback passOn(request.Stop, [&downloads] { downloads.request_stop(); });
    RequestOptions coverRequest = request;
    coverRequest.Stop = downloads.get_token();
    const auto work = [&] {
        // A transfer handle serves one request at a time, so each thread has its own.
        HttpClient client(config_.ReadTimeout);
        if (proxy_) client.SetProxy(*proxy_);
        for (std::size_t index; (index = next++) < covers.size();) {
            Slot slot;
            slot.Done = true;
            try {
                slot.File =
                    DownloadCover(client, covers[index].CoverUrl, firstNumber + static_cast<int32_t>(index),
                                  coverRequest, mustBeJpeg);
            } catch (...) {
                slot.Failure = std::current_exception();
                downloads.request_stop();
            }
            {
                const std::lock_guard lock(mutex);
                slots[index] = std::move(slot);
            }
            settled.notify_all();
        }
    };
    std::exception_ptr failure;
    {
        std::vector<std::jthread> workers;
        // Declared after the workers, so the downloads are told to end before they are waited for.
        struct EndDownloads {
            std::stop_source& Downloads;
            ~EndDownloads() { Downloads.request_stop(); }
        } const endDownloads{downloads};
        for (std::size_t i = 0; i < std::min(covers.size(), kCoverDownloadsAtOnce); ++i)
            workers.emplace_back(work);
        for (std::size_t index = 0; index < covers.size(); ++index) {
            std::unique_lock lock(mutex);
            settled.wait(lock, [&] { return slots[index].Done; });
            Slot slot = std::move(slots[index]);
            lock.unlock();
            if (slot.Failure) {
                // The row whose cover could not be saved stays listed without one.
                onCover(index, CoverFile{});
                failure = slot.Failure;
                break;
            }
            onCover(index, std::move(slot.File));
        }
    }
    if (failure) std::rethrow_exception(failure);
}

fs::path CoverSearch::TakeRowNumber(const fs::path& cover) const {
    const fs::path numbered = config_.TempFolder / ("cover" + std::to_string(rows_.size()) + ".jpg");
    if (numbered == cover) return cover;
    std::error_code error;
    // Both names are the search's own files in the temp folder.
    fs::rename(cover, numbered, error);
    return error ? cover : numbered;
}

CoverSearch::CoverFile CoverSearch::DownloadCover(HttpClient& client, const std::string& url, int32_t number,
                                                  const RequestOptions& request, bool mustBeJpeg) {
    const fs::path target = config_.TempFolder / ("cover" + std::to_string(number) + ".jpg");
    // Written under another name first, so a broken download never passes for a cover; removed
    // with the object unless it takes the cover's name.
    ReplacementFile partialFile = ReplacementFile::Create(WidePath(target.string()), {.TempSuffix = ".part"});
    const fs::path partial = NativePath(partialFile.TempName());
    CoverFile file;
    const HttpResult fetched = FetchCover(client, url, partialFile, target, request);
    if (!fetched) {
        file.Error = fetched.Error;
    } else if (mustBeJpeg && !StartsLikeJpeg(partial)) {
        file.Unusable = !KeepAsJpeg(partial, target);
        if (!file.Unusable) file.Path = target;
    } else {
        try {
            partialFile.Commit();
            file.Path = target;
        } catch (const EStreamError& error) {
            file.Error = error.Message();
        }
    }
    // An older cover of that number belongs to an earlier list; it must not stand in for this row.
    if (file.Path.empty()) {
        std::error_code ignored;
        fs::remove(target, ignored);
    }
    return file;
}

HttpResult CoverSearch::FetchCover(HttpClient& client, const std::string& url, ReplacementFile& partial,
                                   const fs::path& target, const RequestOptions& request) {
    StreamOutput file(partial.OpenStream());
    const HttpResult fetched = client.Get(url, file, request);
    if (!fetched) return fetched;
    if (file.fail()) {
        return {WithCause("The cover could not be written to " + target.string(), file.Stream().LastError())};
    }
    return fetched;
}

bool CoverSearch::KeepAsJpeg(const fs::path& partial, const fs::path& target) {
    const std::vector<uint8_t> bytes = ReadWholeFile(partial);
    if (!IsPng(bytes)) return false;
    TBitmap32 picture;
    try {
        picture = DecodePng(bytes, target.string());
        SaveJpegFile(picture, config_.JpegQuality, target);
    } catch (const EPngError&) {
        return false;
    } catch (const EJpegError&) {
        return false;
    }
    return true;
}

void CoverSearch::ResetPaging() { searchPage_ = 1; }

ProxyOutcome CoverSearch::ApplyProxy(std::string_view server, std::string_view port, std::string_view user,
                                     std::string_view password) {
    proxy_.reset();
    if (server.empty() || port.empty()) {
        inet_.ClearProxy();
        return ProxyOutcome::Cleared;
    }
    const auto portNumber = TryStrToInt(port);
    if (!portNumber) {
        inet_.ClearProxy();
        return ProxyOutcome::InvalidPort;
    }
    proxy_ = ProxySettings{std::string(server), *portNumber, std::string(user), std::string(password)};
    inet_.SetProxy(*proxy_);
    return ProxyOutcome::Set;
}

}  // namespace sleevit
