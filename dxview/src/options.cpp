/*
 * Turns the command line into an Options structure and holds the help text. parse_options walks
 * the arguments once, left to right; an option that needs a value takes the following argument
 * through a small lambda, and numbers then pass through to_number with that option's own range.
 * The first bad argument ends the walk with false and a message in *error, while fields set before
 * it keep their new values. Options that are not given keep the defaults of the structure.
 */
#include "options.h"

#include "host_names.h"

#include <charconv>
#include <cstring>

namespace dxview {

namespace {

// Accepts s only when the whole string is one decimal number within min..max, both ends included;
// otherwise *out is left alone. from_chars takes a minus sign but no plus sign and no leading
// blanks.
bool to_number(const std::string &s, long min, long max, long *out) {
    long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // p marks where parsing stopped: for "80a" it points at the a, so the text is refused. A
    // number too large for long shows up in ec.
    if (s.empty() || ec != std::errc() || p != s.data() + s.size() || v < min || v > max)
        return false;
    *out = v;
    return true;
}

}  // namespace

// The defaults quoted here are written by hand and repeat the initializers in Options (8437, 128,
// 32, 16384 and so on), so a change in one place needs the same change in the other.
const char *usage_text() {
    return "usage: dxview [--root DIR] [--port N] [--bind ADDR] [--open] [--index DB]\n"
           "              [--build-index] [FILE...]\n"
           "\n"
           "Serves the DX documents under DIR (default: the current directory) to a\n"
           "web browser, on the loopback address by default, and prints the address.\n"
           "\n"
           "  --root DIR       the directory whose documents are shown; nothing outside it is "
           "served\n"
           "  --port N         the port (default 8437; 0 picks a free one)\n"
           "  --bind ADDR      the address to listen on (default 127.0.0.1)\n"
           "  --allow-host NAME  answer requests for NAME too (repeatable); the loopback\n"
           "                   names and the bound address are always answered\n"
           "  --open           start the desktop's browser on the address\n"
           "  --index DB       search the library through the full-text index DB (made by\n"
           "                   dxgrep --index)\n"
           "  --build-index    build that index for DIR in the background and keep it up to\n"
           "                   date (without --index: in the cache folder, ~/.cache/dxview)\n"
           "  --module PATH    the filter module to load\n"
           "  --cache-mb N     memory for the indexes of all open documents (default 128)\n"
           "  --max-docs N     documents open at once (default 32)\n"
           "  --index-distance BYTES   first distance between checkpoints (default 16384)\n"
           "  --index-checkpoints N    checkpoints kept per document (default 65536; at most 8 MB "
           "of them)\n"
           "  --index-idle SECONDS     build an index in the background only while its\n"
           "                   document was asked for within SECONDS (default 10; 0: never)\n"
           "  -h, --help       this text\n"
           "  -V, --version    the version\n"
           "\n"
           "FILE: documents below DIR to open at once; the address printed shows the first.\n";
}

bool parse_options(int argc, char **argv, Options *o, std::string *error) {
    // Starts at 1 because argv[0] is the program's name. A repeated option overwrites its earlier
    // value, except --allow-host and plain file names, which add to their lists.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Stepping i consumes the value, so the loop does not look at it again as an option. It is
        // taken as it stands, even with a leading dash: "--port -1" hands -1 to the range check.
        auto value = [&](std::string *out) {
            if (i + 1 >= argc) {
                *error = a + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::string v;
        long n = 0;
        if (a == "-h" || a == "--help") {
            // Only sets a flag; parsing goes on, so a bad argument after it still makes the call
            // fail.
            o->help = true;
        } else if (a == "-V" || a == "--version") {
            o->version = true;
        } else if (a == "--root") {
            if (!value(&o->root)) return false;
            // Tells an explicit --root apart from the default, even when the directory given is
            // "." too.
            o->rootGiven = true;
        } else if (a == "--port") {
            // The message below replaces the one left by value(), so a missing number and a
            // malformed one are reported alike.
            if (!value(&v) || !to_number(v, 0, 65535, &n)) {
                *error = "--port takes a number from 0 to 65535";
                return false;
            }
            o->port = static_cast<int>(n);
        } else if (a == "--bind") {
            if (!value(&o->bind)) return false;
        } else if (a == "--allow-host") {
            if (!value(&v) || host_form(v).empty()) {
                *error = "--allow-host takes a host name or address, without a port";
                return false;
            }
            o->allowHosts.push_back(v);
        } else if (a == "--open") {
            o->open = true;
        } else if (a == "--index") {
            // An empty name is refused because an empty libraryIndex stands for no index file
            // having been named.
            if (!value(&o->libraryIndex) || o->libraryIndex.empty()) {
                *error = "--index takes the index file";
                return false;
            }
        } else if (a == "--build-index") {
            o->buildIndex = true;
        } else if (a == "--module") {
            if (!value(&o->module)) return false;
        } else if (a == "--cache-mb") {
            // The lower bound of 1 keeps zero and negative numbers away from the cast to size_t,
            // where -1 would become a huge value.
            if (!value(&v) || !to_number(v, 1, 1 << 20, &n)) {
                *error = "--cache-mb takes a number of megabytes";
                return false;
            }
            o->cacheMb = static_cast<size_t>(n);
        } else if (a == "--max-docs") {
            if (!value(&v) || !to_number(v, 1, 100000, &n)) {
                *error = "--max-docs takes a number";
                return false;
            }
            o->maxDocuments = static_cast<size_t>(n);
        } else if (a == "--index-distance") {
            if (!value(&v) || !to_number(v, 64, 1 << 30, &n)) {
                *error = "--index-distance takes a number of bytes (64 or more)";
                return false;
            }
            o->indexDistance = static_cast<size_t>(n);
        } else if (a == "--index-checkpoints") {
            if (!value(&v) || !to_number(v, 2, 1 << 24, &n)) {
                *error = "--index-checkpoints takes a number (2 or more)";
                return false;
            }
            o->indexCheckpoints = static_cast<size_t>(n);
        } else if (a == "--index-idle") {
            // Zero is allowed here, unlike for the sizes above, because it has a meaning of its
            // own: never build in the background.
            if (!value(&v) || !to_number(v, 0, 1 << 20, &n)) {
                *error = "--index-idle takes a number of seconds";
                return false;
            }
            o->indexIdleSeconds = static_cast<unsigned>(n);
        } else if (a.size() > 1 && a[0] == '-') {
            *error = "unknown option " + a;
            return false;
        } else {
            // A lone "-" and an empty argument land here too, since the option test wants a
            // leading dash and more than one character.
            o->files.push_back(a);
        }
    }
    return true;
}

}  // namespace dxview
