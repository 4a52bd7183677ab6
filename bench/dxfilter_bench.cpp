// Decoding speed of the module against the limits that its per-byte path
// cannot beat:
//
//   decode/G/K/S           the whole document, one read call, no-op routines
//   decode_stops/G/K/S     a viewer's way: stop at every paragraph end and
//                          take a checkpoint there
//   baseline_loop/G/K/S    (a) a loop over the same bytes in memory calling
//                          the same no-op character routine through an
//                          opaque pointer
//   baseline_stream/G/K/S  (b) the stream alone: vxgetc over the same host
//                          file to the end
//   baseline_lib/G/K/S     (c) the loop of (a) in a shared library of its
//                          own, calling the routine in this executable: the
//                          true limit of a module; decodes are judged
//                          against it
//   checkpoint_take/G      VwStreamTell + VwGetData
//   checkpoint_restore/G/… VwSetData + VwStreamSeek + the next read call,
//                          which re-sends the ruler, up to one paragraph end
//
// G is the generation (30, 31), K the kind (plain, typical, control), S the
// document size.  Throughput is bytes of document per second.  Own flags,
// taken before Google Benchmark's:
//   --dx_sizes=1,10,100     document sizes in MB (10^6 bytes; fractions allowed)
//   --dx_gens=30,31         generations
//   --dx_kinds=plain,typical,control,rulers,far_ruler
//   --dx_no_checkpoint      leave out the checkpoint benchmarks
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "doc_gen.h"
#include "dxfilter/dxfilter.h"
#include "lib_loop.h"
#include "mem_host.h"

namespace dxbench {
namespace {

struct Options {
    std::vector<double> sizesMB = {1, 10, 100};
    std::vector<int> gens = {30, 31};
    std::vector<Kind> kinds = {Kind::Plain, Kind::Typical, Kind::Control, Kind::Rulers,
                               Kind::FarRuler};
    bool checkpoint = true;
};

// The document of the benchmarks that run now.  Benchmarks run in the order
// they were registered, all those of one document together, so only one
// document is held at a time.
class DocCache {
  public:
    const std::vector<uint8_t> &get(const DocShape &shape) {
        if (!doc_ || shape.kind != spec_.kind || shape.gen != spec_.gen ||
            shape.size != spec_.size) {
            doc_.reset();
            doc_ = std::make_unique<std::vector<uint8_t>>(make_document(shape));
            spec_ = shape;
            counted_ = false;
        }
        return *doc_;
    }
    // The routine calls of one straight pass, counted once per document.
    const HostCounts &counts();

