#include "host/damage.h"

#include "host/host_file.h"

#include <algorithm>

namespace dxhost {

namespace {

constexpr int kSpace = 0x20;
constexpr int kLeadControl = 0x7C;  // "|"
constexpr int kLeadMode = 0x7B;     // "{"

// The raw bytes of a file from `at` to `end`, through peeks in blocks.
class PeekBytes {
  public:
    PeekBytes(FdFile &file, uint64_t at, uint64_t end) : file_(file), at_(at), end_(end) {}
    int next() {
        if (pos_ == len_) {
            if (at_ >= end_) return -1;
            len_ = file_.peek(at_, std::span(block_).first(static_cast<size_t>(
                                       std::min<uint64_t>(sizeof block_, end_ - at_))));
            pos_ = 0;
            if (len_ == 0) {
                end_ = at_;  // the file ends here
                return -1;
            }
        }
        ++at_;
        return block_[pos_++];
    }
    uint64_t offset() const { return at_; }

  private:
    FdFile &file_;
    uint64_t at_, end_;
    size_t pos_ = 0, len_ = 0;
    uint8_t block_[16 * 1024];
};

// Generation 3.0: the record lengths from the body's start to `limit`, as
// the record reader takes them (a length out of range gives one content
// byte, and the next length follows it).  A record cut short by the end of
// the file matters only when the reader reaches the end of the file, not
// when the end marker stopped it first.
void check_records(FdFile &file, uint64_t size, uint64_t limit, bool atMarker,
                   std::vector<std::string> *out) {
    uint64_t at = kHeaderBytes;
    bool broken = false;
    while (at < limit) {
        uint8_t len[2];
        if (at + 2 > size || file.peek(at, len) != 2) {
            if (!atMarker)
                out->push_back("cut short inside a record length at byte " + std::to_string(at));
            return;
        }
        const uint32_t n = len[0] | static_cast<uint32_t>(len[1]) << 8;
        const bool fits = n >= 1 && n <= kMaxRecord;
        if (!fits && !broken) {
            broken = true;
            out->push_back("broken record framing: a record length of " + std::to_string(n) +
                           " at byte " + std::to_string(at));
        }
        const uint64_t next = at + 2 + (fits ? n : 1);
        if (next > size) {
            if (!atMarker)
                out->push_back("cut short inside a record at byte " + std::to_string(at) + " (" +
                               std::to_string(next - size) + " bytes missing)");
            return;
        }
        at = next;
    }
}

}  // namespace

void AfterMarkerScan::add(int c) {
    const uint64_t index = seen_++;
    if (afterLead_) {
        afterLead_ = false;  // the byte a lead byte takes: part of the control
        found_.controls = true;
    } else if (c == kLeadControl || c == kLeadMode) {
        afterLead_ = true;
        found_.controls = true;
    } else if (c > kSpace && c != kEndMarkerByte) {
        found_.text = true;
    } else {
        return;  // filler or a byte the reader drops: nothing to miss
    }
    if (firstAt_ == 0) firstAt_ = index + 1;
    found_.bytes = index + 2 - firstAt_;
}

std::string after_marker_warning(const AfterMarker &a) {
    if (a.bytes == 0) return "";
    const char *kind = a.text && a.controls ? "text and controls" : a.text ? "text" : "controls";
    return std::to_string(a.bytes) + (a.bytes == 1 ? " byte of " : " bytes of ") + kind +
           " after the end marker";
}

std::vector<std::string> document_damage(FdFile &file, uint64_t openedSize, bool gen30,
                                         uint64_t end, int16_t recCount) {
    std::vector<std::string> out;
    if (openedSize < kHeaderBytes) {
        out.push_back("cut short inside the header");
        return out;
    }
    // The module stopped at the end marker when bytes follow where it
    // stopped; at the end of the data when none do, which before the size
    // the file had when it was opened means the file shrank meanwhile.
    uint8_t probe;
    const bool atMarker = end < openedSize && file.peek(end, {&probe, 1}) == 1;
    const uint64_t now = file.current_size();
    if (!atMarker && now < openedSize) {
        out.push_back("the file shrank while it was read: it had " + std::to_string(openedSize) +
                      " bytes, now " + std::to_string(now));
        return out;
    }
    if (gen30) {
        check_records(file, openedSize, atMarker ? end : openedSize, atMarker, &out);
    } else if (!atMarker && openedSize > kHeaderBytes) {
        uint8_t last = 0;
        if (file.peek(openedSize - 1, {&last, 1}) == 1 && last == kCarriageReturn)
            out.push_back("cut short inside a line end");
    }
    if (atMarker) {
        PeekBytes rest(file, end, openedSize);
        BodyReader<PeekBytes> reader(rest, gen30, recCount);
        const std::string w = after_marker_warning(scan_after_marker(reader));
        if (!w.empty()) out.push_back(w);
    }
    return out;
}

}  // namespace dxhost
