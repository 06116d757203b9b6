#include "search/CoverSearch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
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
#include "platform/Messages.h"
#include "platform/StrToInt.h"
#include "platform/StreamOutput.h"
#include "platform/TempFolder.h"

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

// The downloaded file is bounded by kMaxCoverBytes.
std::vector<uint8_t> ReadWholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts a cover's bytes against its page's as they arrive, refusing the write that would pass
// them: covers fetched side by side can never write more together than the page may.
class CountedStream final : public TStream {
public:
    CountedStream(std::unique_ptr<TStream> stream, PageBudget& budget)
        : stream_(std::move(stream)), budget_(budget) {}

    int64_t Read(void* buffer, int64_t count) override { return stream_->Read(buffer, count); }
    int64_t Write(const void* buffer, int64_t count) override {
        if (count > 0 && !budget_.CountWritten(static_cast<std::size_t>(count))) {
            refused_ = true;
            return 0;
        }
        return stream_->Write(buffer, count);
    }
    int64_t Seek(int64_t offset, SeekOrigin origin) override { return stream_->Seek(offset, origin); }
    void SetSize(int64_t size) override { stream_->SetSize(size); }
    std::u16string FileName() const override { return stream_->FileName(); }
    std::error_code LastError() const override { return stream_->LastError(); }
    bool Refused() const { return refused_; }

private:
    std::unique_ptr<TStream> stream_;
    PageBudget& budget_;
    bool refused_ = false;
};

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
                                  std::stop_token stop, const RowFound& onRow) {
    if (searchPage_ == 1) rows_.clear();
    SearchOutcome outcome = SearchCovers(artist, album, storeIndex, std::move(stop), onRow);
    if (!rows_.empty()) ++searchPage_;
    return outcome;
}

SearchOutcome CoverSearch::SearchCovers(std::string_view artist, std::string_view album, uint8_t storeIndex,
                                        std::stop_token stop, const RowFound& onRow) {
    if (storeIndex >= kStoreListSize) return {Format(Msg::err_no_source, {std::to_string(storeIndex)})};
    CoverSource& source = *sources_[storeIndex];
    PageBudget budget(config_.ClockInUse(), stop, config_.MaxPageBytes);
    FoundPage found = source.FindPage(artist, album, searchPage_, budget);
    if (!found) return {std::move(found.Error)};
    KeepOnePage(found.Covers);
    budget.AllowCovers(found.Covers.size());
    // Every source's covers are held to its hosts alike, fetched over https where they can be.
    const RequestOptions coverRequest = source.CoverRequest();
    for (FoundCover& cover : found.Covers)
        cover.CoverUrl = UpgradedToHttps(cover.CoverUrl, coverRequest.Redirects);
    // Covers are numbered by their rows' positions in the list, so further pages continue after
    // the rows listed. They are fetched under the numbers they would have if no row of the page
    // were dropped, and take their row's number when they are listed.
    const auto firstNumber = static_cast<int32_t>(rows_.size()) + 1;
    DownloadCovers(
        found.Covers, firstNumber, coverRequest, source.CoversMustBeJpeg(), budget,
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
                                 const RequestOptions& request, bool mustBeJpeg, PageBudget& budget,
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
    // Ends every download: on the page's stop, and when a cover file cannot be created at all.
    std::stop_source downloads;
    const std::stop_callback passOn(budget.Stop(), [&downloads] { downloads.request_stop(); });
    const auto work = [&] {
        // A transfer handle serves one request at a time, so each thread has its own.
        HttpClient client(config_.ReadTimeout);
        if (proxy_) client.SetProxy(*proxy_);
        for (std::size_t index; (index = next++) < covers.size();) {
            Slot slot;
            slot.Done = true;
            try {
                RequestOptions coverRequest = request;
                coverRequest.Stop = downloads.get_token();
                slot.File =
                    DownloadCover(client, covers[index].CoverUrl, firstNumber + static_cast<int32_t>(index),
                                  coverRequest, mustBeJpeg, budget);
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
        for (std::size_t i = 0;
             i < std::min(covers.size(), std::max<std::size_t>(config_.CoverDownloadsAtOnce, 1)); ++i)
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
    // Never over something standing at that name: the cover then keeps the name it has.
    if (renameat2(AT_FDCWD, cover.c_str(), AT_FDCWD, numbered.c_str(), RENAME_NOREPLACE) != 0) return cover;
    return numbered;
}

CoverSearch::CoverFile CoverSearch::DownloadCover(HttpClient& client, const std::string& url, int32_t number,
                                                  const RequestOptions& request, bool mustBeJpeg,
                                                  PageBudget& budget) {
    const fs::path target = FileInTempFolder(config_.TempFolder, "cover" + std::to_string(number) + ".jpg");
    CoverFile file;
    if (budget.TimeSpent()) {
        file.Error = budget.EndError();
    } else if (budget.BytesLeft() == 0) {
        file.Error = budget.BytesSpentError();
    } else {
        RequestOptions bounded = budget.Bounded(request);
        // The download's own stop: the page's is passed on to it.
        bounded.Stop = request.Stop;
        file = FetchNewCover(client, url, target, bounded, mustBeJpeg, budget);
    }
    // An older cover of that number belongs to an earlier list; it must not stand in for this row.
    if (file.Path.empty()) RemoveOwnFile(target);
    return file;
}

CoverSearch::CoverFile CoverSearch::FetchNewCover(HttpClient& client, const std::string& url,
                                                  const fs::path& target, const RequestOptions& request,
                                                  bool mustBeJpeg, PageBudget& budget) {
    // Written under another name first, so a broken download never passes for a cover; removed
    // with the object unless it takes a cover's name. A new file of this run: nothing standing
    // at the cover's name is followed or written through.
    ReplacementFile partialFile =
        ReplacementFile::Create(WidePath(target.string()), {.TempSuffix = ".part", .NewFile = true});
    const fs::path partial = NativePath(partialFile.TempName());
    const HttpResult fetched = FetchCover(client, url, partialFile, target, request, budget);
    if (!fetched) return {{}, fetched.Error};
    if (!mustBeJpeg || StartsLikeJpeg(partial)) return TakeCoverName(partialFile);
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

HttpResult CoverSearch::FetchCover(HttpClient& client, const std::string& url, ReplacementFile& partial,
                                   const fs::path& target, const RequestOptions& request,
                                   PageBudget& budget) {
    auto counted = std::make_unique<CountedStream>(partial.OpenStream(), budget);
    const CountedStream& count = *counted;
    StreamOutput file(std::move(counted));
    const HttpResult fetched = client.Get(url, file, request);
    if (count.Refused()) return {budget.BytesSpentError()};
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
