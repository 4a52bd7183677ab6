// Small DX documents built from the framing rules, for tests.
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

namespace dxtest {

// Generation 3.0: the 118-byte header (first byte 't'), then records of a
// 2-byte little-endian length and that many content bytes.
inline std::string dx30(const std::string &body, size_t recordSize = 64) {
    std::string doc(118, '\0');
    doc[0] = 0x74;
    for (size_t at = 0; at < body.size(); at += recordSize) {
        std::string rec = body.substr(at, recordSize);
        doc += static_cast<char>(rec.size() & 0xFF);
        doc += static_cast<char>(rec.size() >> 8);
        doc += rec;
    }
    return doc;
}

// Generation 3.1: any other first byte, then the raw body.
inline std::string dx31(const std::string &body) {
    std::string doc(118, '\0');
    doc[0] = 'X';
    return doc + body;
}

// A scratch directory, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/dxconv-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name, const std::string &bytes) const {
        std::string p = path_ + "/" + name;
        FILE *f = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return p;
    }

  private:
    std::string path_;
};

}  // namespace dxtest
