// Converting one input into one output file, the same in every host that
// writes files (dxconv, the Python bulk job): the skip rules first (a
// skipped input is not read), then the folders of the output, the
// document, its writer streaming into a temporary file beside the output
// (host/output_file.h) that is renamed into place only when every layer
// said it was written, and the report entry with the input's and the
// output's SHA-256.  Nothing of the output is held in memory beyond the
// writer's own buffers.
#pragma once

#include "host/archive_plan.h"
#include "host/archive_rules.h"
#include "host/document.h"
#include "host/module.h"
#include "host/output_file.h"
#include "host/report.h"
#include "writers/formats.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace dxconv {

struct ConvertSettings {
    Format format = Format::Text;
    bool layout = false;
    Paper paper = Paper::Letter;
    bool force = false;   // convert what fails identification too
    bool strict = false;  // a damage warning fails the file (its output is not kept)
    dxhost::DecodeLimits limits;
    dxhost::SkipRule skip;
    bool makeFolders = false;  // create the output's missing folders
    mode_t mode = 0644;        // the permissions of a new output
    // What an earlier run's report recorded, by output: the hashes a
    // skipped output keeps.  Null for none.
    const std::map<std::string, dxhost::RecordedHashes> *recorded = nullptr;
    std::atomic<uint64_t> *progress = nullptr;  // document bytes passed, when set
    bool hashes = true;  // the input's and the output's SHA-256 (for a report)
};

// Converts `input` ("-" for standard input) into the file `target`.  The
// entry's run and time are left to the caller; its status says what came of
// it: converted (outputSha256 of what was written), skipped (reason why,
// with the recorded hashes, else the existing output's hash), not-dx, or
// failed (reason).  warnings: what the conversion found damaged.
dxhost::ReportEntry convert_to_file(const dxhost::Module &module, const std::string &input,
                                    const dxhost::OutputTarget &target,
                                    const ConvertSettings &settings);

// One output of a document converted to several formats in one pass.
struct FormatTarget {
    Format format = Format::Text;
    dxhost::OutputTarget target;
};

// Converts `input` into every target in one decoding pass: each output's
// writer is fed the same calls (a tee), each output is committed alone, so
// one that fails leaves the others.  An entry per target, in their order:
// the skip rules apply to each output on its own, and an input whose
// outputs are all skipped is not read.  `settings.format` is not used.
std::vector<dxhost::ReportEntry> convert_to_files(const dxhost::Module &module,
                                                  const std::string &input,
                                                  const std::vector<FormatTarget> &targets,
                                                  const ConvertSettings &settings);

// The report entry of an input the plan settled (host/archive_plan.h): not
// DX (its SHA-256 recorded all the same, for fixity) or failed.
dxhost::ReportEntry settled_entry(const dxhost::PlannedFile &planned);

// Whether a failure reason is the refusal of a file that is not a DX
// document (Document::open's reason).
bool is_not_dx_reason(const std::string &reason);

}  // namespace dxconv
