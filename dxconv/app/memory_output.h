// Output held in memory until the document is complete, then written out at
// once: standard output gets nothing from a conversion that fails.  The
// bytes are kept in blocks that grow as the output does, so nothing already
// held is copied again however large the document.
#ifndef DXCONV_APP_MEMORY_OUTPUT_H
#define DXCONV_APP_MEMORY_OUTPUT_H

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <vector>

namespace dxconv {

class MemoryOutput {
public:
    MemoryOutput() : stream_(&buf_) {}
    MemoryOutput(const MemoryOutput &) = delete;
    MemoryOutput &operator=(const MemoryOutput &) = delete;

    std::ostream &stream() { return stream_; }
    // Bytes held.
    size_t size() const { return buf_.size(); }
    // Writes everything held to `to` and flushes it; false when that fails.
    bool writeTo(std::FILE *to) { return buf_.writeTo(to); }

private:
    class Blocks : public std::streambuf {
    public:
        Blocks() = default;
        ~Blocks() override;
        size_t size() const;
        bool writeTo(std::FILE *to);

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char *s, std::streamsize n) override;

    private:
        struct Block {
            char *bytes;
            size_t capacity;
            size_t used;
        };
        // Starts the next block; false when out of memory.
        bool addBlock();
        // What the put area holds goes into the current block's count.
        void settle();
        std::vector<Block> blocks_;
    };

    Blocks buf_;
    std::ostream stream_;
};

} // namespace dxconv

#endif
