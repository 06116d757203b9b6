#include "library/Journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/AppPaths.h"
#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Text.h"

namespace sleevit {
namespace fs = std::filesystem;

namespace {

// Written out once this much has gathered; MakeDurable writes the rest.
constexpr std::size_t kBufferBytes = 1u << 20;
// Names tried when another run took the first.
constexpr int kNameAttempts = 100;

std::string UtcTime(std::time_t time, const char* format) {
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[32] = {};
    std::strftime(text, sizeof text, format, &utc);
    return text;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool EndInterruptedJournal(const fs::path& path, int64_t readableEnd) {
    const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file || ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) return false;
    const std::vector<uint8_t> end = EncodeRecord(RecordKind::End, {});
    return ::ftruncate(file.Get(), readableEnd) == 0 &&
           ::lseek(file.Get(), readableEnd, SEEK_SET) == readableEnd && WriteAll(file.Get(), end) &&
           ::fdatasync(file.Get()) == 0;
}

std::string JournalName(int attempt) {
    // To the nanosecond, so that the names of runs one after the other sort in their order.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char nanoseconds[16] = {};
    std::snprintf(nanoseconds, sizeof nanoseconds, ".%09ld", static_cast<long>(now.tv_nsec));
    std::string name = UtcTime(now.tv_sec, "%Y%m%d-%H%M%S") + nanoseconds + "-" + std::to_string(::getpid());
    if (attempt > 0) name += "-" + std::to_string(attempt);
    return name + std::string(kJournalExtension);
}

Journal::Journal(fs::path folder, std::string command)
    : folder_(std::move(folder)), command_(std::move(command)) {}

Journal::~Journal() {
    try {
        Finish();
    } catch (const std::exception&) {
        // An unfinished journal only makes the next run look for torn files in vain.
    }
}

[[noreturn]] void Journal::Fail(std::error_code cause) const {
    throw EWriteError(
        Format(Msg::err_journal_write, {ReadablePath((path_.empty() ? folder_ : path_).string())}), cause);
}

void Journal::Open() {
    if (file_) return;
    CreatePrivateFolder(folder_);
    for (int attempt = 0; attempt < kNameAttempts && !file_; ++attempt) {
        const fs::path path = folder_ / JournalName(attempt);
        // New, ours alone, never through a link: a journal holds the user's tags.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            file_ = FileDescriptor(fd);
            path_ = path;
        } else if (errno != EEXIST) {
            Fail(LastSystemError());
        }
    }
    if (!file_) Fail(make_error_code(FileErrc::TooManyTries));
    // Held while the run lives: a journal nobody holds belongs to a run that ended.
    ::flock(file_.Get(), LOCK_EX | LOCK_NB);
    buffer_.assign(kJournalMark.begin(), kJournalMark.end());
    const nlohmann::json header{{"command", command_},
                                {"started", UtcTime(std::time(nullptr), "%Y-%m-%dT%H:%M:%SZ")},
                                {"pid", ::getpid()}};
    const std::string text = header.dump();
    Append(RecordKind::Header, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void Journal::Append(RecordKind kind, std::span<const uint8_t> payload) {
    const std::vector<uint8_t> record = EncodeRecord(kind, payload);
    buffer_.insert(buffer_.end(), record.begin(), record.end());
    if (buffer_.size() >= kBufferBytes) WriteBuffered();
}

void Journal::WriteBuffered() {
    if (!WriteAll(file_.Get(), buffer_)) Fail(LastSystemError());
    buffer_.clear();
}

std::vector<ContentHash> Journal::KeepChunks(std::span<const uint8_t> bytes) {
    std::vector<ContentHash> hashes;
    std::size_t start = 0;
    for (const std::size_t end : ChunkEnds(bytes)) {
        const auto chunk = bytes.subspan(start, end - start);
        const ContentHash hash = HashOf(chunk);
        if (chunks_.insert(hash).second) {
            std::vector<uint8_t> payload(hash.begin(), hash.end());
            payload.insert(payload.end(), chunk.begin(), chunk.end());
            Append(RecordKind::Chunk, payload);
        }
        hashes.push_back(hash);
        start = end;
    }
    return hashes;
}

void Journal::Keep(std::size_t index, const std::string& file, PendingSave& save) {
    Open();
    ++kept_;
    const FileRegions& regions = save.Regions();
    FileEntry entry;
    entry.Index = static_cast<uint32_t>(index);
    entry.Path = file;
    entry.Before = save.ReadIdentity().value_or(FileIdentity{});
    entry.OldSize = regions.OldSize;
    entry.OldHeadSize = regions.OldHeadSize;
    entry.OldTailSize = regions.OldTailSize;
    entry.NewHeadSize = regions.NewHeadSize();
    entry.NewTailSize = regions.NewTailSize();
    entry.InPlace = !save.ReplacesFile();
    entry.OldHead = KeepChunks(save.ReadOriginal(0, regions.OldHeadSize));
    entry.OldTail = save.ReadOriginal(regions.OldSize - regions.OldTailSize, regions.OldTailSize);
    entry.NewHeadHash = HashOf(regions.NewHead);
    // Only a save over the old tag can be cut short in the middle; it is written again from here.
    if (entry.InPlace) entry.NewHead = KeepChunks(regions.NewHead);
    entry.NewTail = regions.NewTail;
    Append(RecordKind::File, EncodeFileEntry(entry));
}

void Journal::MakeDurable() {
    if (!file_) return;
    WriteBuffered();
    if (::fdatasync(file_.Get()) != 0) Fail(LastSystemError());
    // The journal's name in its folder must survive a power loss as well as its bytes.
    if (!folderDurable_) {
        const FileDescriptor folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder || ::fsync(folder.Get()) != 0) Fail(LastSystemError());
        folderDurable_ = true;
    }
}

void Journal::Saved(std::size_t index, const FileIdentity& identity) {
    if (!file_) return;
    Append(RecordKind::Saved, EncodeSaved(static_cast<uint32_t>(index), identity));
}

void Journal::Finish() {
    if (!file_ || finished_) return;
    finished_ = true;
    if (kept_ == 0) {
        // Nothing to undo: the newest journal stays the last run's that changed files.
        std::error_code ignored;
        fs::remove(path_, ignored);
        file_.Close();
        path_.clear();
        return;
    }
    Append(RecordKind::End, {});
    MakeDurable();
}

}  // namespace sleevit
