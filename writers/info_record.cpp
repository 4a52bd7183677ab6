/*
 * Gathers facts about one input file into a record and renders the record as JSON or as a CSV row.
 * info_of() works in stages, from file status and hash through the first bytes to a full decode,
 * and returns at the first stage that can't go on, with the later fields left unset. Both
 * renderers keep unset apart from zero or false: JSON writes null and CSV an empty cell. The CSV
 * header and row are built separately and must list their columns in the same order.
 */
#include "writers/info_record.h"

#include "host/document.h"
#include "host/identify.h"
#include "host/json.h"
#include "host/meaning.h"
#include "host/report.h"
#include "host/tree_walk.h"
#include "host/tee_writer.h"
#include "host/utc_time.h"
#include "host/utf8.h"
#include "writers/page_counter.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

namespace dxconv {

namespace {

// An empty string stands for an unset field here, so the key is still written and readers find the
// same keys in each record.
void string_or_null(dxhost::Json &j, const char *key, const std::string &v) {
    j.key(key);
    if (v.empty())
        j.null();
    else
        j.str(v);
}

template <typename T>
void optional_number(dxhost::Json &j, const char *key, const std::optional<T> &v) {
    j.key(key);
    if (v)
        j.integer(static_cast<int64_t>(*v));
    else
        j.null();
}

}  // namespace

InfoRecord info_of(const dxhost::Module &module, const std::string &path) {
    InfoRecord r;
    r.path = path;
    struct stat st {};
    const bool known = ::stat(path.c_str(), &st) == 0;
    // A failed stat() doesn't end the work: size and time stay unset, and the open below supplies
    // the error text.
    if (known) {
        r.size = static_cast<uint64_t>(st.st_size);
        r.modified = dxhost::utc_time(st.st_mtim);
    }
    // Receives the hashing error but is not copied to the record, so a file that can't be hashed
    // is still identified and decoded.
    std::string hashError;
    if (known && S_ISREG(st.st_mode) && dxhost::sha256_built())
        dxhost::sha256_file(path, &r.sha256, &hashError);

    // A FIFO or a device is judged by its first bytes, as --identify judges
    // it (it is not hashed), and taken in whole only when they are a DX
    // document's.
    std::string why;
    dxhost::FdFile::Ptr file = dxhost::FdFile::open(path, &why, dxhost::first_look_is_dx);
    if (!file) {
        const std::string kNotDx = "not a DX document (";
        // A refusal for content gives a reason but no error, while other failures to open set
        // both. The 19-character prefix and the closing bracket are cut off: "not a DX document
        // (too short)" has 29 characters, so 29 - 19 - 1 = 9 remain, "too short".
        if (why.compare(0, kNotDx.size(), kNotDx) == 0) {
            r.reason = why.substr(kNotDx.size(), why.size() - kNotDx.size() - 1);
        } else {
            r.reason = why;
            r.error = why;
        }
        return r;
    }
    uint8_t head[dxhost::kIdentifyBytes];
    // The bytes are peeked at offset 0 and the count obtained is passed along, so a file shorter
    // than the buffer is judged by what it has. This must come before the file is moved into the
    // document below.
    const dxhost::Identity id = dxhost::identify(head, file->peek(0, head));
    if (!id.dx) {
        r.reason = id.reason;
        return r;
    }
    r.dx = true;
    r.generation = id.generation;
    r.formatName = id.formatName;
    dxhost::Document doc(module);
    dxhost::StatsWriter stats;
    PageCounter pages;
    // Sends a single decode to both the statistics and the page counter, so the file needn't be
    // read twice.
    dxhost::TeeWriter both(stats, &pages);
    // The test short-circuits, so decoding is tried only after a successful open. On failure the
    // record keeps dx, generation and formatName, but stats, pages and damaged stay unset.
    if (!doc.open(std::move(file), path) || !doc.decode(both)) {
        r.error = doc.error();
        return r;
    }
    r.stats = stats.stats();
    // The PDF has a page even when nothing is set on it.
    r.pages = std::max<uint64_t>(1, pages.pages());
    // The warnings come from the document, not the statistics writer, and must be added after
    // r.stats is assigned, since that gives the optional its value. Any warning marks the document
    // as damaged.
    r.stats->warnings = doc.warnings();
    r.damaged = !r.stats->warnings.empty();
    return r;
}

std::string info_json(const InfoRecord &r) {
    dxhost::Json j;
    j.open().field("schema", kInfoSchema).path_field("path", r.path);
    // Writes the null when validation leaves the path unchanged, that is, when its text form
    // already holds the exact bytes.
    if (dxhost::valid_utf8(r.path) == r.path) j.key("pathBytes").null();
    optional_number(j, "size", r.size);
    string_or_null(j, "modified", r.modified);
    string_or_null(j, "sha256", r.sha256);
    string_or_null(j, "mimeType", r.dx ? kDxMimeType : "");
    j.field("dx", r.dx).key("damaged");
    if (r.damaged)
        j.boolean(*r.damaged);
    else
        j.null();
    string_or_null(j, "reason", r.reason);
    string_or_null(j, "generation", r.generation);
    string_or_null(j, "formatName", r.formatName);
    optional_number(j, "pages", r.pages);
    j.key("stats");
    if (r.stats)
        j.raw(dxhost::stats_json(*r.stats));
    else
        j.null();
    string_or_null(j, "error", r.error);
    j.close();
    return j.text();
}

namespace {

// The order here is a contract with info_csv_row(), which appends its cells by position; a column
// added or moved here must be added or moved there too.
constexpr const char *kCsvColumns[] = {
    "schema",   "path",       "pathBytes",  "size",       "modified",   "sha256",  "mimeType",
    "dx",       "damaged",    "reason",     "generation", "formatName", "pages",   "paragraphs",
    "words",    "characters", "pageBreaks", "rulers",     "attributes", "pitches", "alignments",
    "tabTypes", "spacings",   "warnings",   "error",
};

// An empty row means this is the first cell, so the first value must not be empty or its comma
// would be lost. Values with a comma, quote or line break are quoted and inner quotes doubled:
// a"b,c becomes "a""b,c".
void csv_cell(std::string &row, const std::string &value) {
    if (!row.empty()) row += ',';
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        row += value;
        return;
    }
    row += '"';
    for (char c : value) {
        if (c == '"') row += '"';
        row += c;
    }
    row += '"';
}

// The set yields its codes in ascending order without repeats. A code without a name, or a null
// name_of, falls back to the number, so {2, 5} gives "2;5"; the semicolon alone doesn't force CSV
// quoting.
std::string joined(const std::set<int32_t> &codes, const char *(*name_of)(int32_t)) {
    std::string out;
    for (int32_t c : codes) {
        if (!out.empty()) out += ';';
        const char *n = name_of ? name_of(c) : nullptr;
        out += n ? n : std::to_string(c);
    }
    return out;
}

template <typename T>
std::string text_of(const std::optional<T> &v) {
    return v ? std::to_string(*v) : "";
}

}  // namespace