  private:
    std::unique_ptr<std::vector<uint8_t>> doc_;
    DocShape spec_;
    HostCounts counts_;
    bool counted_ = false;
};

DocCache g_docs;

// One document bound to one instance, opened and ready for read calls.
class Session {
  public:
    Session(const std::vector<uint8_t> &doc, HostCounts *counts, bool counting) {
        mem_file_init(&file_, doc.data(), doc.size());
        proc_ = VwAllocProc();
        VwLocalUp(as_host_file(&file_), &stream_, proc_);
        install_routines(proc_, counts, counting);
        VwFileInfo info;
        if (proc_ == nullptr || stream_ == nullptr ||
            VwStreamOpen(stream_, 0, 0, &info, proc_) != 0) {
            std::fprintf(stderr, "dxfilter_bench: the document does not open\n");
            std::abort();
        }
    }
    ~Session() {
        HostFile f = nullptr;
        VwLocalDown(stream_, &f, proc_);
        VwFreeProc(proc_);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    VwCharStream *stream() { return stream_; }
    DxProc *proc() { return proc_; }

    // Read calls until the end of the document: SoBreak kind 2 with the
    // stream past the last byte (an end marker in the middle only ends a
    // call).
    void read_to_end(HostCounts &c, std::size_t size,
                     std::array<uint8_t, DX_SAVE_SIZE> *checkpoint) {
        for (;;) {
            c.ended = false;
            VwStreamRead(stream_, proc_);
            if (checkpoint) {
                VwStreamTell(stream_, proc_);
                VwGetData(checkpoint->data(), proc_);
            }
            if (c.ended && VwCharTell(stream_) >= size) return;
        }
    }

  private:
    MemFile file_;
    DxProc *proc_ = nullptr;
    VwCharStream *stream_ = nullptr;
};

const HostCounts &DocCache::counts() {
    if (!counted_) {
        counts_ = HostCounts{};
        Session s(*doc_, &counts_, true);
        s.read_to_end(counts_, doc_->size(), nullptr);
        counted_ = true;
    }
    return counts_;
}

void report(benchmark::State &state, std::size_t size) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    state.counters["doc_bytes"] = static_cast<double>(size);
}

void bm_decode(benchmark::State &state, DocShape shape, bool stops) {
    const std::vector<uint8_t> &doc = g_docs.get(shape);
    const HostCounts expect = g_docs.counts();
    HostCounts c;
    c.stopAtBreak = stops ? 1 : 0;
    std::array<uint8_t, DX_SAVE_SIZE> checkpoint{};
    for (auto _ : state) {
        Session s(doc, &c, false);
        s.read_to_end(c, doc.size(), stops ? &checkpoint : nullptr);
        benchmark::DoNotOptimize(checkpoint.data());
    }
    report(state, doc.size());
    state.counters["chars"] = static_cast<double>(expect.chars);
    state.counters["other_calls"] = static_cast<double>(expect.calls);
    state.counters["paragraphs"] = static_cast<double>(expect.breaks);
}

// (a): every byte of the document, in memory, to the character routine
// through a pointer that the compiler cannot see through.
void bm_baseline_loop(benchmark::State &state, DocShape shape) {
    const std::vector<uint8_t> &doc = g_docs.get(shape);
    HostCounts c;
    const VwUser u1 = reinterpret_cast<VwUser>(&c);
    for (auto _ : state) {
        SoCharFn fn = noop_char;
        benchmark::DoNotOptimize(fn);
        for (const uint8_t *b = doc.data(), *e = b + doc.size(); b != e; ++b) fn(*b, u1, 0);
    }
    report(state, doc.size());
}

// (c): the loop of (a) in a shared library, calling noop_char in this
// executable as the module does.
void bm_baseline_lib(benchmark::State &state, DocShape shape) {
    const std::vector<uint8_t> &doc = g_docs.get(shape);
    HostCounts c;
    const VwUser u1 = reinterpret_cast<VwUser>(&c);
    for (auto _ : state) {
        SoCharFn fn = noop_char;
        benchmark::DoNotOptimize(fn);
        dxbench_lib_loop(doc.data(), doc.size(), fn, u1, 0);
    }
    report(state, doc.size());
}

// (b): the stream alone, vxgetc to the end of the same host file.
void bm_baseline_stream(benchmark::State &state, DocShape shape) {
    const std::vector<uint8_t> &doc = g_docs.get(shape);
    MemFile f;
    mem_file_init(&f, doc.data(), doc.size());
    for (auto _ : state) {
        f.pos = 0;
        VwCharStream *s = VwBlockToChar(as_host_file(&f));
        int32_t sum = 0;
        for (int32_t c; (c = vxgetc(s)) != -1;) sum += c;
        benchmark::DoNotOptimize(sum);
        VwCharToBlock(s);
    }
    report(state, doc.size());
}

// A session stopped after its first paragraph, with the checkpoint taken
// there.
struct StoppedSession {
    StoppedSession(const std::vector<uint8_t> &doc, HostCounts *c) : session(doc, c, false) {
        c->stopAtBreak = 1;
        VwStreamRead(session.stream(), session.proc());
        VwStreamTell(session.stream(), session.proc());
        VwGetData(checkpoint.data(), session.proc());
    }
    Session session;
    std::array<uint8_t, DX_SAVE_SIZE> checkpoint{};
};

void bm_checkpoint_take(benchmark::State &state, int gen) {
    const std::vector<uint8_t> doc = make_checkpoint_document(gen, 8, 200, 1);
    HostCounts c;
    StoppedSession st(doc, &c);
    std::array<uint8_t, DX_SAVE_SIZE> buf{};
    for (auto _ : state) {
        VwStreamTell(st.session.stream(), st.session.proc());
        VwGetData(buf.data(), st.session.proc());
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
}

// Restore and go on to the next paragraph end.  `stops` < 0: no ruler at
// all (nothing to re-send).  `distance`: bytes between the ruler and the
// checkpoint; past the stream's 2048 bytes the re-send reads the host file
// twice more.
void bm_checkpoint_restore(benchmark::State &state, int gen, int stops, std::size_t distance) {
    const std::vector<uint8_t> doc = make_checkpoint_document(gen, stops, distance, 1);
    HostCounts c;
    StoppedSession st(doc, &c);
    VwCharStream *s = st.session.stream();
    DxProc *p = st.session.proc();
    for (auto _ : state) {
        VwSetData(st.checkpoint.data(), p);
        VwStreamSeek(s, p);
        VwStreamRead(s, p);
    }
}

std::string size_label(double mb) {
    std::ostringstream o;
    o << mb << "MB";
    return o.str();
}

template <typename T, typename Parse>
bool parse_list(const char *arg, const char *flag, std::vector<T> *out, Parse parse) {
    const std::size_t n = std::strlen(flag);
    if (std::strncmp(arg, flag, n) != 0 || arg[n] != '=') return false;
    out->clear();
    std::stringstream in(arg + n + 1);
    std::string item;
    while (std::getline(in, item, ',')) {
        T v;
        if (!parse(item, &v)) {
            std::fprintf(stderr, "dxfilter_bench: bad value '%s' for %s\n", item.c_str(), flag);
            std::exit(2);
        }
        out->push_back(v);
    }
    return true;
}

Options take_options(int *argc, char **argv) {
    Options o;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const char *a = argv[i];
        const bool mine = parse_list(a, "--dx_sizes", &o.sizesMB,
                                     [](const std::string &s, double *v) {
                                         char *end = nullptr;
                                         *v = std::strtod(s.c_str(), &end);
                                         return end && *end == 0 && *v > 0 && *v <= 2000;
                                     }) ||
                          parse_list(a, "--dx_gens", &o.gens,
                                     [](const std::string &s, int *v) {
                                         *v = std::atoi(s.c_str());
                                         return *v == 30 || *v == 31;
                                     }) ||
                          parse_list(a, "--dx_kinds", &o.kinds, [](const std::string &s, Kind *v) {
                              return parse_kind(s, v);
                          });
        if (mine) continue;
        if (std::strcmp(a, "--dx_no_checkpoint") == 0) {
            o.checkpoint = false;
            continue;
        }
        argv[kept++] = argv[i];
    }
    *argc = kept;
    return o;
}

// Benchmark names are joined with "/" (GCC 12 warns falsely about
// operator+ on a temporary string, hence the plain appends).
std::string join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string &p : parts) {
        if (!out.empty()) out.push_back('/');
        out.append(p);
    }
    return out;
}

