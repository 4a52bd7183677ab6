#include "app/memory_output.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace dxconv {

namespace {

// Blocks begin small, for the many short documents of a batch, and double
// up to a size at which the kernel can back them with large pages.
constexpr size_t kFirstBlock = 64 * 1024;
constexpr size_t kLargestBlock = 32u << 20;
constexpr size_t kLargePage = 2u << 20;

// A block straight from the kernel: its pages come when first written.
char *mapBlock(size_t n) {
    void *p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
#ifdef MADV_HUGEPAGE
    // Far fewer page faults for a large output; only a hint.
    if (n >= kLargePage)
        madvise(p, n, MADV_HUGEPAGE);
#endif
    return static_cast<char *>(p);
}

} // namespace

MemoryOutput::Blocks::~Blocks() {
    for (const Block &b : blocks_)
        munmap(b.bytes, b.capacity);
}

void MemoryOutput::Blocks::settle() {
    if (!blocks_.empty())
        blocks_.back().used = static_cast<size_t>(pptr() - blocks_.back().bytes);
}

bool MemoryOutput::Blocks::addBlock() {
    settle();
    const size_t n =
        blocks_.empty() ? kFirstBlock : std::min(blocks_.back().capacity * 2, kLargestBlock);
    char *bytes = mapBlock(n);
    if (!bytes)
        return false;
    blocks_.push_back({bytes, n, 0});
    setp(bytes, bytes + n);
    return true;
}

size_t MemoryOutput::Blocks::size() const {
    size_t n = 0;
    for (size_t i = 0; i + 1 < blocks_.size(); ++i)
        n += blocks_[i].used;
    if (!blocks_.empty())
        n += static_cast<size_t>(pptr() - blocks_.back().bytes);
    return n;
}

MemoryOutput::Blocks::int_type MemoryOutput::Blocks::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    if (!addBlock())
        return traits_type::eof(); // the stream goes bad
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize MemoryOutput::Blocks::xsputn(const char *s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        auto room = static_cast<std::streamsize>(epptr() - pptr());
        if (room == 0) {
            if (!addBlock())
                break;
            continue;
        }
        const std::streamsize k = std::min(room, n - done);
        std::memcpy(pptr(), s + done, static_cast<size_t>(k));
        // pbump takes an int: k never exceeds one block.
        pbump(static_cast<int>(k));
        done += k;
    }
    return done;
}

bool MemoryOutput::Blocks::writeTo(std::FILE *to) {
    settle();
    for (const Block &b : blocks_)
        if (b.used && std::fwrite(b.bytes, 1, b.used, to) != b.used)
            return false;
    return std::fflush(to) == 0;
}

} // namespace dxconv
