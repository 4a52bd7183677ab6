// A big package member (a document's body) deflated as it is written, on
// several threads: the markup is cut into pieces of kPieceBytes, each
// deflated with the last 32 KiB of the one before as its dictionary (so the
// package is hardly bigger than one deflated in one go) and ended at a byte
// boundary, and the pieces are joined in order into one deflate stream in
// an unnamed temporary file.  The zip library then stores that stream as
// it is.  At most a few pieces per thread are in memory at a time.
#pragma once

#include "writers/zip_package.h"

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <string_view>

namespace dxconv {

class DeflatePool;

class DeflatedPart {
  public:
    static constexpr size_t kPieceBytes = 256 * 1024;

    DeflatedPart();
    ~DeflatedPart();
    DeflatedPart(DeflatedPart &&) noexcept;
    DeflatedPart(const DeflatedPart &) = delete;
    DeflatedPart &operator=(const DeflatedPart &) = delete;
    DeflatedPart &operator=(DeflatedPart &&) = delete;

    void write(std::string_view bytes);
    // Appends what `other` holds after what this part holds.
    void append(DeflatedPart &other);

    // False once the temporary file could not be made or written, or
    // deflating failed; error() then says why.
    bool ok();
    const std::string &error();

    // Ends the stream and hands over the file, rewound, with the figures
    // the zip entry needs; null (and error() set) when the part failed.
    struct Finished {
        std::FILE *file = nullptr;  // the deflate stream
        uint64_t size = 0;          // bytes before deflating
        uint64_t deflatedSize = 0;  // bytes of the stream
        uint32_t crc = 0;           // CRC-32 of the bytes before deflating
    };
    Finished finish();

  private:
    struct Piece {
        std::string deflated;
        uint32_t crc = 0;
        uint64_t size = 0;
        std::string error;
    };
    static Piece deflate(const std::string &bytes, const std::string &dictionary);
    // Hands the pending markup on; `last` when nothing more may follow soon.
    void submit(bool last);
    void collect(size_t keep);
    void take(const Piece &p);
    void drain() { collect(0); }

    std::shared_ptr<DeflatePool> pool_;
    SpoolFile out_;
    std::string pending_;     // markup not yet handed to a thread
    std::string dictionary_;  // the last 32 KiB handed on
    std::deque<std::future<Piece>> inFlight_;
    uint64_t size_ = 0, deflatedSize_ = 0;
    uint32_t crc_ = 0;
    std::string error_;
};

}  // namespace dxconv
