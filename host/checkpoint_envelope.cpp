/*
 * Wraps a document's decoding state in a fixed-size header that ties it to that document, and
 * checks the header before the state is used again. The print taken by print_of goes into the
 * envelope when sealing and is compared with the open document's print when resuming. Both
 * directions use the same little-endian helpers and offsets, so a change to one side needs the
 * same change to the other.
 */
#include "host/checkpoint_envelope.h"

#include <algorithm>
#include <cstring>

namespace dxhost {

namespace {

constexpr char kMagic[4] = {'D', 'X', 'C', 'K'};
// The standard 64-bit FNV-1a start value and prime; with other values, envelopes already handed
// out would no longer match their documents.
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// Writing byte by byte keeps the layout independent of the machine's byte order and alignment: 452
// (0x01C4) in two bytes becomes C4 01.
void put_le(uint8_t *at, uint64_t v, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t get_le(const uint8_t *at, size_t bytes) {
    uint64_t v = 0;
    // The cast comes before the shift because a byte promoted to int could not be shifted by up to
    // 56 bits.
    for (size_t i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(at[i]) << (8 * i);
    return v;
}

// Takes the running hash, so that a second block can continue from the first; the product wraps
// modulo 2 to the 64th.
uint64_t fnv(uint64_t h, const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
    return h;
}

}  // namespace

DocumentPrint print_of(Document &doc) {
    DocumentPrint p;
    p.size = doc.info().size;
    uint8_t block[kPrintBytes];
    const size_t head = doc.peek(
        0, std::span(block).first(static_cast<size_t>(std::min<uint64_t>(p.size, kPrintBytes))));
    p.hash = fnv(kFnvOffset, block, head);
    // The two blocks overlap in a document shorter than 8,192 bytes: with 5,000 bytes the tail
    // starts at 904. Up to 4,096 bytes the whole document is hashed twice.
    const uint64_t tailAt = p.size > kPrintBytes ? p.size - kPrintBytes : 0;
    const size_t tail =
        doc.peek(tailAt, std::span(block).first(static_cast<size_t>(p.size - tailAt)));
    p.hash = fnv(p.hash, block, tail);
    return p;
}

bool sealed_checkpoint(Document &doc, const DocumentPrint &p,
                       std::span<uint8_t, kEnvelopeSize> env) {
    // The state goes straight to its place behind the header; if that fails, no header is written.
    if (!doc.checkpoint(env.subspan<kEnvelopeHeader>())) return false;
    uint8_t *const out = env.data();
    std::memcpy(out, kMagic, sizeof kMagic);
    put_le(out + 4, kEnvelopeVersion, 2);
    put_le(out + 6, Document::kCheckpointSize, 2);
    put_le(out + 8, p.size, 8);
    put_le(out + 16, p.hash, 8);
    return true;
}

Resumed resume_sealed(Document &doc, const DocumentPrint &here, std::span<const uint8_t> env,
                      std::string *why) {
    const uint8_t *const in = env.data();
    const size_t n = env.size();
    // The length test must come first, as the magic and every field read below lie within these 24
    // bytes.
    if (n < kEnvelopeHeader || std::memcmp(in, kMagic, sizeof kMagic) != 0) {
        *why = "not a checkpoint: " + std::to_string(kEnvelopeSize) +
               " bytes that begin \"DXCK\" were expected";
        return Resumed::Refused;
    }
    const uint64_t version = get_le(in + 4, 2);
    if (version != kEnvelopeVersion) {
        *why = "a checkpoint of envelope version " + std::to_string(version) + " (this one reads " +
               std::to_string(kEnvelopeVersion) + ")";
        return Resumed::Refused;
    }
    const uint64_t stateSize = get_le(in + 6, 2);
    if (stateSize != Document::kCheckpointSize) {
        *why = "a checkpoint of a module whose state is " + std::to_string(stateSize) +
               " bytes (this one's is " + std::to_string(Document::kCheckpointSize) + ")";
        return Resumed::Refused;
    }
    // Tested after version and state size, so that a differing format is reported as such and not
    // as a cut. The exact length also makes the fixed-size subspan below valid.
    if (n != kEnvelopeSize) {
        *why = "a checkpoint cut or extended: " + std::to_string(n) + " bytes, not " +
               std::to_string(kEnvelopeSize);
        return Resumed::Refused;
    }
    const DocumentPrint want{get_le(in + 8, 8), get_le(in + 16, 8)};
    if (!(want == here)) {
        *why = want.size != here.size
                   ? "a checkpoint of another document (of " + std::to_string(want.size) +
                         " bytes; this one has " + std::to_string(here.size) + ")"
                   : std::string(
                         "a checkpoint of another document (of the same size, other "
                         "content at its start or end)");
        return Resumed::Refused;
    }
    // The first call here that acts on the document, so every refusal above leaves its position
    // alone.
    if (!doc.resume(env.subspan<kEnvelopeHeader, Document::kCheckpointSize>())) {
        *why = "cannot move to the checkpoint's place in this document";
        return Resumed::Unmoved;
    }
    return Resumed::Done;
}

}  // namespace dxhost
