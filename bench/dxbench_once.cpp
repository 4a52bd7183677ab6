// One pass of one generated document, for counting instructions rather
// than timing: the whole document decoded in one read call with the no-op
// routines of the benchmarks, then the module limit (the per-byte loop in
// a shared library of its own) over the same bytes.  Under
//   valgrind --tool=callgrind --toggle-collect=VwStreamRead
//            --toggle-collect=dxbench_lib_loop
// the inclusive counts of the two, divided by the document size, are the
// instructions per byte of the decoder and of the limit.
//
//   dxbench_once --kind plain|typical|control|rulers|far_ruler --gen 30|31
//                --size BYTES [--seed N]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "doc_gen.h"
#include "dxfilter/dxfilter.h"
#include "lib_loop.h"
#include "mem_host.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: dxbench_once --kind KIND --gen 30|31 --size BYTES [--seed N]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    dxbench::DocShape shape;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const char *v = argv[i + 1];
        if (a == "--kind") {
            if (!dxbench::parse_kind(v, &shape.kind)) return usage();
        } else if (a == "--gen") {
            shape.gen = std::atoi(v);
        } else if (a == "--size") {
            shape.size = std::strtoull(v, nullptr, 10);
        } else if (a == "--seed") {
            shape.seed = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
        } else {
            return usage();
        }
    }
    if (argc % 2 == 0 || (shape.gen != 30 && shape.gen != 31) || shape.size < dxbench::kHeaderSize)
        return usage();
    const std::vector<uint8_t> doc = dxbench::make_document(shape);

    dxbench::MemFile file;
    dxbench::mem_file_init(&file, doc.data(), doc.size());
    DxProc *p = VwAllocProc();
    VwCharStream *s = nullptr;
    VwLocalUp(dxbench::as_host_file(&file), &s, p);
    dxbench::HostCounts counts;
    dxbench::install_routines(p, &counts, false);
    VwFileInfo info;
    if (p == nullptr || s == nullptr || VwStreamOpen(s, 0, 0, &info, p) != 0) {
        std::fprintf(stderr, "dxbench_once: the document does not open\n");
        return 1;
    }
    // One read call reaches the end unless an end marker comes first.
    do {
        counts.ended = false;
        VwStreamRead(s, p);
    } while (!counts.ended || VwCharTell(s) < doc.size());

    dxbench_lib_loop(doc.data(), doc.size(), dxbench::noop_char, reinterpret_cast<VwUser>(&counts),
                     0);

    HostFile f = nullptr;
    VwLocalDown(s, &f, p);
    VwFreeProc(p);
    std::printf("%zu bytes\n", doc.size());
    return 0;
}
