/*
 * Answers search and artwork requests from a local HTTP server with recorded or test-given
 * content, and keeps a log of what arrived. Setters store the answers under one mutex, and the
 * route handlers, which run on the server's side, read them under the same one. A request first
 * passes the pre-routing handler, which logs it and runs the test's hook, and then goes to its
 * route. Archive addresses lead through two redirects, so a client that follows them leaves three
 * log entries. The search functions are called with the mutex held and must not call locking
 * methods here; the hook and the listing function are called without it.
 */
#include "search/OnlineStandIn.h"

#include <png.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "imaging/JpegCodec.h"

namespace sleevit::test {

namespace {

// Resumes behind the inserted text, so a replacement that contains `from` is not replaced again.
// With "a/b", "/" and "\/" the match is at 1 and the search goes on at 1 + 2 = 3. `from` must not
// be empty, since an empty string matches at every position and the loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Expects plain text: a slash that is already escaped would get a second backslash.
std::string EscapeSlashes(const std::string& text) { return ReplaceAll(text, "/", "\\/"); }

// The casts wrap at 256, so the steps grow evenly up to x = 6 (240) and y = 4 (240); x = 7 gives
// 280 - 256 = 24.
TBitmap32 Gradient(int width, int height) {
    TBitmap32 picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.SetPixel(x, y, Color32(static_cast<uint8_t>(40 * x), static_cast<uint8_t>(60 * y), 200));
    return picture;
}

const char* kDeezerErrorBody = R"({"error":{"type":"DataException","message":"no data","code":800}})";

}  // namespace

// A missing corpus and a file that can't be opened both give nothing, while an empty file gives an
// empty string.
std::optional<std::string> OnlineCorpusFile(const std::string& relative) {
    const auto corpus = CorpusDir();
    if (corpus.empty()) return std::nullopt;
    std::ifstream in(corpus / "online" / relative, std::ios::binary);
    if (!in) return std::nullopt;
    // Stream buffer iterators keep white space, which formatted reading would skip.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string PointHostAt(std::string text, const std::string& host, const std::string& base) {
    for (const char* scheme : {"https://", "http://"}) {
        text = ReplaceAll(text, scheme + host, base);
        text = ReplaceAll(text, EscapeSlashes(scheme + host), EscapeSlashes(base));
    }
    return text;
}

// The encoder writes to a file, so the picture takes a detour through a temporary directory, which
// must stay in scope until the bytes are read.
Bytes SmallJpeg(int width, int height) {
    TempDir dir;
    SaveJpegFile(Gradient(width, height), 90, dir / "small.jpg");
    return ReadFileBytes(dir / "small.jpg");
}

// The leftmost column has alpha 0 and the rest 255, so the picture has real transparency. A width
// of 1 would make it wholly transparent.
Bytes SmallPng(int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.insert(pixels.end(), {static_cast<uint8_t>(40 * x), static_cast<uint8_t>(60 * y), 200,
                                         static_cast<uint8_t>(x == 0 ? 0 : 255)});
    // libpng is called twice: without a buffer it just reports the size needed, then it writes
    // into a buffer of that size. The row stride of 0 means tightly packed rows, as `pixels` holds
    // them.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
        throw std::runtime_error("no PNG");
    Bytes png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr))
        throw std::runtime_error("no PNG");
    // The second call sets `size` to the bytes really written.
    png.resize(size);
    return png;
}

// The server is the last member and so is constructed last: the mutex, the containers and the
// picture exist before a handler can use them.
OnlineStandIn::OnlineStandIn() : image_(SmallJpeg()), server_([this](httplib::Server& s) { Routes(s); }) {}

// Returns a copy, so a test can walk the list while further requests arrive.
std::vector<ArrivedRequest> OnlineStandIn::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Takes no lock itself, because Requests() does and the mutex is not recursive. The prefix
// "/search" also finds "/search/album".
std::vector<ArrivedRequest> OnlineStandIn::Requests(const std::string& prefix) const {
    std::vector<ArrivedRequest> found;
    for (auto& request : Requests())
        if (request.path.starts_with(prefix)) found.push_back(request);
    return found;
}

// Has no effect on answers while a function is set for the release search, as the route prefers
// the function.
void OnlineStandIn::SetReleaseSearch(std::string answer) {
    std::lock_guard lock(mutex_);
    releaseSearch_ = std::move(answer);
}

void OnlineStandIn::SetReleaseSearch(std::function<std::string(const std::string&)> answer) {
    std::lock_guard lock(mutex_);
    releaseSearchFor_ = std::move(answer);
}

