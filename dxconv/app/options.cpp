#include "app/options.h"

#include <getopt.h>

#include <cstdlib>

namespace dxconv {

const char kUsage[] =
    "Usage: dxconv [options] FILE...\n"
    "Converts DEC DX documents to text, HTML, RTF, DOCX, ODT, PDF or a call trace.\n"
    "\n"
    "  -t, --to FORMAT    text (default), html, rtf, docx, odt, pdf or trace\n"
    "      --layout       text laid out in page columns instead of a line per paragraph\n"
    "      --paper SIZE   the page of docx, odt and pdf: letter (default) or a4\n"
    "  -o, --output PATH  the output file for one input, a directory for several;\n"
    "                     without it one input goes to standard output\n"
    "      --identify     print each file's generation and format name\n"
    "      --module PATH  the filter module (default: $DXCONV_MODULE, then\n"
    "                     libdxfilter.so beside dxconv or in its library directory)\n"
    "  -j, --jobs N       convert N files at a time (default: one per core)\n"
    "  -q, --quiet        no progress line and no summary\n"
    "  -h, --help         this text\n"
    "  -V, --version      the version\n"
    "\n"
    "Exit status: 0 all files converted, 1 some failed, 2 usage error or no module.\n";

bool parseOptions(int argc, char **argv, Options *o, std::string *error) {
    enum { kLayout = 256, kIdentify, kModule, kPaper };
    static const option longOptions[] = {
        {"to", required_argument, nullptr, 't'},
        {"output", required_argument, nullptr, 'o'},
        {"layout", no_argument, nullptr, kLayout},
        {"paper", required_argument, nullptr, kPaper},
        {"identify", no_argument, nullptr, kIdentify},
        {"module", required_argument, nullptr, kModule},
        {"jobs", required_argument, nullptr, 'j'},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0; // the messages are ours
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, ":t:o:j:qhV", longOptions, nullptr)) != -1) {
        switch (c) {
        case 't': {
            auto f = formatNamed(optarg);
            if (!f) {
                *error = std::string("unknown format '") + optarg +
                         "' (text, html, rtf, docx, odt, pdf or trace)";
                return false;
            }
            o->format = *f;
            break;
        }
        case 'o': o->output = optarg; break;
        case kLayout: o->layout = true; break;
        case kPaper: {
            auto p = paperNamed(optarg);
            if (!p) {
                *error = std::string("unknown paper '") + optarg + "' (letter or a4)";
                return false;
            }
            o->paper = *p;
            o->paperGiven = true;
            break;
        }
        case kIdentify: o->identify = true; break;
        case kModule: o->modulePath = optarg; break;
        case 'j': {
            char *end = nullptr;
            long n = std::strtol(optarg, &end, 10);
            if (!*optarg || *end || n < 1 || n > 1024) {
                *error = std::string("-j wants a number of jobs from 1 to 1024, not '") +
                         optarg + "'";
                return false;
            }
            o->jobs = static_cast<unsigned>(n);
            break;
        }
        case 'q': o->quiet = true; break;
        case 'h': o->help = true; break;
        case 'V': o->version = true; break;
        case ':':
            *error = std::string("option ") + argv[optind - 1] + " needs an argument";
            return false;
        default:
            *error = std::string("unknown option ") + argv[optind - 1];
            return false;
        }
    }
    for (int i = optind; i < argc; ++i)
        o->inputs.emplace_back(argv[i]);
    if (o->help || o->version)
        return true;
    if (o->inputs.empty()) {
        *error = "no input files";
        return false;
    }
    if (o->layout && o->format != Format::Text) {
        *error = "--layout applies to text output only";
        return false;
    }
    if (o->paperGiven && o->format != Format::Docx && o->format != Format::Odt &&
        o->format != Format::Pdf) {
        *error = "--paper applies to docx, odt and pdf output only";
        return false;
    }
    if (o->identify && !o->output.empty()) {
        *error = "--identify prints to standard output; -o does not apply";
        return false;
    }
    if (!o->identify && o->inputs.size() > 1 && o->output.empty()) {
        *error = "several input files need -o DIRECTORY";
        return false;
    }
    return true;
}

} // namespace dxconv
