#pragma once
// A std::ostream that writes into a TStream, for code that produces its output as an ostream
// (the HTTP client's downloads). A write the stream refuses sets badbit; the stream's
// LastError() then says why.
#include <memory>
#include <ostream>
#include <streambuf>

#include "platform/Streams.h"

namespace sleevit {

class StreamOutput : public std::ostream {
public:
    explicit StreamOutput(std::unique_ptr<TStream> stream);
    TStream& Stream() { return *stream_; }

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(TStream& stream) : stream_(stream) {}

    protected:
        std::streamsize xsputn(const char* bytes, std::streamsize count) override;
        int_type overflow(int_type byte) override;

    private:
        TStream& stream_;
    };

    std::unique_ptr<TStream> stream_;
    Buffer buffer_;
};

}  // namespace sleevit
