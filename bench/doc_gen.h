// Synthetic DX documents for the benchmarks, made in memory.
//
// Five kinds, in both generations:
//   plain      sentences and paragraph ends, nothing else;
//   typical    what a letter or a report holds: a ruler now and then,
//              attributes around a few words, a tab on every line;
//   control    a paragraph thick with every kind of control sequence;
//   rulers     typical, but every ruler has 60 to 99 tab stops;
//   far_ruler  typical, with one ruler of 99 stops at the start and no
//              other: every paragraph's ruler lies far back.
// The same seed gives the same document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dxbench {

enum class Kind { Plain, Typical, Control, Rulers, FarRuler };

const char *kind_name(Kind k);
bool parse_kind(const std::string &name, Kind *out);

struct DocShape {
    Kind kind = Kind::Plain;
    int gen = 31;                 // 30: length-prefixed records; 31: lines
    std::size_t size = 1u << 20;  // wanted document size in bytes
    uint32_t seed = 1;
    std::size_t recordSize = 256;  // generation 3.0: content bytes per record
    std::size_t lineLength = 80;   // generation 3.1: content bytes per line
};

// The whole document, header included.  Its size is `shape.size` give or
// take one line or record.
std::vector<uint8_t> make_document(const DocShape &shape);

// A document for the checkpoint benchmarks: a ruler with `stops` tab stops
// (none at all when `stops` is negative), `distance` bytes of text after
// it, then one short paragraph, then `paragraphs` empty paragraph ends.
std::vector<uint8_t> make_checkpoint_document(int gen, int stops, std::size_t distance,
                                              int paragraphs);

// The framing alone: the header of the generation and the body framed
// around `content`.
std::vector<uint8_t> frame_document(int gen, const std::vector<uint8_t> &content,
                                    std::size_t recordSize = 256, std::size_t lineLength = 80);

inline constexpr std::size_t kHeaderSize = 118;

}  // namespace dxbench
