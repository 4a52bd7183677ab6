// The exported forms of the record reader.
#include "decoder/record_reader.h"

extern "C" {

// A null stream or instance has no content: the end of data.
int32_t dxgetc(VwCharStream *s, DxProc *p) {
    return s != nullptr && s != VW_BAD_STREAM && p != nullptr ? dx::next_byte(s, p) : -1;
}

int32_t dxgetc_31(VwCharStream *s, DxProc * /*p*/) {
    return s != nullptr && s != VW_BAD_STREAM ? dx::next_byte_31(s) : -1;
}

}  // extern "C"