void OnlineStandIn::SetAlbumSearch(std::function<std::string(const std::string&)> answer) {
    std::lock_guard lock(mutex_);
    albumSearchFor_ = std::move(answer);
}

// Replaces what is left of an earlier queue. Each request uses up one status and gets no body.
void OnlineStandIn::QueueReleaseSearchStatuses(std::vector<int> statuses) {
    std::lock_guard lock(mutex_);
    releaseStatuses_.assign(statuses.begin(), statuses.end());
}

void OnlineStandIn::SetListing(std::function<std::string(const std::string&)> listing) {
    std::lock_guard lock(mutex_);
    listing_ = std::move(listing);
}

// Replaces the whole set. Just the listing's first address looks at it; image addresses of these
// releases still answer.
void OnlineStandIn::SetNoArt(std::set<std::string> mbids) {
    std::lock_guard lock(mutex_);
    noArt_ = std::move(mbids);
}

// Also serves as iTunes artwork and as any Deezer cover not set by name. It is sent as image/jpeg
// whatever its bytes are.
void OnlineStandIn::SetImage(Bytes image) {
    std::lock_guard lock(mutex_);
    image_ = std::move(image);
}

void OnlineStandIn::SetAlbumSearch(int index, std::string answer) {
    std::lock_guard lock(mutex_);
    albumSearches_[index] = std::move(answer);
}

void OnlineStandIn::QueueAlbumSearchAnswers(std::vector<std::string> answers) {
    std::lock_guard lock(mutex_);
    queuedAlbumSearches_.assign(answers.begin(), answers.end());
}

void OnlineStandIn::SetOnRequest(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(mutex_);
    onRequest_ = std::move(hook);
}

void OnlineStandIn::SetAlbum(const std::string& id, std::string answer) {
    std::lock_guard lock(mutex_);
    albums_[id] = std::move(answer);
}

// The key is the last two parts of the path, as the route captures them: "abc/500.jpg" for
// /images/cover/abc/500.jpg.
void OnlineStandIn::SetDeezerCover(const std::string& fileName, Bytes cover) {
    std::lock_guard lock(mutex_);
    deezerCovers_[fileName] = std::move(cover);
}

void OnlineStandIn::SetITunesSearch(std::string answer) {
    std::lock_guard lock(mutex_);
    iTunesSearch_ = std::move(answer);
}

// Hosts outside this list keep their addresses, so artwork on them would still be fetched from
// there.
std::string OnlineStandIn::ITunesAnswerHere(const std::string& recorded) const {
    std::string answer = recorded;
    for (const char* host : {"is1.mzstatic.com", "is2.mzstatic.com", "is3.mzstatic.com", "is4.mzstatic.com",
                             "is5.mzstatic.com", "is1-ssl.mzstatic.com", "a1.mzstatic.com"})
        answer = PointHostAt(answer, host, BaseUrl());
    return answer;
}

// The clock is not owned. It must live as long as requests can arrive, or be set back to null
// first.
void OnlineStandIn::SetClock(const WaitClock* clock) {
    std::lock_guard lock(mutex_);
    clock_ = clock;
}

// The hook is copied under the lock and called after it is released, so it may use the setters or
// Requests(), where its own request is already listed. A hook that blocks holds back the answer to
// its request.
void OnlineStandIn::Log(const httplib::Request& request) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back({request.path, request.target, request.get_header_value("User-Agent"),
                             clock_ != nullptr ? clock_->Now() : std::chrono::steady_clock::now()});
        hook = onRequest_;
    }
    if (hook) hook(request.path);
}

std::string OnlineStandIn::Listing(const std::string& recorded, const std::string& recordedId,
                                   const std::string& mbid) const {
    return PointHostAt(ReplaceAll(recorded, recordedId, mbid), "coverartarchive.org", BaseUrl());
}

// The function is called outside the lock, so it can use this object freely. Without one and
// without the corpus the listing is an empty JSON object.
std::string OnlineStandIn::ListingOf(const std::string& mbid) const {
    std::function<std::string(const std::string&)> listing;
    {
        std::lock_guard lock(mutex_);
        listing = listing_;
    }
    if (listing) return listing(mbid);
    const auto recorded = OnlineCorpusFile("coverartarchive/caa-release-old-small-large-only.mbandroid.json");
    if (!recorded) return "{}";
    return Listing(*recorded, kOldListingRelease, mbid);
}