void register_all(const Options &o) {
    for (int gen : o.gens) {
        const std::string g = std::to_string(gen);
        for (Kind kind : o.kinds) {
            for (double mb : o.sizesMB) {
                DocShape shape;
                shape.gen = gen;
                shape.kind = kind;
                shape.size = static_cast<std::size_t>(mb * 1e6);
                const std::string k = kind_name(kind), sz = size_label(mb);
                benchmark::RegisterBenchmark(join({"baseline_loop", g, k, sz}).c_str(),
                                             bm_baseline_loop, shape)
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(join({"baseline_lib", g, k, sz}).c_str(),
                                             bm_baseline_lib, shape)
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(join({"baseline_stream", g, k, sz}).c_str(),
                                             bm_baseline_stream, shape)
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(join({"decode", g, k, sz}).c_str(), bm_decode, shape,
                                             false)
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(join({"decode_stops", g, k, sz}).c_str(), bm_decode,
                                             shape, true)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    if (!o.checkpoint) return;
    for (int gen : o.gens) {
        const std::string g = std::to_string(gen);
        benchmark::RegisterBenchmark(join({"checkpoint_take", g}).c_str(), bm_checkpoint_take, gen);
        benchmark::RegisterBenchmark(join({"checkpoint_restore", g, "no_ruler"}).c_str(),
                                     bm_checkpoint_restore, gen, -1, std::size_t{200});
        for (int stops : {0, 8, 99}) {
            benchmark::RegisterBenchmark(
                join({"checkpoint_restore", g, "ruler_" + std::to_string(stops) + "_stops"})
                    .c_str(),
                bm_checkpoint_restore, gen, stops, std::size_t{200});
        }
        benchmark::RegisterBenchmark(
            join({"checkpoint_restore", g, "ruler_8_stops_64KB_back"}).c_str(),
            bm_checkpoint_restore, gen, 8, std::size_t{64000});
    }
}

}  // namespace
}  // namespace dxbench

int main(int argc, char **argv) {
    const dxbench::Options o = dxbench::take_options(&argc, argv);
    dxbench::register_all(o);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
