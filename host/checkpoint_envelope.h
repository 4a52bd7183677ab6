// A checkpoint that says what it belongs to.  The module's state (the 452
// bytes of Document::checkpoint) fits any document and any state layout of
// the same size without complaint: resumed in another document, or by a
// module whose layout differs, it decodes wrong without a sign.  Hosts that
// hand checkpoints out wrap the state in an envelope:
//
//   offset  size  field
//        0     4  "DXCK"
//        4     2  envelope version (1), little-endian
//        6     2  the state's size (452), little-endian
//        8     8  the document's size in bytes, little-endian
//       16     8  the document's print: FNV-1a (64 bits) of its first and
//                 then its last kPrintBytes bytes, little-endian
//       24   452  the state, as the module wrote it
//
// and resuming checks it: another version, another state size, or another
// document (size or print) is refused with the reason.  The print tells
// documents apart; it is no defence against a forged envelope.  The raw
// state stays available to hosts that keep their own record.
#pragma once

#include "host/document.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace dxhost {

inline constexpr uint16_t kEnvelopeVersion = 1;
inline constexpr size_t kEnvelopeHeader = 24;
inline constexpr size_t kEnvelopeSize = kEnvelopeHeader + Document::kCheckpointSize;
inline constexpr size_t kPrintBytes = 4096;

// What a checkpoint's document is known by.
struct DocumentPrint {
    uint64_t size = 0;
    uint64_t hash = 0;
    bool operator==(const DocumentPrint &) const = default;
};

// The print of the document open in `doc` (its first and last bytes read
// without moving the module's stream).
DocumentPrint print_of(Document &doc);

// Between steps: the envelope of doc's state, kEnvelopeSize bytes to `out`.
// `print` is print_of(doc), taken once by a host that seals many.
bool sealed_checkpoint(Document &doc, const DocumentPrint &print,
                       std::span<uint8_t, kEnvelopeSize> out);

// Checks an envelope against the document open in `doc` (whose print is
// `print`) and resumes from its state.  Refused, with *why set and the
// document untouched, when the bytes are no envelope, of another version or
// state size, or of another document; Unmoved, with *why set, when the
// module cannot move to the state's place (Document::resume: decoding must
// not go on from it).
enum class Resumed { Done, Refused, Unmoved };
Resumed resume_sealed(Document &doc, const DocumentPrint &print, std::span<const uint8_t> in,
                      std::string *why);

}  // namespace dxhost
