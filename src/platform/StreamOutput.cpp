/*
 * Passes bytes straight on to the TStream: the buffer has no put area, so nothing waits here for a
 * flush.
 */
#include "platform/StreamOutput.h"

namespace sleevit {

StreamOutput::StreamOutput(std::unique_ptr<TStream> stream)
    : std::ostream(nullptr), stream_(std::move(stream)), buffer_(*stream_) {
    // The base is constructed before buffer_ exists and so starts without a buffer, which sets
    // badbit; rdbuf clears it.
    rdbuf(&buffer_);
}

std::streamsize StreamOutput::Buffer::xsputn(const char* bytes, std::streamsize count) {
    return stream_.Write(bytes, count);
}

StreamOutput::Buffer::int_type StreamOutput::Buffer::overflow(int_type byte) {
    if (traits_type::eq_int_type(byte, traits_type::eof())) return traits_type::not_eof(byte);
    const char c = traits_type::to_char_type(byte);
    return stream_.Write(&c, 1) == 1 ? byte : traits_type::eof();
}

}  // namespace sleevit
