// The differential driver: loads a filter module by path, as a host does,
// decodes documents with it and prints everything a host can observe, one
// line per event, so that the output of two modules can be compared byte
// for byte (compare_modules.sh).
//
//   dx_diff_driver [--short-reads] MODULE DOCUMENT...
//
// Every document is decoded in three modes:
//   whole   one pass: every paragraph end is answered "go on";
//   stops   every paragraph end is answered "stop", and the read calls go on
//           from where the last one stopped, in the same instance;
//   resume  as stops, but after every stop a checkpoint is taken and the
//           next read call runs in a fresh instance, bound to a fresh host
//           file, opened, given the checkpoint and moved to its position.
// Printed: one line per routine call (its id's name and its arguments), the
// results of the entries, the stream position after each read call, and at
// each stop the hash of the checkpoint's bytes; after the opening and each
// read call, the count and a hash of the operations the module made on the
// host file (every read with its size and what it got, every move and
// tell).  The module's answers to VwGetInfo come first.  With
// --short-reads every host file's reads come up short at random (the same
// counts for both modules as long as they make the same reads), so that
// the buffer's edge falls anywhere.
#include <dlfcn.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dxfilter/dxfilter.h"
#include "support/mem_file.h"

namespace {

// The module's entries, from its entry table and by name.
struct Module {
    void *handle = nullptr;
    VwRtns rtns{};

