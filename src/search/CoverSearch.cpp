#include "search/CoverSearch.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "imaging/JpegCodec.h"
#include "imaging/PngCodec.h"
#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/StrToInt.h"
#include "platform/StreamOutput.h"
#include "platform/TempFolder.h"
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
                                  std::stop_token stop) {
    if (searchPage_ == 1) rows_.clear();
    SearchOutcome outcome = SearchCovers(artist, album, storeIndex, std::move(stop));
    if (!rows_.empty()) ++searchPage_;
    return outcome;
}

SearchOutcome CoverSearch::SearchCovers(std::string_view artist, std::string_view album, uint8_t storeIndex,
                                        std::stop_token stop) {
    if (storeIndex >= kStoreListSize) return {Format(Msg::err_no_source, {std::to_string(storeIndex)})};
    CoverSource& source = *sources_[storeIndex];
    FoundPage found = source.FindPage(artist, album, searchPage_, stop);
    if (!found) return {std::move(found.Error)};
    RequestOptions coverRequest = source.CoverRequest();
    coverRequest.Stop = stop;
    for (FoundCover& cover : found.Covers) {
        if (stop.stop_requested()) return {std::string(kRequestStopped)};
        rows_.push_back({std::move(cover.Title), std::move(cover.EAN), {}, {}});
        // Numbered by position in the list, so further pages continue after the rows listed.
        const auto number = static_cast<int32_t>(rows_.size());
        CoverFile file = DownloadCover(cover.CoverUrl, number, coverRequest, source.CoversMustBeJpeg());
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
                                                  const RequestOptions& request, bool mustBeJpeg) {
    const fs::path target = FileInTempFolder(config_.TempFolder, "cover" + std::to_string(number) + ".jpg");
    // Written under another name first, so a broken download never passes for a cover; removed
    // with the object unless it takes the cover's name.
    ReplacementFile partialFile = ReplacementFile::Create(WidePath(target.string()), {.TempSuffix = ".part"});
    const fs::path partial = NativePath(partialFile.TempName());
    CoverFile file;
    const HttpResult fetched = FetchCover(url, partialFile, target, request);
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
