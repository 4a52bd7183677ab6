// Output gathered in memory and handed to the stream in pieces: a document
// makes a call per character, and a stream write per character costs more
// than the decoding.
#ifndef DXCONV_WRITERS_OUT_BUFFER_H
#define DXCONV_WRITERS_OUT_BUFFER_H

#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>

namespace dxconv {

class OutBuffer {
public:
    // The most one room() call may ask for.
    static constexpr size_t kMaxRoom = 16 * 1024;

    explicit OutBuffer(std::ostream &out) : out_(out), buf_(new char[kCapacity]) {}
    ~OutBuffer() { flush(); }
    OutBuffer(const OutBuffer &) = delete;
    OutBuffer &operator=(const OutBuffer &) = delete;

    void put(char c) {
        room(1)[0] = c;
        ++len_;
    }
    void put(std::string_view s) {
        if (s.size() > kMaxRoom) {
            flush();
            out_.write(s.data(), static_cast<std::streamsize>(s.size()));
            return;
        }
        std::memcpy(room(s.size()), s.data(), s.size());
        len_ += s.size();
    }

    // Where the next `n` bytes (at most kMaxRoom) go; advance() then says
    // how many of them were written.
    char *room(size_t n) {
        if (kCapacity - len_ < n)
            flush();
        return buf_.get() + len_;
    }
    void advance(size_t n) { len_ += n; }

    // Writes out what has gathered once it is a chunk or more.
    void maybeFlush() {
        if (len_ >= kChunk)
            flush();
    }
    void flush() {
        if (len_)
            out_.write(buf_.get(), static_cast<std::streamsize>(len_));
        len_ = 0;
    }

private:
    static constexpr size_t kChunk = 64 * 1024;
    static constexpr size_t kCapacity = kChunk + kMaxRoom;
    std::ostream &out_;
    std::unique_ptr<char[]> buf_;
    size_t len_ = 0;
};

} // namespace dxconv

#endif
