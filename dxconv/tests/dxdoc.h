// Small DX documents for the host tests, and a scratch directory.
#pragma once

#include "support/dx_doc.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace dxtest {

// The documents of the module's tests (tests/support/dx_doc.h) with the
// zeroed header identification asks for, as the strings these tests write
// to files: generation 3.0 in records of `recordSize` content bytes;
// generation 3.1 with its body as it is (the caller writes the line ends).
inline std::string as_string(const dxt::Bytes &b) { return std::string(b.begin(), b.end()); }
inline std::string dx30(const std::string &body, size_t recordSize = 64) {
    return as_string(dxt::dx30(body, recordSize, dxt::HeaderFill::Zeros));
}
inline std::string dx31(const std::string &body) {
    return as_string(dxt::dx31(body, 0, dxt::HeaderFill::Zeros));
}
// The 118-byte header alone, with this generation mark.
inline std::string header(uint8_t mark) {
    return as_string(dxt::header(mark, dxt::HeaderFill::Zeros));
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