    template <typename Fn>
    Fn slot(int i) const {
        return reinterpret_cast<Fn>(rtns.slot[i]);
    }
    VwStreamOpenFn open() const { return slot<VwStreamOpenFn>(VW_SLOT_STREAM_OPEN); }
    VwStreamSectionFn section() const { return slot<VwStreamSectionFn>(VW_SLOT_STREAM_SECTION); }
    VwStreamReadFn read() const { return slot<VwStreamReadFn>(VW_SLOT_STREAM_READ); }
    VwStreamTellFn tell() const { return slot<VwStreamTellFn>(VW_SLOT_STREAM_TELL); }
    VwStreamSeekFn seek() const { return slot<VwStreamSeekFn>(VW_SLOT_STREAM_SEEK); }
    VwGetInfoFn info() const { return slot<VwGetInfoFn>(VW_SLOT_GET_INFO); }
    VwGetDataFn get_data() const { return slot<VwGetDataFn>(VW_SLOT_GET_DATA); }
    VwSetDataFn set_data() const { return slot<VwSetDataFn>(VW_SLOT_SET_DATA); }
    VwLocalUpFn local_up() const { return slot<VwLocalUpFn>(VW_SLOT_LOCAL_UP); }
    VwLocalDownFn local_down() const { return slot<VwLocalDownFn>(VW_SLOT_LOCAL_DOWN); }
    VwAllocProcFn alloc() const { return slot<VwAllocProcFn>(VW_SLOT_ALLOC_PROC); }
    VwFreeProcFn free() const { return slot<VwFreeProcFn>(VW_SLOT_FREE_PROC); }
    VwSetUserFn set_user() const { return slot<VwSetUserFn>(VW_SLOT_SET_USER); }
    VwSetSoRtnFn set_rtn() const { return slot<VwSetSoRtnFn>(VW_SLOT_SET_SO_RTN); }
    VwStreamCloseFn close() const { return slot<VwStreamCloseFn>(VW_SLOT_STREAM_CLOSE); }
};

using VwCharTellFn = uint32_t (*)(VwCharStream *);

[[noreturn]] void die(const std::string &what) {
    std::fprintf(stderr, "dx_diff_driver: %s\n", what.c_str());
    std::exit(2);
}

// The host's side of one decoding: where the lines go and how paragraph
// ends are answered.
struct Host {
    std::FILE *out;
    int32_t paragraphAnswer = 0;  // SoBreak kind 1
    bool ended = false;           // SoBreak kind 2 in the current call
};

Host &host_of(VwUser u1) { return *reinterpret_cast<Host *>(u1); }
constexpr VwUser kUser2 = 0x5EC0;

void line(VwUser u1, const char *fmt, long long a = 0, long long b = 0, long long c = 0,
          long long d = 0) {
    std::fprintf(host_of(u1).out, fmt, a, b, c, d);
    std::fputc('\n', host_of(u1).out);
}

void check_user2(VwUser u1, VwUser u2) {
    if (u2 != kUser2) line(u1, "  user word 2 is %lld", static_cast<long long>(u2));
}

int32_t so_char(int32_t ch, VwUser u1, VwUser u2) {
    check_user2(u1, u2);
    line(u1, "  SoChar %lld", ch);
    return 0;
}
int32_t so_special(int32_t code, int32_t count, VwUser u1, VwUser u2) {
    check_user2(u1, u2);
    line(u1, "  SoSpecial %lld %lld", code, count);
    return 0;
}
int32_t so_attr(int32_t attr, int32_t on, VwUser u1, VwUser u2) {
    check_user2(u1, u2);
    line(u1, "  SoAttr %lld %lld", attr, on);
    return 0;
}
int32_t so_pitch(int32_t value, VwUser u1, VwUser u2) {
    check_user2(u1, u2);
    line(u1, "  SoPitch %lld", value);
    return 0;
}
int32_t so_align(int32_t align, VwUser u1, VwUser u2) {
    check_user2(u1, u2);
    line(u1, "  SoAlign %lld", align);
    return 0;
}
int32_t so_indents(int32_t left, int32_t right, int32_t first, VwUser u1, VwUser u2) {
    check_user2(u1, u2);
    line(u1, "  SoIndents %lld %lld %lld", left, right, first);
    return 0;
}
int32_t so_tabs_begin(VwUser u1, VwUser u2) {
    check_user2(u1, u2);
    line(u1, "  SoTabsBegin");
    return 0;
}
int32_t so_tabs_end(VwUser u1, VwUser u2) {
    check_user2(u1, u2);
    line(u1, "  SoTabsEnd");
    return 0;
}
int32_t so_tab(const SoTabStop *stop, VwUser u1, VwUser u2) {
    check_user2(u1, u2);
    line(u1, "  SoTab %lld %lld %lld %lld", stop->type, stop->alignChar, stop->leader,
         stop->position);
    return 0;
}
int32_t so_margins(int32_t left, int32_t right, VwUser u1, VwUser u2) {
    check_user2(u1, u2);
    line(u1, "  SoMargins %lld %lld", left, right);
    return 0;
}
int32_t so_break(int32_t kind, int32_t flags, VwUser u1, VwUser u2) {
    check_user2(u1, u2);
    line(u1, "  SoBreak %lld %lld", kind, flags);
    Host &h = host_of(u1);
    if (kind == 2) {
        h.ended = true;
        return 0;
    }
    return h.paragraphAnswer;
}
int32_t so_section(int32_t section, VwUser u1, VwUser u2) {
    check_user2(u1, u2);
    line(u1, "  SoSection %lld", section);
    return 0;
}
int32_t so_spacing(int32_t kind, int32_t spacing, int32_t before, int32_t after, VwUser u1,
                   VwUser u2) {
    check_user2(u1, u2);
    line(u1, "  SoSpacing %lld %lld %lld %lld", kind, spacing, before, after);
    return 0;
}

template <typename Fn>
SoRtn rtn(Fn f) {
    return reinterpret_cast<SoRtn>(f);
}

// FNV-1a, 64 bits.
uint64_t hash_of(const unsigned char *b, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
    return h;
}

// One instance bound to its own host file over the document.
class Instance {
  public:
    Instance(const Module &m, const dxt::Bytes &doc, Host &host, uint64_t shortReads)
        : m_(m), file_(doc) {
        file_.logging = false;
        file_.randomShortReads = shortReads;
        file_.records = &ops_;
        proc_ = m.alloc()();
        if (proc_ == nullptr) die("VwAllocProc gave no instance");
        m.local_up()(file_.handle(), &stream_, proc_);
        if (stream_ == nullptr) die("VwLocalUp gave no stream");
        const struct {
            int16_t id;
            SoRtn r;
        } table[] = {
            {SO_CHAR, rtn(&so_char)},
            {SO_SPECIAL, rtn(&so_special)},
            {SO_ATTR, rtn(&so_attr)},
            {SO_PITCH, rtn(&so_pitch)},
            {SO_ALIGN, rtn(&so_align)},
            {SO_INDENTS, rtn(&so_indents)},
            {SO_TABS_BEGIN, rtn(&so_tabs_begin)},
            {SO_TABS_END, rtn(&so_tabs_end)},
            {SO_TAB, rtn(&so_tab)},
            {SO_MARGINS, rtn(&so_margins)},
            {SO_BREAK, rtn(&so_break)},
            {SO_SECTION, rtn(&so_section)},
            {SO_SPACING, rtn(&so_spacing)},
        };
        for (const auto &e : table) m.set_rtn()(e.id, e.r, proc_);
        m.set_user()(reinterpret_cast<VwUser>(&host), kUser2, proc_);
    }
    ~Instance() {
        m_.close()(stream_, proc_);
        HostFile back = nullptr;
        m_.local_down()(stream_, &back, proc_);
        m_.free()(proc_);
    }
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;

    VwCharStream *stream() const { return stream_; }
    DxProc *proc() const { return proc_; }

    // The host file operations since the last call, as a count and a hash.
    void print_host_ops(std::FILE *out) {
        uint64_t h = 0xcbf29ce484222325ull;
        for (const dxt::OpRecord &r : ops_) {
            const long long fields[] = {
                static_cast<int>(r.op), r.a, r.b, r.posBefore, r.got, r.failed};
            for (long long f : fields) h = (h ^ static_cast<uint64_t>(f)) * 0x100000001b3ull;
        }
        std::fprintf(out, "host %zu %016" PRIx64 "\n", ops_.size(), h);
        ops_.clear();
    }

