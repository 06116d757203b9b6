/*
 * Reads a run's journal back. Opening it checks the mark and goes once through the records,
 * collecting the file entries, the identities after saving and the places of the chunks, up to the
 * first record that is not whole. Chunk bytes stay on disk until Bytes joins those an entry names,
 * so the file is kept open for the object's life.
 */
#include "library/JournalFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/ByteReader.h"
#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Text.h"

namespace sleevit {

namespace {

// Fills the whole span or returns false; the end of the file before that counts as failure. A
// short read goes on where it stopped, and pread leaves the descriptor's position alone.
bool ReadAt(int fd, int64_t offset, std::span<uint8_t> into) {
    while (!into.empty()) {
        const ssize_t got = ::pread(fd, into.data(), into.size(), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into = into.subspan(static_cast<std::size_t>(got));
        offset += got;
    }
    return true;
}

}  // namespace

JournalFile::JournalFile(const std::filesystem::path& path) : path_(path) {
    file_ = FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file_) throw EFOpenError(Format(Msg::err_open, {ReadablePath(path.string())}), LastSystemError());
    std::vector<uint8_t> mark(kJournalMark.size());
    // A file shorter than the mark gets the same error as one with another beginning.
    if (!ReadAt(file_.Get(), 0, mark) || AsChars(mark) != kJournalMark)
        throw EReadError(Format(Msg::err_no_journal, {ReadablePath(path.string())}));
    ReadRecords();
}

void JournalFile::ReadRecords() {
    struct stat info {};
    if (::fstat(file_.Get(), &info) != 0) return;
    // Taken once, so records appended by a run still writing are not looked at.
    const int64_t size = info.st_size;
    int64_t at = static_cast<int64_t>(kJournalMark.size());
    readableEnd_ = at;
    // Up to the first record that is cut short or damaged: everything before it is sound.
    while (at + static_cast<int64_t>(kRecordOverhead) <= size) {
        uint8_t head[5] = {};
        if (!ReadAt(file_.Get(), at, head)) break;
        ByteReader reader(head);
        const uint32_t length = reader.U32BE();
        const auto kind = static_cast<RecordKind>(reader.U8());
        // Checked before a buffer of this length is made, as a damaged length could ask for
        // gigabytes.
        if (length > kMaxRecordPayload || at + static_cast<int64_t>(kRecordOverhead) + length > size) break;
        const int64_t payloadAt = at + 5;
        // A record is length, kind, payload and hash: at offset 50 with a payload of 100 bytes,
        // the payload starts at 55 and the next record at 171.
        const int64_t next = payloadAt + length + static_cast<int64_t>(sizeof(ContentHash));
        if (kind == RecordKind::Chunk) {
            // Its hash leads its bytes, which are checked against it when they are read.
            ContentHash hash{};
            if (length < hash.size() || !ReadAt(file_.Get(), payloadAt, hash)) break;
            // A chunk record at 100 with length 1016 has its bytes at 121, 1000 of them. A hash
            // met again keeps its first place.
            chunks_.emplace(hash, std::pair(payloadAt + static_cast<int64_t>(hash.size()),
                                            length - static_cast<uint32_t>(hash.size())));
            at = next;
            readableEnd_ = at;
            continue;
        }
        std::vector<uint8_t> record(1 + length + sizeof(ContentHash));
        if (!ReadAt(file_.Get(), at + 4, record)) break;
        // The hash covers kind and payload; the length is left out.
        const auto body = std::span(record).first(1 + length);
        const auto check = std::span(record).last(sizeof(ContentHash));
        const ContentHash expected = HashOf(body);
        if (!std::equal(expected.begin(), expected.end(), check.begin())) break;
        const auto payload = body.subspan(1);
        if (kind == RecordKind::Header) {
            // With exceptions off, text that is not JSON gives a value that is no object, and the
            // names stay unset.
            const auto header = nlohmann::json::parse(AsChars(payload), nullptr, false);
            if (header.is_object()) {
                command_ = header.value("command", "");
                started_ = header.value("started", "");
            }
        } else if (kind == RecordKind::File) {
            // A sound record that does not decode is passed over, and reading goes on after it.
            if (auto entry = DecodeFileEntry(payload)) entries_.push_back(std::move(*entry));
        } else if (kind == RecordKind::Saved) {
            // A later record for the same index replaces the earlier one.
            if (const auto saved = DecodeSaved(payload)) saved_[saved->first] = saved->second;
        } else if (kind == RecordKind::End) {
            ended_ = true;
        }
        at = next;
        // Moves only past a whole record, so it marks where EndInterruptedJournal can cut and
        // write its end record.
        readableEnd_ = at;
    }
}

// Nothing when the journal has no record of the file's save being finished.
std::optional<FileIdentity> JournalFile::SavedAs(uint32_t index) const {
    const auto found = saved_.find(index);
    return found == saved_.end() ? std::nullopt : std::optional(found->second);
}

std::vector<uint8_t> JournalFile::Bytes(const std::vector<ContentHash>& chunks) const {
    std::vector<uint8_t> bytes;
    for (const ContentHash& hash : chunks) {
        const auto found = chunks_.find(hash);
        const auto damaged = [&] {
            return EReadError(Format(Msg::err_journal_damaged, {ReadablePath(path_.string())}));
        };
        if (found == chunks_.end()) throw damaged();
        const auto [offset, length] = found->second;
        const std::size_t start = bytes.size();
        bytes.resize(start + length);
        // Taken after the resize, which may move the buffer.
        const auto chunk = std::span(bytes).subspan(start);
        // The pass over the records did not check chunk bytes, so damage shows here, before a
        // caller gets them.
        if (!ReadAt(file_.Get(), offset, chunk) || HashOf(chunk) != hash) throw damaged();
    }
    return bytes;
}

}  // namespace sleevit
