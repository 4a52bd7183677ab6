// Checkpoints and positioning.
//
// A checkpoint is the instance's DxSave copied out as plain bytes, with the
// stream position in its first field.  Each read call begins by sending the
// ruler and the attributes in force again, so a resumed instance needs
// nothing beyond these bytes, its generation and the stream position.
#include <cstddef>
#include <cstring>

#include "decoder/dx_proc.h"
#include "stream/char_stream.h"

extern "C" {

int32_t VwStreamTell(VwCharStream *s, DxProc *p) {
    if (s != nullptr && p != nullptr) p->save.savedPos = dx::stream_position(s);
    return 0;
}

int32_t VwStreamSeek(VwCharStream *s, DxProc *p) {
    if (s == nullptr || p == nullptr) return -1;
    return dx::stream_seek(s, static_cast<int32_t>(p->save.savedPos), dx::kFromStart);
}

void VwGetData(void *buf, DxProc *p) {
    if (buf == nullptr || p == nullptr) return;
    std::memcpy(buf, &p->save, sizeof(DxSave));
    // From inside SoChar during a run of text: the record count after the
    // character being handed out, as with no run.
    const dx::BufferRun *r = p->run;
    if (r != nullptr && r->at != nullptr && r->framed) {
        const auto recCount =
            static_cast<int16_t>(r->recordEnd - reinterpret_cast<uintptr_t>(*r->at + 1));
        std::memcpy(static_cast<char *>(buf) + offsetof(DxSave, recCount), &recCount,
                    sizeof recCount);
    }
}

// Copied without any check: nothing in DxSave is ever used as an index or a
// pointer by the decoder.
void VwSetData(const void *buf, DxProc *p) {
    if (buf != nullptr && p != nullptr) std::memcpy(&p->save, buf, sizeof(DxSave));
}

}  // extern "C"
