// The exported forms of the record reader.
#include "decoder/record_reader.h"

extern "C" {

int32_t dxgetc(VwCharStream *s, DxProc *p) { return dx::next_byte(s, p); }

int32_t dxgetc_31(VwCharStream *s, DxProc * /*p*/) { return dx::next_byte_31(s); }

}  // extern "C"
