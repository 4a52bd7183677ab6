// Decoding allocates nothing: the filter takes memory for its two records
// (the instance and the stream) and for nothing else.
//
// This program replaces malloc, calloc, realloc and free (and operator new
// and delete) with counting forms.  The module is a shared library, and the
// dynamic linker binds its calls to the program's definitions, so its
// allocations are counted too (the first test shows that they are).  Under
// AddressSanitizer the sanitizer owns the allocator; the program then counts
// through the sanitizer's allocation hooks instead.
//
// Inside the counted window the host side allocates nothing either: the
// host file and the routines below keep their state in fixed records.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "dxfilter/dxfilter.h"
#include "support/dx_doc.h"
#include "support/mem_file.h"

#if defined(__SANITIZE_ADDRESS__)
#define DX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DX_UNDER_ASAN 1
#endif
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> releases{0};

inline void note_allocation() {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}
inline void note_release(const void *p) {
    if (p != nullptr && counting.load(std::memory_order_relaxed))
        releases.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#ifdef DX_UNDER_ASAN
// The sanitizer runtime's allocation hooks (declared here: not every
// compiler ships the sanitizer's interface headers).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void *,
                                                                          size_t),
                                                         void (*onFree)(const volatile void *));

namespace {
void on_malloc(const volatile void *, size_t) { note_allocation(); }
void on_free(const volatile void *p) { note_release(const_cast<const void *>(p)); }
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(&on_malloc, &on_free);
}  // namespace

#else

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);

void *malloc(size_t n) noexcept {
    note_allocation();
    return __libc_malloc(n);
}
void *calloc(size_t n, size_t size) noexcept {
    note_allocation();
    return __libc_calloc(n, size);
}
void *realloc(void *p, size_t n) noexcept {
    note_allocation();
    return __libc_realloc(p, n);
}
void free(void *p) noexcept {
    note_release(p);
    __libc_free(p);
}
}  // extern "C"

namespace {
const int hooksInstalled = 1;
}  // namespace

#endif

// operator new and delete in every form that allocates from the heap: they
// count themselves (malloc, which they call, counts as well).  The blocks
// pass through functions the compiler does not see into, so that it does
// not pair the replaced operators with malloc and free.
namespace {
[[gnu::noinline]] void *take_block(size_t n) { return std::malloc(n == 0 ? 1 : n); }
[[gnu::noinline]] void give_block(void *p) { std::free(p); }
}  // namespace

void *operator new(size_t n) {
    note_allocation();
    if (void *p = take_block(n)) return p;
    throw std::bad_alloc();
}
void *operator new[](size_t n) { return operator new(n); }
void *operator new(size_t n, const std::nothrow_t &) noexcept { return take_block(n); }
void *operator new[](size_t n, const std::nothrow_t &) noexcept { return take_block(n); }
void operator delete(void *p) noexcept { give_block(p); }
void operator delete[](void *p) noexcept { give_block(p); }
void operator delete(void *p, size_t) noexcept { give_block(p); }
void operator delete[](void *p, size_t) noexcept { give_block(p); }

