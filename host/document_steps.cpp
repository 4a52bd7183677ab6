// A document read one paragraph at a time, with checkpoints between the
// paragraphs: the way a viewer pages through a document without decoding
// it all again.
#include "host/document.h"

#include <cstddef>
#include <cstring>

namespace dxhost {

bool Document::start(Writer &w) {
    if (!stream_ || !proc_) {
        if (error_.empty()) error_ = "document is not open";
        return false;
    }
    writer_ = &w;
    ended_ = false;
    textLen_ = 0;
    calls_ = 0;
    charged_ = 0;
    tooCostly_ = false;
    warnings_.clear();
    w.begin(info_);
    metered(module_.entries().streamSection);
    flush_text();
    return true;
}

Document::Step Document::step() {
    if (!writer_) {
        error_ = "document is not started";
        return Step::Failed;
    }
    if (ended_) return Step::End;
    if (tooCostly_) return Step::Failed;
    uint32_t before = position();
    metered(module_.entries().streamRead);
    flush_text();
    // The same bound on the module's work as a whole decode has.
    if (over_budget()) return Step::Failed;
    if (file_->os_error()) {
        error_ = std::string("read error: ") + std::strerror(file_->os_error());
        return Step::Failed;
    }
    if (ended_) {
        check_framing();  // the whole document is read: its damage is known
        return Step::End;
    }
    // Every paragraph end the module stops at lies behind the one before;
    // a call that ends where it began would repeat for ever.
    if (position() == before) {
        error_ = "the module stopped making progress at byte " + std::to_string(before);
        return Step::Failed;
    }
    return Step::Paragraph;
}

void Document::finish() {
    if (writer_) writer_->end();
    writer_ = nullptr;
}

uint32_t Document::position() {
    if (!stream_ || !proc_) return 0;
    return stream_position();
}

bool Document::checkpoint(std::span<uint8_t, kCheckpointSize> out) {
    if (!stream_ || !proc_) return false;
    const Entries &e = module_.entries();
    e.streamTell(stream_, proc_);  // the position goes into the saved state
    e.getData(out.data(), proc_);
    return true;
}

int32_t Document::alignment_in(std::span<const uint8_t, kCheckpointSize> state) {
    return state[offsetof(DxSave, curAlign)];
}

bool Document::resume(std::span<const uint8_t, kCheckpointSize> in) {
    if (!stream_ || !proc_) return false;
    const Entries &e = module_.entries();
    e.setData(in.data(), proc_);
    textLen_ = 0;
    ended_ = false;
    return e.streamSeek(stream_, proc_) == 0;
}

}  // namespace dxhost