  private:
    const Module &m_;
    dxt::MemFile file_;
    std::vector<dxt::OpRecord> ops_;
    DxProc *proc_ = nullptr;
    VwCharStream *stream_ = nullptr;
};

enum class Mode { Whole, Stops, Resume };

const char *mode_name(Mode m) {
    return m == Mode::Whole ? "whole" : m == Mode::Stops ? "stops" : "resume";
}

void open_document(const Module &m, Instance &in, std::FILE *out) {
    VwFileInfo info{};
    const int32_t r = m.open()(in.stream(), 0, 0, &info, in.proc());
    std::fprintf(out, "open %d info %u %u \"%s\"\n", r, info.first, info.second, info.name);
    in.print_host_ops(out);
}

// The seed of a host file's short reads: 0 (none), or one drawn from the
// document, the mode and the instance's place in the decoding.
uint64_t short_reads_seed(bool on, uint64_t docHash, Mode mode, size_t call) {
    if (!on) return 0;
    const uint64_t s =
        (docHash ^ (static_cast<uint64_t>(mode) << 56)) + call * 0x9E3779B97F4A7C15ull;
    return s != 0 ? s : 1;
}

void decode(const Module &m, VwCharTellFn charTell, const dxt::Bytes &doc, Mode mode,
            bool shortReads, std::FILE *out) {
    Host host{out, mode == Mode::Whole ? 0 : 1, false};
    std::fprintf(out, "mode %s\n", mode_name(mode));
    const uint64_t docHash = hash_of(doc.data(), doc.size());
    auto in =
        std::make_unique<Instance>(m, doc, host, short_reads_seed(shortReads, docHash, mode, 0));
    open_document(m, *in, out);
    std::fprintf(out, "section %d\n", m.section()(in->stream(), in->proc()));

    // Every read call makes progress or ends the document; the bound only
    // guards against a module that does neither.
    const size_t bound = 4 * doc.size() + 64;
    uint32_t lastPos = UINT32_MAX;
    for (size_t call = 1;; ++call) {
        if (call > bound) {
            std::fprintf(out, "bound of %zu read calls reached\n", bound);
            break;
        }
        host.ended = false;
        const int32_t r = m.read()(in->stream(), in->proc());
        const uint32_t pos = charTell(in->stream());
        std::fprintf(out, "read %zu result %d pos %u%s\n", call, r, pos, host.ended ? " end" : "");
        in->print_host_ops(out);
        // A checkpoint after every call: its position and the hash of its
        // bytes.
        unsigned char save[DX_SAVE_SIZE];
        const int32_t t = m.tell()(in->stream(), in->proc());
        m.get_data()(save, in->proc());
        std::fprintf(out, "checkpoint %d %016" PRIx64 "\n", t, hash_of(save, sizeof save));
        if (host.ended && (pos >= doc.size() || pos == lastPos)) break;
        lastPos = pos;
        if (mode == Mode::Resume) {
            in = std::make_unique<Instance>(m, doc, host,
                                            short_reads_seed(shortReads, docHash, mode, call));
            open_document(m, *in, out);
            m.set_data()(save, in->proc());
            std::fprintf(out, "seek %d pos %u\n", m.seek()(in->stream(), in->proc()),
                         charTell(in->stream()));
            in->print_host_ops(out);
        }
    }
}

void print_info(const Module &m) {
    for (uint16_t id = 0; id <= 13; ++id) {
        unsigned char answer[32];
        std::memset(answer, 0xEE, sizeof answer);
        const int32_t r = m.info()(answer, id, nullptr);
        std::printf("info %u %d", id, r);
        for (unsigned char b : answer) std::printf(" %02x", b);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char **argv) {
    const bool shortReads = argc > 1 && std::strcmp(argv[1], "--short-reads") == 0;
    if (shortReads) {
        --argc;
        ++argv;
    }
    if (argc < 2) die("usage: dx_diff_driver [--short-reads] MODULE DOCUMENT...");
    Module m;
    m.handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (m.handle == nullptr) die(std::string("cannot load the module: ") + dlerror());
    auto getRtns = reinterpret_cast<VwGetRtnsFn>(dlsym(m.handle, "VwGetRtns"));
    auto charTell = reinterpret_cast<VwCharTellFn>(dlsym(m.handle, "VwCharTell"));
    if (getRtns == nullptr || charTell == nullptr) die("the module lacks VwGetRtns or VwCharTell");
    getRtns(&m.rtns, 19);

    print_info(m);
    for (int i = 2; i < argc; ++i) {
        std::ifstream f(argv[i], std::ios::binary);
        if (!f) die(std::string("cannot read ") + argv[i]);
        const dxt::Bytes doc((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::printf("document %s, %zu bytes\n", argv[i], doc.size());
        for (Mode mode : {Mode::Whole, Mode::Stops, Mode::Resume})
            decode(m, charTell, doc, mode, shortReads, stdout);
    }
    return 0;
}
