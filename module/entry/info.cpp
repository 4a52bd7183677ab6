// The answers of VwGetInfo, by question id.
#include <cstring>

#include "dxfilter/dxfilter.h"
#include "entry/overlay.h"

namespace {

// Id 6: the file types in the table (entries 0 and 1).
constexpr uint16_t kFileTypeCount = 2;

// Ids 8 and 9: the build date and time that hosts have always been given.
constexpr char kBuildDate[] = "Oct 12 1995";
constexpr char kBuildTime[] = "16:51:02";
static_assert(sizeof kBuildDate == VW_INFO_BUILD_DATE_SIZE);
static_assert(sizeof kBuildTime == VW_INFO_BUILD_TIME_SIZE);

// Id 12: a fixed constant agreed with viewer hosts ("DX" and version 1).
constexpr uint32_t kInfo12 = VW_INFO_12_VALUE;

void put16(void *answer, uint16_t v) { std::memcpy(answer, &v, sizeof v); }

}  // namespace

// The answers are the same for every instance, so the instance is ignored
// (a host may ask before it has allocated one).
extern "C" int32_t VwGetInfo(void *answer, uint16_t id, DxProc * /*ignored*/) {
    if (answer == nullptr) return 0;
    switch (id) {
        case VW_INFO_SAVE_SIZE: put16(answer, DX_SAVE_SIZE); return 1;
        // Ids 2 and 4: fixed values that hosts have always been given; their
        // meaning is the host's, the filter uses neither.
        case VW_INFO_2: put16(answer, VW_INFO_2_VALUE); return 1;
        case VW_INFO_INIT_SIZE: put16(answer, DX_INIT_SIZE); return 1;
        case VW_INFO_4: put16(answer, VW_INFO_4_VALUE); return 1;
        case VW_INFO_OVERLAY_SIZE: put16(answer, VW_DX_OVERLAY_ID_SIZE); return 1;
        case VW_INFO_TYPE_COUNT: put16(answer, kFileTypeCount); return 1;
        case VW_INFO_TYPE_IDS: {
            const uint16_t ids[2] = {dx::overlay_id(0), dx::overlay_id(1)};
            std::memcpy(answer, ids, sizeof ids);
            return 1;
        }
        case VW_INFO_BUILD_DATE: std::memcpy(answer, kBuildDate, sizeof kBuildDate); return 1;
        case VW_INFO_BUILD_TIME: std::memcpy(answer, kBuildTime, sizeof kBuildTime); return 1;
        // Ids 10 and 11: always 0; this filter has nothing to report there.
        case VW_INFO_10: put16(answer, 0); return 1;
        case VW_INFO_11: put16(answer, 0); return 1;
        case VW_INFO_12: std::memcpy(answer, &kInfo12, sizeof kInfo12); return 1;
        default:
            // Unknown question: nothing is written.
            return 0;
    }
}