namespace {

// Counts the heap operations made while `f` runs.
struct Counted {
    long allocations;
    long releases;
};
template <typename F>
Counted count_during(F &&f) {
    allocations = 0;
    releases = 0;
    counting = true;
    f();
    counting = false;
    return {allocations.load(), releases.load()};
}

// The shared in-memory host file with its text log off: its operations then
// keep nothing beyond its fixed fields.
struct PlainFile : dxt::MemFile {
    PlainFile(const dxt::Bytes &doc, uint32_t readSize) : MemFile(doc) {
        logging = false;
        maxChunk = readSize;
    }
};

// The routines count their calls by id and by a few arguments, so that the
// test can tell that every kind of sequence was decoded.
struct Tally {
    long calls[47] = {};
    long specials[8] = {};
    long translated = 0;  // characters that came from the character maps
    long stops = 0;       // SoBreak kind 1
    long ends = 0;        // SoBreak kind 2
    bool stopAtParagraphs = true;
};

Tally &tally_of(VwUser u) { return *reinterpret_cast<Tally *>(u); }

int32_t so_char(int32_t ch, VwUser u, VwUser) {
    Tally &t = tally_of(u);
    ++t.calls[SO_CHAR];
    if (ch >= 0x80 || ch < 0x20) ++t.translated;
    return 0;
}
int32_t so_special(int32_t code, int32_t, VwUser u, VwUser) {
    ++tally_of(u).calls[SO_SPECIAL];
    ++tally_of(u).specials[code & 7];
    return 0;
}
int32_t so_two(int32_t, int32_t, VwUser u, VwUser) { return ++tally_of(u).calls[SO_ATTR], 0; }
int32_t so_pitch(int32_t, VwUser u, VwUser) { return ++tally_of(u).calls[SO_PITCH], 0; }
int32_t so_align(int32_t, VwUser u, VwUser) { return ++tally_of(u).calls[SO_ALIGN], 0; }
int32_t so_indents(int32_t, int32_t, int32_t, VwUser u, VwUser) {
    return ++tally_of(u).calls[SO_INDENTS], 0;
}
int32_t so_tabs_begin(VwUser u, VwUser) { return ++tally_of(u).calls[SO_TABS_BEGIN], 0; }
int32_t so_tabs_end(VwUser u, VwUser) { return ++tally_of(u).calls[SO_TABS_END], 0; }
int32_t so_tab(const SoTabStop *, VwUser u, VwUser) { return ++tally_of(u).calls[SO_TAB], 0; }
int32_t so_margins(int32_t, int32_t, VwUser u, VwUser) {
    return ++tally_of(u).calls[SO_MARGINS], 0;
}
int32_t so_break(int32_t kind, int32_t, VwUser u, VwUser) {
    Tally &t = tally_of(u);
    ++t.calls[SO_BREAK];
    if (kind == 2) return ++t.ends, 0;
    ++t.stops;
    return t.stopAtParagraphs ? 1 : 0;
}
int32_t so_section(int32_t, VwUser u, VwUser) { return ++tally_of(u).calls[SO_SECTION], 0; }
int32_t so_spacing(int32_t, int32_t, int32_t, int32_t, VwUser u, VwUser) {
    return ++tally_of(u).calls[SO_SPACING], 0;
}

template <typename Fn>
SoRtn rtn(Fn f) {
    return reinterpret_cast<SoRtn>(f);
}

void install_tally(DxProc *p, Tally *t) {
    VwSetSoRtn(SO_CHAR, rtn(&so_char), p);
    VwSetSoRtn(SO_SPECIAL, rtn(&so_special), p);
    VwSetSoRtn(SO_ATTR, rtn(&so_two), p);
    VwSetSoRtn(SO_PITCH, rtn(&so_pitch), p);
    VwSetSoRtn(SO_ALIGN, rtn(&so_align), p);
    VwSetSoRtn(SO_INDENTS, rtn(&so_indents), p);
    VwSetSoRtn(SO_TABS_BEGIN, rtn(&so_tabs_begin), p);
    VwSetSoRtn(SO_TABS_END, rtn(&so_tabs_end), p);
    VwSetSoRtn(SO_TAB, rtn(&so_tab), p);
    VwSetSoRtn(SO_MARGINS, rtn(&so_margins), p);
    VwSetSoRtn(SO_BREAK, rtn(&so_break), p);
    VwSetSoRtn(SO_SECTION, rtn(&so_section), p);
    VwSetSoRtn(SO_SPACING, rtn(&so_spacing), p);
    VwSetUser(reinterpret_cast<VwUser>(t), 0, p);
}

// Content with every kind of sequence: rulers with every letter, the mode
// escapes in and out of the tab context, indent tabs, function sequences of
// every type, character escapes of the three sets, hidden text with bars
// inside, keyword commands, look-aheads across records and lines, filler
// pairs, single 0xFF bytes and an end marker in the middle.
std::string every_sequence() {
    std::string c;
    c += "|N5D4?E10C20A30B8H3I1@";
    c += '\0';
    c += "2C5C@7CO";
    c += "Plain text ~}\x7f\x80\xfe and @.|J";
    c += "{#two{\" {%four{$ {)eleven{( {+ten{* {@";
    c += '\0';
    c += "%filled{@";
    c += '\0';
    c += "$ {@A {z|J";
    c += "|N2F70GO{'|Iindent one|Itwo|Jafter|J{&{&";
    c += "|I{#pending{& |I{%x|I{'  spaced|J";
    c += "|H  xyzM|H !M|H \"M|H $M|H 5M|H 1abc|H 2dM|H 2|<M|H 3|;M|H 3HM|H 4qM|H 4@";
    c += '\0';
    c += "jM|H@";
    c += '\0';
    c += "{% !M|HX|J";
    c += "{)|L{(horizontal_pitch 12|L{(";
    c += "{)|L{(VERTICAL_PITCH 8|L{(";
    c += "{)|L{(justify_on|L{(";
    c += "{)|Lplain{(";
    c += "{+|L|L|L{* |L {'|L{& |K|M|@";
    c += '\0';
    c += "J|\r\nJ|@J|\rx|J";
    c += "{+|Jcentred|J";
    c += "a|H #3|Mhidden|J|N9DO|x|H $xyz|H $3|Mb|H #4|Mc|J";
    c += "|N1K20JO|N3MO|N5F8H4I9GO|Ntab|Iend|J";
    c += "one\xff"
         "two\xff\xff"
         "after the marker|J";
    return c;
}

std::vector<dxt::Bytes> documents() {
    std::string content;
    for (int i = 0; i < 12; ++i) content += every_sequence();
    content += dxt::sample_content(40);
    std::vector<dxt::Bytes> docs = {
        dxt::dx30(content, 97),  // records that cut sequences apart
        dxt::dx30(content),      // one long record
        dxt::dx31(content, 61),  // lines that cut sequences apart
        dxt::dx31(content),
    };
#ifdef DXFILTER_SAMPLES_DIR
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(DXFILTER_SAMPLES_DIR, ec)) {
        if (e.path().extension() != ".dx") continue;
        std::ifstream in(e.path(), std::ios::binary);
        docs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
#endif
    return docs;
}

TEST(NoAllocation, TheCountSeesTheModulesAllocations) {
    ASSERT_EQ(hooksInstalled, 1);
    DxProc *p = nullptr;
    Counted c = count_during([&] { p = VwAllocProc(); });
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(c.allocations, 1) << "VwAllocProc takes exactly the instance record";

    dxt::Bytes doc = dxt::dx30("x|J");
    PlainFile file(doc, UINT32_MAX);
    VwCharStream *s = nullptr;
    c = count_during([&] { VwLocalUp(file.handle(), &s, p); });
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(c.allocations, 1) << "VwLocalUp takes exactly the stream record";

    HostFile back = nullptr;
    c = count_during([&] { VwLocalDown(s, &back, p); });
    EXPECT_EQ(c.allocations, 0);
    EXPECT_EQ(c.releases, 1) << "VwLocalDown releases the stream record";
    c = count_during([&] { VwFreeProc(p); });
    EXPECT_EQ(c.releases, 1) << "VwFreeProc releases the instance record";

    void *block = nullptr;
    c = count_during([&] { block = SUAlloc(100, 0); });
    EXPECT_EQ(c.allocations, 1);
    ASSERT_NE(block, nullptr);
    const auto *b = static_cast<const unsigned char *>(block);
    EXPECT_TRUE(std::all_of(b, b + 100, [](unsigned char x) { return x == 0; }));
    std::free(block);
}

// Open, section, read calls that stop at every paragraph end, a checkpoint
// after each, and every third one restored into a second instance that
// reads on from there: none of it takes or releases memory.
TEST(NoAllocation, DecodingAllocatesNothing) {
    for (uint32_t readSize : {UINT32_MAX, 7u}) {
        const std::vector<dxt::Bytes> docs = documents();
        for (size_t index = 0; index < docs.size(); ++index) {
            const dxt::Bytes &doc = docs[index];
            // The first four are built here with every kind of sequence; the
            // rest are the sample documents.
            const bool built = index < 4;
            SCOPED_TRACE("document " + std::to_string(index) + ", host reads of " +
                         std::to_string(readSize));
            PlainFile fileA(doc, readSize), fileB(doc, readSize);
            Tally tally;
            DxProc *a = VwAllocProc();
            DxProc *b = VwAllocProc();
            VwCharStream *sa = nullptr, *sb = nullptr;
            VwLocalUp(fileA.handle(), &sa, a);
            VwLocalUp(fileB.handle(), &sb, b);
            install_tally(a, &tally);
            install_tally(b, &tally);
            VwFileInfo info{};
            static unsigned char checkpoint[DX_SAVE_SIZE];
            static unsigned char answer[16];
            int calls = 0;
            bool ended = false;

            Counted c = count_during([&] {
                VwStreamOpen(sa, 0, 0, &info, a);
                VwStreamOpen(sb, 0, 0, &info, b);
                VwStreamSection(sa, a);
                for (uint16_t id = 0; id <= 13; ++id) VwGetInfo(answer, id, a);
                DxProc *p = a;
                VwCharStream *s = sa;
                while (!ended && calls < 100000) {
                    const long endsBefore = tally.ends;
                    VwStreamRead(s, p);
                    ++calls;
                    ended = tally.ends > endsBefore && VwCharTell(s) >= doc.size();
                    VwStreamTell(s, p);
                    VwGetData(checkpoint, p);
                    if (calls % 3 == 0) {
                        // Go on in the other instance from this checkpoint.
                        DxProc *q = p == a ? b : a;
                        VwCharStream *qs = p == a ? sb : sa;
                        VwSetData(checkpoint, q);
                        VwStreamSeek(qs, q);
                        p = q;
                        s = qs;
                    }
                }
            });

            EXPECT_TRUE(ended) << "the document did not end";
            EXPECT_EQ(c.allocations, 0) << "heap allocations while decoding";
            EXPECT_EQ(c.releases, 0) << "heap releases while decoding";
            // The run decoded what it was meant to.
            EXPECT_GT(tally.stops, built ? 100 : 0);
            EXPECT_GT(tally.calls[SO_TAB], 0);
            EXPECT_GT(tally.calls[SO_ATTR], 0);
            EXPECT_GT(tally.calls[SO_SPACING], 0);
            EXPECT_GT(tally.calls[SO_INDENTS], 0);
            if (built) {
                EXPECT_GT(tally.calls[SO_PITCH], 0);
                EXPECT_GT(tally.translated, 0);
                for (int code : {1, 3, 4, 6})
                    EXPECT_GT(tally.specials[code], 0) << "special " << code;
            }

            HostFile back = nullptr;
            VwLocalDown(sa, &back, a);
            VwLocalDown(sb, &back, b);
            VwFreeProc(a);
            VwFreeProc(b);
        }
    }
}

}  // namespace