void OnlineStandIn::Routes(httplib::Server& s) {
    const auto asText = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    // Unhandled passes the request on to its route. Paths without a route are logged too.
    s.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        Log(request);
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // Queued statuses go first, then the function, then the fixed answer.
    s.Get("/ws/2/release", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        if (!releaseStatuses_.empty()) {
            response.status = releaseStatuses_.front();
            releaseStatuses_.pop_front();
            return;
        }
        response.set_content(
            releaseSearchFor_ ? releaseSearchFor_(request.get_param_value("query")) : releaseSearch_,
            "application/json");
    });
    // The archive's way: coverartarchive.org answers 307 to archive.org's download address, which
    // answers 302 to a data node.
    s.Get(R"(/release/([0-9a-f-]+))", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string mbid = request.matches[1];
        bool noArt;
        {
            std::lock_guard lock(mutex_);
            noArt = noArt_.count(mbid) > 0;
        }
        if (noArt) {
            response.status = 404;
            response.set_content("No cover art found for release " + mbid, "text/plain");
            return;
        }
        // The targets are paths without a host, so the client stays on this server and its port.
        response.set_redirect("/archive/download/mbid-" + mbid + "/index.json", 307);
    });
    s.Get(R"(/archive/download/mbid-([0-9a-f-]+)/index\.json)",
          [](const httplib::Request& request, httplib::Response& response) {
              response.set_redirect("/archive/node/mbid-" + request.matches[1].str() + "/index.json", 302);
          });
    // Must not hold the mutex here, because ListingOf locks it.
    s.Get(R"(/archive/node/mbid-([0-9a-f-]+)/index\.json)",
          [this](const httplib::Request& request, httplib::Response& response) {
              response.set_content(ListingOf(request.matches[1]), "application/json");
          });
    // Images meet the redirects in the other order than listings: 302 first, then 307. The file
    // name can't contain a slash, so the pattern takes exactly one part after the id.
    s.Get(R"(/release/([0-9a-f-]+)/([\w.-]+))", [](const httplib::Request& request,
                                                   httplib::Response& response) {
        response.set_redirect(
            "/archive/download/mbid-" + request.matches[1].str() + "/image/" + request.matches[2].str(), 302);
    });
    s.Get(R"(/archive/download/mbid-([0-9a-f-]+)/image/([\w.-]+))", [](const httplib::Request& request,
                                                                       httplib::Response& response) {
        response.set_redirect(
            "/archive/node/mbid-" + request.matches[1].str() + "/image/" + request.matches[2].str(), 307);
    });
    s.Get(R"(/archive/node/mbid-([0-9a-f-]+)/image/([\w.-]+))",
          [this, asText](const httplib::Request&, httplib::Response& response) {
              std::lock_guard lock(mutex_);
              response.set_content(asText(image_), "image/jpeg");
          });

    // A function beats the queue, and the queue beats the answers by index. With two queued
    // answers the first two requests get them whatever their index, and the third is looked up by
    // index. A request without an index counts as index 0.
    s.Get("/search/album", [this](const httplib::Request& request, httplib::Response& response) {
        const int index = request.has_param("index") ? std::stoi(request.get_param_value("index")) : 0;
        std::lock_guard lock(mutex_);
        if (albumSearchFor_) {
            response.set_content(albumSearchFor_(request.get_param_value("q")), "application/json");
            return;
        }
        if (!queuedAlbumSearches_.empty()) {
            response.set_content(queuedAlbumSearches_.front(), "application/json");
            queuedAlbumSearches_.pop_front();
            return;
        }
        // An index without an answer gets an empty page, not an error.
        const auto found = albumSearches_.find(index);
        response.set_content(found != albumSearches_.end() ? found->second : R"({"data":[],"total":0})",
                             "application/json");
    });
    s.Get(R"(/album/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        const auto found = albums_.find(request.matches[1]);
        // Deezer says "no data" with status 200.
        response.set_content(found != albums_.end() ? found->second : kDeezerErrorBody, "application/json");
    });
    // The route matches the whole path, so it does not catch /search/album. The query is not
    // looked at.
    s.Get("/search", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        // What the service sends, though it is JSON.
        response.set_content(iTunesSearch_, "text/javascript; charset=utf-8");
    });
    // The artwork's paths, today's and the oldest.
    s.Get(R"(/(image/thumb|us/r30)/.+)",
          [this, asText](const httplib::Request&, httplib::Response& response) {
              std::lock_guard lock(mutex_);
              response.set_content(asText(image_), "image/jpeg");
          });
    s.Get(R"(/images/cover/(\w+/[\w.-]+))", [this, asText](const httplib::Request& request,
                                                           httplib::Response& response) {
        std::lock_guard lock(mutex_);
        const auto found = deezerCovers_.find(request.matches[1]);
        response.set_content(asText(found != deezerCovers_.end() ? found->second : image_), "image/jpeg");
    });
}

}  // namespace sleevit::test
