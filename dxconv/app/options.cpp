/*
 * Turns the command line into an Options value, or into one message saying why it cannot.
 * parse_options lets getopt_long fill in the fields and then, unless help or the version was asked
 * for, checks them in stages: the archive options against each other, the presence of inputs, and
 * the rest in check_combination. A check stops at the first conflict it meets, sets *error and
 * returns false. chosen_format and all_chosen_formats settle which formats a run writes, and the
 * checks here rely on them.
 */
#include "app/options.h"

#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace dxconv {

// The --help text. It is kept by hand beside kLongOptions and the letters given to getopt_long, so
// a new option has to be entered here as well.
const char kUsage[] =
    "Usage: dxconv [options] FILE...\n"
    "Converts DEC DX documents to text, HTML, RTF, DOCX, ODT, PDF, Markdown,\n"
    "pandoc's document model or a call trace.\n"
    "FILE may be - for standard input (once), a pipe or a FIFO.\n"
    "\n"
    "  -t, --to FORMAT    text (default), html, rtf, docx, odt, pdf, markdown,\n"
    "                     gfm (Markdown with GitHub's tables), pandoc (pandoc's\n"
    "                     JSON) or trace; any case, and txt, htm, md, jsonl as\n"
    "                     well; without it the extension of -o FILE chooses\n"
    "                     (.txt .html .htm .rtf .docx .odt .pdf .md .json .jsonl;\n"
    "                     another extension is an error); --to A,B,C writes\n"
    "                     several formats from one pass into the folder of -o\n"
    "      --layout       text laid out in page columns instead of a line per paragraph\n"
    "      --paper SIZE   the page of docx, odt and pdf: letter (default) or a4\n"
    "  -o, --output PATH  the output file for one input (- for standard output),\n"
    "                     a directory for several (existing, or ending in /);\n"
    "                     without it one input goes to standard output\n"
    "      --identify     print each file's generation and format name, or why\n"
    "                     it is not a DX document\n"
    "      --force        convert files that are not DX documents by dxconv's rule\n"
    "                     (named, listed or found by -r)\n"
    "      --strict       a damaged document (a warning) fails\n"
    "      --max-amplification N\n"
    "                     stop a document whose decoding costs more than N times\n"
    "                     its size (default 256)\n"
    "      --module PATH  the filter module (default: $DXFILTER_MODULE, then\n"
    "                     libdxfilter.so beside dxconv or in its library directory)\n"
    "  -j, --jobs N       convert N files at a time (default: one per core)\n"
    "      --info         print what each file is and holds, one JSON object a line\n"
    "                     (the keys: man dxconv, schema dxfilter-info/1)\n"
    "      --csv          with --info: the records as comma-separated values, a\n"
    "                     header line first\n"
    "  -r, --recursive    convert every DX document below the folders given,\n"
    "                     mirroring their trees under -o DIR\n"
    "      --follow-links with -r, also enter symbolic links to folders\n"
    "      --files-from LIST  also take the inputs named in LIST, one a line\n"
    "                     ('-' for standard input); relative names keep their\n"
    "                     folders below -o DIR\n"
    "  -0, --null         the names in LIST end in NUL bytes (find -print0); with\n"
    "                     --identify, its lines end in NUL bytes\n"
    "      --skip-existing  leave an output that exists alone\n"
    "      --update       leave an output that is newer than its input alone\n"
    "      --report FILE  append a JSON line per input to FILE as it finishes,\n"
    "                     and a summary line at the end of the run\n"
    "  -q, --quiet        no progress line and no summary\n"
    "  -h, --help         this text\n"
    "  -V, --version      the version, and the module's\n"
    "\n"
    "Exit status: 0 every input converted (or skipped as asked), 1 some refused or\n"
    "failed, 2 usage error or no module.\n";

