// Writes one generated document, as the benchmarks make them, to a file.
//
//   dxbench_gen --kind plain|typical|control --gen 30|31 --size BYTES
//               [--seed N] -o DOC [--text TXT]
//
// --text also writes the characters that a plain document holds, in code
// page 437 with a line feed for every paragraph end: the same text for a
// plain character-set conversion to be timed against.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "doc_gen.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: dxbench_gen --kind plain|typical|control --gen 30|31 --size BYTES "
                 "[--seed N] -o DOC [--text TXT]\n");
    return 2;
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The text of a plain document: its content with "|J" as a line feed.  Only
// plain documents hold nothing else.
std::vector<uint8_t> plain_text(const std::vector<uint8_t> &doc, int gen) {
    std::vector<uint8_t> out;
    out.reserve(doc.size());
    std::size_t i = dxbench::kHeaderSize;
    std::size_t left = 0;  // generation 3.0: content bytes left in the record
    auto next = [&]() -> int {
        if (gen == 30) {
            while (left == 0) {
                if (i + 2 > doc.size()) return -1;
                left = doc[i] | (doc[i + 1] << 8);
                i += 2;
            }
            --left;
        } else if (i < doc.size() && doc[i] == 0x0D) {
            i += 2;
        }
        return i < doc.size() ? doc[i++] : -1;
    };
    for (int c; (c = next()) != -1;) {
        if (c == '|') {
            if (next() == 'J') out.push_back('\n');
        } else {
            out.push_back(static_cast<uint8_t>(c));
        }
    }
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    dxbench::DocShape shape;
    std::string outPath, textPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        const char *v = argv[++i];
        if (a == "--kind") {
            if (!dxbench::parse_kind(v, &shape.kind)) return usage();
        } else if (a == "--gen") {
            shape.gen = std::atoi(v);
            if (shape.gen != 30 && shape.gen != 31) return usage();
        } else if (a == "--size") {
            shape.size = std::strtoull(v, nullptr, 10);
        } else if (a == "--seed") {
            shape.seed = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
        } else if (a == "-o") {
            outPath = v;
        } else if (a == "--text") {
            textPath = v;
        } else {
            return usage();
        }
    }
    if (outPath.empty() || shape.size < dxbench::kHeaderSize) return usage();
    if (!textPath.empty() && shape.kind != dxbench::Kind::Plain) {
        std::fprintf(stderr, "dxbench_gen: --text needs --kind plain\n");
        return 2;
    }
    const std::vector<uint8_t> doc = dxbench::make_document(shape);
    if (!write_file(outPath, doc)) {
        std::perror(outPath.c_str());
        return 1;
    }
    if (!textPath.empty() && !write_file(textPath, plain_text(doc, shape.gen))) {
        std::perror(textPath.c_str());
        return 1;
    }
    return 0;
}