std::string info_csv_header() {
    std::string row;
    for (const char *c : kCsvColumns) csv_cell(row, c);
    return row;
}

std::string info_csv_row(const InfoRecord &r) {
    std::string row;
    const bool bytes = dxhost::valid_utf8(r.path) != r.path;
    csv_cell(row, kInfoSchema);
    csv_cell(row, dxhost::valid_utf8(r.path));
    csv_cell(row, bytes ? dxhost::base64(r.path) : "");
    csv_cell(row, text_of(r.size));
    csv_cell(row, r.modified);
    csv_cell(row, r.sha256);
    csv_cell(row, r.dx ? kDxMimeType : "");
    csv_cell(row, r.dx ? "true" : "false");
    csv_cell(row, r.damaged ? (*r.damaged ? "true" : "false") : "");
    csv_cell(row, r.reason);
    csv_cell(row, r.generation);
    csv_cell(row, r.formatName);
    csv_cell(row, text_of(r.pages));
    const dxhost::DocStats *s = r.stats ? &*r.stats : nullptr;
    // The zeros merely fill the list when there are no statistics; the cells are then written
    // empty, so a real count of 0 remains distinguishable.
    for (uint64_t v : {s ? s->paragraphs : 0, s ? s->words : 0, s ? s->characters : 0,
                       s ? s->pageBreaks : 0, s ? s->rulers : 0})
        csv_cell(row, s ? std::to_string(v) : "");
    csv_cell(row, s ? joined(s->attributes, dxhost::attr_name) : "");
    csv_cell(row, s ? joined(s->pitches, nullptr) : "");
    csv_cell(row, s ? joined(s->alignments, dxhost::align_name) : "");
    csv_cell(row, s ? joined(s->tabTypes, dxhost::tab_type_name) : "");
    csv_cell(row, s ? joined(s->spacings, nullptr) : "");
    std::string warnings;
    if (s)
        for (const std::string &w : s->warnings) warnings += (warnings.empty() ? "" : "; ") + w;
    csv_cell(row, warnings);
    csv_cell(row, r.error);
    return row;
}

// Writes through both pointers unconditionally, so neither may be null. The JSON is returned even
// when the record holds an error.
std::string info_record(const dxhost::Module &module, const std::string &path, bool *ok,
                        std::string *error) {
    const InfoRecord r = info_of(module, path);
    *ok = r.ok();
    *error = r.error;
    return info_json(r);
}

}  // namespace dxconv
