/*
 * Turns the command line into an Options in two stages. The getopt loop records each option as it
 * comes, checking its argument on the spot; afterwards the operands are given their meaning by the
 * mode, which is writing a shard, indexing, querying an index or plain searching, tested in that
 * order. Any failure returns false with a message in *error and prints nothing, leaving that to
 * main. The parsing goes through getopt's global variables, so it is not for several threads at
 * once.
 */
#include "options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace dxgrep {

// main prints this for --help. It is kept by hand, so a change to kLong, to the short letters in
// parse_options or to a default has to be made here as well.
const char kUsage[] =
    "Usage: dxgrep [OPTIONS] PATTERN [PATH...]\n"
    "       dxgrep [OPTIONS] -e PATTERN... [PATH...]\n"
    "       dxgrep --index DB [--to-read|--shards DIR] PATH...\n"
    "       dxgrep --shard SHARD FILE...\n"
    "       dxgrep [OPTIONS] --in DB QUERY\n"
    "Searches DEC DX documents for PATTERN, a Perl-style regular expression,\n"
    "in each paragraph's text, and prints the lines of the page (as dxconv\n"
    "--layout sets them) that a match lies on: PATH:PAGE:LINE:TEXT.  Folders are\n"
    "searched through; files that are not DX documents are passed over.  With no\n"
    "PATH, standard input when it is not a terminal, else the current folder.\n"
    "\n"
    "  -e, --regexp PATTERN   a pattern (may be given more than once)\n"
    "  -f, --file FILE        the patterns in FILE, one a line\n"
    "  -F, --fixed-strings    the patterns are plain strings\n"
    "  -i, --ignore-case      letters match in either case\n"
    "  -S, --smart-case       -i unless a pattern holds an upper-case letter\n"
    "  -w, --word-regexp      a match must be a whole word\n"
    "  -v, --invert-match     select the lines no match lies on\n"
    "  -l, --files-with-matches  print only the names of files with a match\n"
    "  -L, --files-without-match print only the names of files without one\n"
    "  -c, --count            print the number of selected lines of each file\n"
    "  -m, --max-count NUM    stop a file after NUM selected lines\n"
    "  -A, --after-context NUM   NUM lines after each selected line\n"
    "  -B, --before-context NUM  NUM lines before\n"
    "  -C, --context NUM      NUM lines before and after\n"
    "  -o, --only-matching    print each match alone\n"
    "  -0, --null             end each file name with a NUL byte\n"
    "  -H, --with-filename    print the file name with each line\n"
    "  -h, --no-filename      do not (the default for one file)\n"
    "  -n, --line-number      print the page and line number (the default)\n"
    "      --no-line-number   print neither\n"
    "      --page             print the page number only\n"
    "      --color WHEN       colour the output: auto (default: on a terminal,\n"
    "                         unless NO_COLOR is set), always or never\n"
    "      --json             one JSON object a line: begin, match, context, end\n"
    "                         for each file, then a summary\n"
    "  -j, --threads N        search N files at a time (default: one per core)\n"
    "  -q, --quiet            print nothing; stop at the first match\n"
    "      --verbose          say which files are passed over and why, and what\n"
    "                         is damaged in the documents searched\n"
    "      --follow-links     also enter symbolic links to folders\n"
    "      --index DB         build or update the full-text index DB of the PATHs\n"
    "      --in DB            answer QUERY (words, \"phrases\", prefix*, NEAR, AND,\n"
    "                         OR, NOT) from the index DB, the best first; -m NUM\n"
    "                         keeps the best NUM paragraphs\n"
    "      --to-read          with --index: print the files the update would read\n"
    "                         (each ended by a NUL byte), and change nothing\n"
    "      --shards DIR       with --index: take what the files read from the\n"
    "                         shards in DIR where they are still good\n"
    "      --shard SHARD      read the FILEs given into the new file SHARD, for\n"
    "                         --shards (python3 -m dxfilter.bulk --index)\n"
    "      --module PATH      the filter module (default: $DXCONV_MODULE, then\n"
    "                         libdxfilter.so beside dxgrep or in its library folder)\n"
    "      --help             this text\n"
    "  -V, --version          the version, and the module's\n"
    "\n"
    "Exit status: 0 a line was selected, 1 none was, 2 an error (even with\n"
    "matches, unless -q found one).\n";

