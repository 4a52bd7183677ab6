// Output gathered in memory and handed to the stream in pieces: a document
// makes a call per character, and a stream write per character costs more
// than the decoding.
#pragma once

#include <algorithm>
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
        if (kCapacity - len_ < n) flush();
        return buf_.get() + len_;
    }
    void advance(size_t n) { len_ += n; }

    // Writes out what has gathered once it is a chunk or more.
    void maybe_flush() {
        if (len_ >= kChunk) flush();
    }
    void flush() {
        if (len_) out_.write(buf_.get(), static_cast<std::streamsize>(len_));
        len_ = 0;
    }

    // Flushes and writes `s` straight through.
    void put_all(std::string_view s) {
        flush();
        out_.write(s.data(), static_cast<std::streamsize>(s.size()));
    }

  private:
    static constexpr size_t kChunk = 64 * 1024;
    static constexpr size_t kCapacity = kChunk + kMaxRoom;
    std::ostream &out_;
    std::unique_ptr<char[]> buf_;
    size_t len_ = 0;
};

// Output kept back for a while (a paragraph whose opening tag depends on
// what comes later), with the same room()/advance() interface.  It grows as
// needed; its user bounds it by handing it on once it holds enough.
class HoldBuffer {
  public:
    HoldBuffer() : buf_(new char[kInitial]), capacity_(kInitial) {}

    void put(char c) {
        room(1)[0] = c;
        ++len_;
    }
    void put(std::string_view s) {
        std::memcpy(room(s.size()), s.data(), s.size());
        len_ += s.size();
    }
    char *room(size_t n) {
        if (capacity_ - len_ < n) grow(len_ + n);
        return buf_.get() + len_;
    }
    void advance(size_t n) { len_ += n; }

    std::string_view view() const { return {buf_.get(), len_}; }
    size_t size() const { return len_; }
    void clear() { len_ = 0; }
    // The first n bytes stay, the rest go.
    void truncate(size_t n) { len_ = std::min(len_, n); }

  private:
    static constexpr size_t kInitial = 4096;
    void grow(size_t need) {
        size_t c = capacity_;
        while (c < need) c *= 2;
        std::unique_ptr<char[]> b(new char[c]);
        std::memcpy(b.get(), buf_.get(), len_);
        buf_ = std::move(b);
        capacity_ = c;
    }
    std::unique_ptr<char[]> buf_;
    size_t capacity_;
    size_t len_ = 0;
};

}  // namespace dxconv
