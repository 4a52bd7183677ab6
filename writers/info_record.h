// What a file is and holds, as a catalogue takes it: one JSON object with
// the same keys for every file (null where a value is unknown or does not
// apply, never left out), the record of `dxconv --info`, the Python
// package's info() and the bulk job.  Its keys, schema "dxfilter-info/1":
//
//   schema       "dxfilter-info/1"
//   path         the name as given (U+FFFD for bytes that are not UTF-8)
//   pathBytes    the name's exact bytes in base64 when it is not UTF-8, else null
//   size         bytes; null when the file cannot be looked at
//   modified     last modification, ISO 8601 in UTC ("2027-01-03T07:00:00Z")
//   sha256       of the file's bytes, hex; null when not built or not read
//   mimeType     "application/x-dec-dx" for a DX document, else null
//   dx           whether it is a DX document
//   damaged      whether the document holds damage (see warnings); null when not DX
//   reason       why it is not a DX document, else null
//   generation   "3.0" or "3.1"; formatName: the module's name of it
//   pages        pages as the PDF writer sets them on US Letter (the count
//                of writers/page_counter.h, without drawing)
//   stats        the figures of one decoding pass (host/doc_stats.h), with
//                the names of the attribute, alignment and tab-type codes
//                beside them, and the damage warnings
//   error        why the file could not be read or decoded, else null
#pragma once

#include "host/doc_stats.h"
#include "host/module.h"

#include <optional>
#include <string>

namespace dxconv {

inline constexpr const char *kInfoSchema = "dxfilter-info/1";
inline constexpr const char *kDxMimeType = "application/x-dec-dx";

struct InfoRecord {
    std::string path;
    std::optional<uint64_t> size;
    std::string modified, sha256;  // "" for null
    bool dx = false;
    std::optional<bool> damaged;
    std::string reason, generation, formatName;
    std::optional<uint64_t> pages;
    std::optional<dxhost::DocStats> stats;
    std::string error;  // the OS's or the module's failure, "" for none
    // A DX document that decoded.
    bool ok() const { return dx && stats.has_value(); }
};

// What the file at `path` is and holds.
InfoRecord info_of(const dxhost::Module &module, const std::string &path);

// The record as one JSON object (no line end).
std::string info_json(const InfoRecord &r);

// The record as a row of comma-separated values (RFC 4180, no line end),
// under the header info_csv_header() gives: the keys above with the
// figures of stats as columns of their own, sets as their names (or
// codes) joined by ';', warnings joined by "; ".
std::string info_csv_header();
std::string info_csv_row(const InfoRecord &r);

// The record of the file at `path` as JSON.  *ok is false when it is not a
// DX document or could not be read or decoded; *error is set (and the
// record's error key) when the OS or the module failed on it.
std::string info_record(const dxhost::Module &module, const std::string &path, bool *ok,
                        std::string *error);

}  // namespace dxconv
