// Output gathered in memory and handed to the stream in pieces: a document
// makes a call per character, and a stream write per character costs more
// than the decoding.
#ifndef DXCONV_WRITERS_OUT_BUFFER_H
#define DXCONV_WRITERS_OUT_BUFFER_H

#include <ostream>
#include <string>
#include <string_view>

namespace dxconv {

class OutBuffer {
public:
    explicit OutBuffer(std::ostream &out) : out_(out) { buf_.reserve(kChunk); }
    ~OutBuffer() { flush(); }
    OutBuffer(const OutBuffer &) = delete;
    OutBuffer &operator=(const OutBuffer &) = delete;

    void put(char c) { buf_ += c; }
    void put(std::string_view s) { buf_ += s; }
    // Writes out what has gathered once it is a chunk or more.
    void maybeFlush() {
        if (buf_.size() >= kChunk)
            flush();
    }
    void flush() {
        if (!buf_.empty())
            out_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
        buf_.clear();
    }

private:
    static constexpr size_t kChunk = 64 * 1024;
    std::ostream &out_;
    std::string buf_;
};

} // namespace dxconv

#endif
