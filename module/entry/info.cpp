// The answers of VwGetInfo, by question id.
#include <cstring>

#include "dxfilter/dxfilter.h"
#include "entry/overlay.h"

namespace {

// Id 12: a fixed constant agreed with viewer hosts ("DX" and version 1).
constexpr uint32_t kInfoId12 = 0x44580001u;

// Ids 2 and 4: fixed values that hosts have always been given; their
// meaning is the host's, the filter uses neither.
constexpr uint16_t kInfoId2 = 464;
constexpr uint16_t kInfoId4 = 400;

// Id 6: the file types in the table (entries 0 and 1).
constexpr uint16_t kFileTypeCount = 2;

// Ids 8 and 9: the build date and time that hosts have always been given.
constexpr char kBuildDate[] = "Oct 12 1995";
constexpr char kBuildTime[] = "16:51:02";

void put16(void *answer, uint16_t v) { std::memcpy(answer, &v, sizeof v); }

}  // namespace

// The answers are the same for every instance, so the instance is ignored
// (a host may ask before it has allocated one).
extern "C" int32_t VwGetInfo(void *answer, uint16_t id, DxProc * /*ignored*/) {
    if (answer == nullptr) return 0;
    switch (id) {
        case 1: put16(answer, DX_SAVE_SIZE); return 1;
        case 2: put16(answer, kInfoId2); return 1;
        case 3: put16(answer, DX_INIT_SIZE); return 1;
        case 4: put16(answer, kInfoId4); return 1;
        case 5: put16(answer, VW_DX_OVERLAY_ID_SIZE); return 1;
        case 6: put16(answer, kFileTypeCount); return 1;
        case 7: {
            const uint16_t ids[2] = {dx::overlay_id(0), dx::overlay_id(1)};
            std::memcpy(answer, ids, sizeof ids);
            return 1;
        }
        case 8: std::memcpy(answer, kBuildDate, sizeof kBuildDate); return 1;
        case 9: std::memcpy(answer, kBuildTime, sizeof kBuildTime); return 1;
        // Ids 10 and 11: always 0; this filter has nothing to report there.
        case 10: put16(answer, 0); return 1;
        case 11: put16(answer, 0); return 1;
        case 12: std::memcpy(answer, &kInfoId12, sizeof kInfoId12); return 1;
        default:
            // Unknown question: nothing is written.
            return 0;
    }
}