namespace {

// stat follows symbolic links, so a link to a folder counts as one. A path that is missing or
// cannot be examined gives false.
bool is_directory(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// --to FORMAT or --to A,B,C (each once).
bool parse_formats(const std::string &list, Options *o, std::string *error) {
    // Starting afresh makes a later --to replace an earlier one: "--to html --to rtf" leaves rtf
    // alone, and repeating the same --to is not an error.
    o->format.reset();
    o->moreFormats.clear();
    size_t at = 0;
    for (;;) {
        const size_t comma = list.find(',', at);
        // For "html,rtf" the first comma is at 4, giving substr(0, 4) = "html"; the next search
        // starts at 5 and finds none, so the length is npos and the rest, "rtf", is taken. An
        // empty piece is looked up like any other name.
        const std::string name = list.substr(at, comma == std::string::npos ? comma : comma - at);
        auto f = format_named(name);
        if (!f) {
            *error = "unknown format '" + name + "' (" + format_names() + ")";
            return false;
        }
        // Formats are compared, not spellings, so two names for one format count as a repeat.
        const bool seen =
            (o->format && *o->format == *f) ||
            std::find(o->moreFormats.begin(), o->moreFormats.end(), *f) != o->moreFormats.end();
        if (seen) {
            *error = "--to names " + std::string(name_of(*f)) + " twice";
            return false;
        }
        // The first name becomes the main format and the rest follow in the order given, so
        // moreFormats is filled only when format is set.
        if (!o->format)
            o->format = *f;
        else
            o->moreFormats.push_back(*f);
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

// Several formats from one pass go into a folder, each under its own
// extension.
bool several_formats_fit(const Options &o, std::string *error) {
    if (o.moreFormats.empty()) return true;
    // Decides whether the outputs go into a folder: -r and --files-from write a tree, and
    // otherwise -o must end in "/", serve several inputs or name an existing directory. The test
    // for an empty string comes first because back() needs a character.
    const bool folder = o.recursive || !o.filesFrom.empty() ||
                        (!o.output.empty() && o.output != "-" &&
                         (o.output.back() == '/' || o.inputs.size() > 1 || is_directory(o.output)));
    if (!folder) {
        *error = "several formats need -o DIRECTORY (each output is named with its extension)";
        return false;
    }
    // The output is a folder here, hence false: its name must not choose a format.
    const std::vector<Format> all = all_chosen_formats(o, false);
    // Outputs of one input differ only in their extension, so two formats sharing one would claim
    // the same file. Each pair is compared once.
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j)
            if (std::string(extension_of(all[i])) == extension_of(all[j])) {
                *error = std::string(name_of(all[i])) + " and " + name_of(all[j]) +
                         " both write ." + extension_of(all[i]) +
                         " files; convert them in two runs";
                return false;
            }
    return true;
}

// --layout and --paper against the formats written: each must apply to one
// of them.
bool layout_choices_fit(const Options &o, const std::vector<Format> &formats, std::string *error) {
    // One text format in the list is enough: --layout with "--to text,pdf" passes.
    if (o.layout && std::find(formats.begin(), formats.end(), Format::Text) == formats.end()) {
        *error = "--layout applies to text output only";
        return false;
    }
    // Tests paperGiven rather than the paper itself, so the default size does not make a plain
    // text run fail.
    if (o.paperGiven && std::none_of(formats.begin(), formats.end(), is_paged)) {
        *error = "--paper applies to docx, odt and pdf output only";
        return false;
    }
    return true;
}

// The archive options against each other and the rest.
bool archive_options_fit(const Options &o, std::string *error) {
    const bool listing = o.identify || o.info;
    // The chain reports the first conflict only, so the order decides which message appears when
    // several apply. It runs before the check for missing inputs.
    if (o.identify && o.info)
        *error = "--identify and --info cannot be combined";
    else if (o.csv && !o.info)
        *error = "--csv applies to --info";
    else if (o.info && !o.output.empty())
        *error = "--info prints to standard output; -o does not apply";
    else if (o.nulSeparated && o.filesFrom.empty() && !o.identify)
        *error = "-0 applies to the list of --files-from and to --identify's lines";
    else if (o.followLinks && !o.recursive)
        *error = "--follow-links applies to -r";
    else if ((o.recursive || !o.filesFrom.empty()) && !listing && o.output.empty())
        *error = std::string(o.recursive ? "-r" : "--files-from") + " needs -o DIRECTORY";
    else if ((o.skipExisting || o.update) && o.output.empty())
        *error = std::string(o.skipExisting ? "--skip-existing" : "--update") +
                 " needs outputs: -o PATH";
    else if (!o.reportPath.empty() && listing)
        *error = "--report records conversions; --identify and --info print their own lines";
    else
        return true;
    // Reached only from the branches that set *error.
    return false;
}

// Values for options without a letter start at 256, above any character code, so they cannot be
// mistaken for 't' or 'o' in the switch.
enum LongOnly { kLayout = 256, kIdentify, kModule, kForce, kStrict, kMaxAmplification, kPaper };
// Starts at 512 to stay clear of the list above, which now ends at 262; both lists share one
// switch, so their ranges must not meet.
enum ArchiveOnly { kInfo = 512, kFollowLinks, kFilesFrom, kSkipExisting, kUpdate, kReport, kCsv };

// A long option with a letter returns that letter, so both spellings reach the same case. An entry
// added here needs a case in parse_options, or it is reported as unknown. The row of zeros marks
// the end of the table for getopt_long.
constexpr option kLongOptions[] = {
    {"to", required_argument, nullptr, 't'},
    {"output", required_argument, nullptr, 'o'},
    {"layout", no_argument, nullptr, kLayout},
    {"paper", required_argument, nullptr, kPaper},
    {"identify", no_argument, nullptr, kIdentify},
    {"force", no_argument, nullptr, kForce},
    {"strict", no_argument, nullptr, kStrict},
    {"max-amplification", required_argument, nullptr, kMaxAmplification},
    {"module", required_argument, nullptr, kModule},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"info", no_argument, nullptr, kInfo},
    {"csv", no_argument, nullptr, kCsv},
    {"recursive", no_argument, nullptr, 'r'},
    {"follow-links", no_argument, nullptr, kFollowLinks},
    {"files-from", required_argument, nullptr, kFilesFrom},
    {"null", no_argument, nullptr, '0'},
    {"skip-existing", no_argument, nullptr, kSkipExisting},
    {"update", no_argument, nullptr, kUpdate},
    {"report", required_argument, nullptr, kReport},
    {nullptr, 0, nullptr, 0},
};

// How the user wrote the option getopt stopped at: "-x" for a letter,
// "--name" for a long option, without any "=value".  getopt gives an
// unknown letter in optopt (its word may still be ahead: "-rf"), an unknown
// long option as optopt 0 with optind past its word, and a missing argument
// with optind past the option's word.
std::string option_text(bool missingArgument, char *const *argv) {
    const char *word = optind > 0 ? argv[optind - 1] : "";
    const bool longWord = std::strncmp(word, "--", 2) == 0;
    // The whole word is used for a long option: "--output" without its argument gives "--output",
    // and an unknown "--foo=3" gives "--foo". When there is no "=", find returns npos and substr
    // keeps everything.
    if ((missingArgument && longWord) || (!missingArgument && optopt == 0)) {
        std::string w = word;
        return w.substr(0, w.find('='));
    }
    // For "-qj" with nothing after it optopt is 'j', so the message names "-j" and not the whole
    // word.
    return std::string("-") + static_cast<char>(optopt);
}

// Accepts a whole decimal number from 1 to 1024. An empty text, "4x", "0" and "1025" are refused;
// a number too large for long comes back from strtol as LONG_MAX and fails the range test. The
// limits also make the cast to unsigned lossless.
bool parse_jobs(const char *text, Options *o, std::string *error) {
    char *end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (!*text || *end || n < 1 || n > 1024) {
        *error = std::string("-j wants a number of jobs from 1 to 1024, not '") + text + "'";
        return false;
    }
    o->jobs = static_cast<unsigned>(n);
    return true;
}

// Fractions are allowed, so "1.5" passes and "0.5" does not. strtod also reads "inf" and "nan",
// and turns "1e999" into infinity; isfinite refuses them, which matters for nan because n < 1 is
// false for it. Values start at 1, which lets main take anything not above 0 as no limit given.
bool parse_amplification(const char *text, Options *o, std::string *error) {
    char *end = nullptr;
    double n = std::strtod(text, &end);
    if (!*text || *end || !std::isfinite(n) || n < 1) {
        *error =
            std::string("--max-amplification wants a number of at least 1, not '") + text + "'";
        return false;
    }
    o->maxAmplification = n;
    return true;
}

// What the options say together.
bool check_combination(Options *o, std::string *error) {
    size_t stdinCount = 0;
    // Each comparison adds 1 or 0. Two "-" inputs are refused because the first would use up the
    // stream.
    for (const std::string &in : o->inputs) stdinCount += in == "-";
    if (stdinCount > 1) {
        *error = "standard input (-) can be read only once";
        return false;
    }
    if (o->identify && !o->output.empty()) {
        *error = "--identify prints to standard output; -o does not apply";
        return false;
    }
    const bool listing = o->identify || o->info;
    // Listing runs print a line for each file, so they may take several inputs without -o.
    if (!listing && o->inputs.size() > 1 && o->output.empty()) {
        *error = "several input files need -o DIRECTORY";
        return false;
    }
    const bool folder = o->recursive || !o->filesFrom.empty();  // -r and lists write a tree
    // Standard output can carry one converted document only. The message names -r first, then
    // --files-from, and otherwise blames the several inputs.
    if (!listing && (o->inputs.size() > 1 || folder) && o->output == "-") {
        *error = folder ? std::string(o->recursive ? "-r" : "--files-from") +
                              " writes a folder tree; -o - does not apply"
                        : "several input files cannot all go to standard output (-o -)";
        return false;
    }
    // True when -o names a file for a single input, the case in which its extension may choose the
    // format: "-o a.pdf" can, "-o -" and "-o out/" cannot.
    const bool toFile = !o->output.empty() && o->output != "-" && o->inputs.size() == 1 &&
                        !folder && o->output.back() != '/';
    const std::vector<Format> formats = all_chosen_formats(*o, toFile);
    // Refuses a format that this build cannot write before any input is opened. Listing runs write
    // no format, so they pass.
    for (Format f : formats)
        if (!listing && !format_built(f)) {
            *error = format_not_built_message(f);
            return false;
        }
    // The && skips the second check once the first has failed, so its message is not overwritten.
    return several_formats_fit(*o, error) && layout_choices_fit(*o, formats, error);
}

}  // namespace

// The main format comes first, then those of moreFormats in the order of --to. Without --to the
// list holds one format.
std::vector<Format> all_chosen_formats(const Options &o, bool outputIsFile) {
    std::vector<Format> out{chosen_format(o, outputIsFile)};
    out.insert(out.end(), o.moreFormats.begin(), o.moreFormats.end());
    return out;
}

// An explicit --to wins over the extension, and the extension over text: "-t html -o a.txt" writes
// HTML. An extension that names no format also ends as text here; convert in main refuses such a
// name afterwards.
Format chosen_format(const Options &o, bool outputIsFile) {
    if (o.format) return *o.format;
    if (outputIsFile)
        if (auto f = format_for_file_name(o.output)) return *f;
    return Format::Text;
}

// On false *error holds the message and *o may be partly filled in, so the caller should not use
// it.
bool parse_options(int argc, char **argv, Options *o, std::string *error) {
    opterr = 0;  // the messages are ours
    optind = 1;
    int c;
    // The leading ':' makes getopt_long return ':' for a missing argument and '?' for an unknown
    // option, which is how the two messages below are told apart. A ':' after a letter means that
    // it takes an argument.
    while ((c = getopt_long(argc, argv, ":t:o:j:qhVr0", kLongOptions, nullptr)) != -1) {
        switch (c) {
            case 't': {
                if (!parse_formats(optarg, o, error)) return false;
                break;
            }
            case 'o': o->output = optarg; break;
            case kLayout: o->layout = true; break;
            case kPaper: {
                auto p = paper_named(optarg);
                if (!p) {
                    *error = std::string("unknown paper '") + optarg + "' (letter or a4)";
                    return false;
                }
                o->paper = *p;
                // Recorded apart from the size, so that layout_choices_fit can tell a chosen paper
                // from the default.
                o->paperGiven = true;
                break;
            }
            case kIdentify: o->identify = true; break;
            case kForce: o->force = true; break;
            case kStrict: o->strict = true; break;
            case kMaxAmplification:
                if (!parse_amplification(optarg, o, error)) return false;
                break;
            case kModule: o->modulePath = optarg; break;
            case 'j':
                if (!parse_jobs(optarg, o, error)) return false;
                break;
            case 'q': o->quiet = true; break;
            case 'h': o->help = true; break;
            case 'V': o->version = true; break;
            case kInfo: o->info = true; break;
            case kCsv: o->csv = true; break;
            case 'r': o->recursive = true; break;
            case kFollowLinks: o->followLinks = true; break;
            case kFilesFrom: o->filesFrom = optarg; break;
            case '0': o->nulSeparated = true; break;
            case kSkipExisting: o->skipExisting = true; break;
            case kUpdate: o->update = true; break;
            case kReport: o->reportPath = optarg; break;
            case ':':
                *error = "option " + option_text(true, argv) + " needs an argument";
                return false;
            default: *error = "unknown option " + option_text(false, argv); return false;
        }
    }
    // What remains are the inputs. GNU getopt_long moves them behind the options, so "a.dx -q
    // b.dx" leaves both here, as do words after "--" that begin with a dash.
    for (int i = optind; i < argc; ++i) o->inputs.emplace_back(argv[i]);
    // Returns before the checks, so --help works without files and beside conflicting options. An
    // unknown option has already failed above.
    if (o->help || o->version) return true;
    if (!archive_options_fit(*o, error)) return false;
    // A list counts as input by itself; its names are not read here.
    if (o->inputs.empty() && o->filesFrom.empty()) {
        *error = "no input files";
        return false;
    }
    return check_combination(o, error);
}

}  // namespace dxconv