namespace {

// Codes for the long options that have no short letter. They start at 1000, above the value of any
// char ('e' is 101), so that one switch can take both kinds.
enum LongOnly {
    kNoLineNumber = 1000,
    kPage,
    kColor,
    kJson,
    kVerbose,
    kFollowLinks,
    kModule,
    kIndex,
    kIn,
    kShard,
    kShards,
    kToRead,
    kHelp,
};

// Because the third field is null, getopt_long returns the fourth, so --count and -c reach the
// same case, and both spellings of color share one code. An exact name wins over a longer one that
// begins with it, which keeps --in apart from --index and --shard from --shards. The row of zeros
// ends the table.
const option kLong[] = {
    {"regexp", required_argument, nullptr, 'e'},
    {"file", required_argument, nullptr, 'f'},
    {"fixed-strings", no_argument, nullptr, 'F'},
    {"ignore-case", no_argument, nullptr, 'i'},
    {"smart-case", no_argument, nullptr, 'S'},
    {"word-regexp", no_argument, nullptr, 'w'},
    {"invert-match", no_argument, nullptr, 'v'},
    {"files-with-matches", no_argument, nullptr, 'l'},
    {"files-without-match", no_argument, nullptr, 'L'},
    {"count", no_argument, nullptr, 'c'},
    {"max-count", required_argument, nullptr, 'm'},
    {"after-context", required_argument, nullptr, 'A'},
    {"before-context", required_argument, nullptr, 'B'},
    {"context", required_argument, nullptr, 'C'},
    {"only-matching", no_argument, nullptr, 'o'},
    {"null", no_argument, nullptr, '0'},
    {"with-filename", no_argument, nullptr, 'H'},
    {"no-filename", no_argument, nullptr, 'h'},
    {"line-number", no_argument, nullptr, 'n'},
    {"no-line-number", no_argument, nullptr, kNoLineNumber},
    {"page", no_argument, nullptr, kPage},
    {"color", required_argument, nullptr, kColor},
    {"colour", required_argument, nullptr, kColor},
    {"json", no_argument, nullptr, kJson},
    {"threads", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, kVerbose},
    {"follow-links", no_argument, nullptr, kFollowLinks},
    {"module", required_argument, nullptr, kModule},
    {"index", required_argument, nullptr, kIndex},
    {"in", required_argument, nullptr, kIn},
    {"shard", required_argument, nullptr, kShard},
    {"shards", required_argument, nullptr, kShards},
    {"to-read", no_argument, nullptr, kToRead},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Reads a whole decimal argument from 0 to max. *out is written only on success; on failure *error
// names the option, the range and the argument.
bool number_of(const char *opt, const char *arg, uint64_t max, uint64_t *out, std::string *error) {
    char *end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so a value left from
    // earlier would look like an error.
    errno = 0;
    const unsigned long long v = std::strtoull(arg, &end, 10);
    // An empty argument has to be caught by itself, since strtoull gives 0 for it with nothing
    // left over. '12k' leaves end at the 'k'. '-1' would come back wrapped round as
    // 18446744073709551615, so a leading minus is refused outright.
    if (!*arg || *end || errno || v > max || arg[0] == '-') {
        *error = std::string(opt) + " takes a number from 0 to " + std::to_string(max) + ", not '" +
                 arg + "'";
        return false;
    }
    *out = v;
    return true;
}

bool read_pattern_file(const std::string &path, std::vector<PatternSource> *out,
                       std::string *error) {
    std::ifstream in(path == "-" ? "/dev/stdin" : path, std::ios::binary);
    if (!in) {
        *error = "cannot read the patterns in " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    size_t n = 0;
    while (std::getline(in, line)) {
        ++n;
        // Files with CR LF line ends would otherwise leave a carriage return in each pattern, to
        // be matched literally. Only one is taken off.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out->push_back({line, path + " line " + std::to_string(n)});
    }
    // getline stops in the same way at the end of the file and on a read error; bad() tells the
    // two apart, so that a partly read list is not used.
    if (in.bad()) {
        *error = "cannot read the patterns in " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

// Options are applied in the order given, so of two that set the same field the later one wins. On
// false, *o may already hold part of the command line and should not be used.
bool parse_options(int argc, char **argv, Options *o, std::string *error) {
    bool patternGiven = false;  // -e or -f: every operand is a path
    uint64_t n = 0;
    // Keeps getopt from printing messages of its own, since main reports *error.
    opterr = 0;
    // Starts the scan at the first argument after the program's name.
    optind = 1;
    // The leading colon makes getopt return ':' for a missing argument and '?' for an unknown
    // option, so each gets its own message. A colon after a letter means that it takes an
    // argument.
    const std::string shortOpts = ":e:f:FiSwvlLcm:A:B:C:o0Hhnj:qV";
    int c;
    while ((c = getopt_long(argc, argv, shortOpts.c_str(), kLong, nullptr)) != -1) {
        switch (c) {
            case 'e':
                // A pattern from the command line has no file line to name, so its origin stays
                // empty.
                o->patterns.push_back({optarg, ""});
                patternGiven = true;
                break;
            case 'f':
                if (!read_pattern_file(optarg, &o->patterns, error)) return false;
                patternGiven = true;
                break;
            case 'F': o->match.fixed = true; break;
            // -i and -S switch each other off, so '-i -S' means smart case and '-S -i' plain
            // ignoring of case.
            case 'i':
                o->match.ignoreCase = true;
                o->match.smartCase = false;
                break;
            case 'S':
                o->match.smartCase = true;
                o->match.ignoreCase = false;
                break;
            case 'w': o->match.word = true; break;
            case 'v': o->invert = true; break;
            case 'l': o->filesWithMatches = true; break;
            case 'L': o->filesWithout = true; break;
            case 'c': o->count = true; break;
            case 'm':
                // The limit is INT64_MAX so that the cast to the signed field below cannot
                // overflow.
                if (!number_of("-m", optarg, INT64_MAX, &n, error)) return false;
                o->maxCount = static_cast<int64_t>(n);
                break;
            case 'A':
            case 'B':
            case 'C': {
                // Builds the option's name for the error message from the letter itself, such as
                // '-A', since three options share this case.
                const char opt[] = {'-', static_cast<char>(c), '\0'};
                if (!number_of(opt, optarg, 1u << 20, &n, error)) return false;
                // C passes both tests and sets both sides. Order counts: '-C 3 -A 1' gives 1 line
                // after and 3 before, while '-A 1 -C 3' gives 3 and 3.
                if (c != 'B') o->after = static_cast<uint32_t>(n);
                if (c != 'A') o->before = static_cast<uint32_t>(n);
                break;
            }
            case 'o': o->onlyMatching = true; break;
            case '0': o->nul = true; break;
            // search in main.cpp decides for itself while this value is negative; 1 and 0 settle
            // it.
            case 'H': o->withFilename = 1; break;
            case 'h': o->withFilename = 0; break;
            case 'n': o->numbers = Numbers::PageAndLine; break;
            case kNoLineNumber: o->numbers = Numbers::None; break;
            case kPage: o->numbers = Numbers::Page; break;
            case kColor:
                if (std::strcmp(optarg, "auto") == 0)
                    o->color = Color::Auto;
                else if (std::strcmp(optarg, "always") == 0)
                    o->color = Color::Always;
                else if (std::strcmp(optarg, "never") == 0)
                    o->color = Color::Never;
                else {
                    *error =
                        std::string("--color takes auto, always or never, not '") + optarg + "'";
                    return false;
                }
                break;
            case kJson: o->json = true; break;
            case 'j':
                if (!number_of("-j", optarg, 1024, &n, error)) return false;
                // number_of lets 0 through, but main and write_shard take 0 threads to mean one
                // per core, so it is refused here with the true range.
                if (n == 0) {
                    *error = "-j takes a number from 1 to 1024, not '0'";
                    return false;
                }
                o->threads = static_cast<unsigned>(n);
                break;
            case 'q': o->quiet = true; break;
            case kVerbose: o->verbose = true; break;
            case kFollowLinks: o->followLinks = true; break;
            case kModule: o->modulePath = optarg; break;
            // The mode is later told by which of indexDb, inDb and shardPath is not empty, so an
            // empty argument counts as the option not being given.
            case kIndex: o->indexDb = optarg; break;
            case kIn: o->inDb = optarg; break;
            case kShard: o->shardPath = optarg; break;
            case kShards: o->shardsDir = optarg; break;
            case kToRead: o->toRead = true; break;
            // Returns at once, so neither later options nor the checks below can stand in the way
            // of the help text; an error earlier on the line is still reported.
            case kHelp: o->help = true; return true;
            // main loads the module to show its version too, so a --module counts only when it
            // stands before -V.
            case 'V': o->version = true; return true;
            case ':':
                *error = optopt ? std::string("option -") + static_cast<char>(optopt) +
                                      " needs an argument"
                                : std::string(argv[optind - 1]) + " needs an argument";
                return false;
            default:
                *error = optopt ? std::string("unknown option -") + static_cast<char>(optopt)
                                : std::string("unknown option ") + argv[optind - 1];
                return false;
        }
    }
    // getopt_long has moved the operands behind the options by now, so those written between
    // options are found here too.
    std::vector<std::string> operands(argv + optind, argv + argc);
    // Each test adds 0 or 1, so a sum above 1 means that at least two modes were asked for.
    if (!o->indexDb.empty() + !o->inDb.empty() + !o->shardPath.empty() > 1) {
        *error = "--index, --in and --shard cannot be combined";
        return false;
    }
    if ((o->toRead || !o->shardsDir.empty()) && o->indexDb.empty()) {
        *error = "--to-read and --shards go with --index";
        return false;
    }
    if (o->toRead && !o->shardsDir.empty()) {
        *error = "--to-read and --shards cannot be combined";
        return false;
    }
    if (!o->shardPath.empty()) {
        if (patternGiven || operands.empty()) {
            *error = "--shard takes the files to read, and no pattern";
            return false;
        }
        o->paths = std::move(operands);
        return true;
    }
    if (!o->indexDb.empty()) {
        if (patternGiven) {
            *error = "--index takes no pattern, only the paths to index";
            return false;
        }
        if (operands.empty()) {
            *error = "--index needs the paths to index";
            return false;
        }
        o->paths = std::move(operands);
        return true;
    }
    if (!o->inDb.empty()) {
        // The query has to arrive as one argument: two words without shell quotes make two
        // operands and are refused.
        if (operands.size() != 1) {
            *error = "--in takes one QUERY and nothing else";
            return false;
        }
        o->query = operands[0];
        // -m is left out of this list because it limits the paragraphs of the answer. A context of
        // 0 passes, being the same as none.
        if (o->invert || o->onlyMatching || o->count || o->filesWithMatches || o->filesWithout ||
            o->after || o->before || !o->patterns.empty()) {
            *error = "--in answers a QUERY: -e, -f, -v, -o, -c, -l, -L, -A, -B and -C do not apply";
            return false;
        }
        return true;
    }
    // 'dxgrep foo a b' searches a and b for foo; with '-e foo' all the operands are paths, and
    // nothing is taken off the front.
    if (!patternGiven) {
        if (operands.empty()) {
            *error = "no pattern given";
            return false;
        }
        o->patterns.push_back({operands[0], ""});
        operands.erase(operands.begin());
    }
    if (o->filesWithMatches && o->filesWithout) {
        *error = "-l and -L cannot be combined";
        return false;
    }
    // May be empty here: expand in main.cpp then picks standard input or the current folder.
    o->paths = std::move(operands);
    return true;
}

}  // namespace dxgrep
