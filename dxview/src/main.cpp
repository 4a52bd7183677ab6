// dxview: a local web server that shows DX documents in a browser, the
// first page at once and any page after it, from checkpoints.
#include "api.h"
#include "connections.h"
#include "doc_cache.h"
#include "host_names.h"
#include "library_search.h"
#include "options.h"
#include "safe_path.h"

#include "host/module.h"
#include "host/module_lookup.h"

#include <httplib.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/resource.h>
#include <thread>

extern char **environ;

namespace {

// The query-string form of a document name.
std::string url_encode(const std::string &s) {
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool is_loopback(const std::string &addr) {
    return addr == "127.0.0.1" || addr == "localhost" || addr == "::1" ||
           addr.rfind("127.", 0) == 0;
}

// Every connection and open document holds a descriptor: the soft limit
// goes up to the hard one (at most 8192), so that the connections served
// at once fit.
void raise_open_file_limit() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) return;
    const rlim_t want = r.rlim_max == RLIM_INFINITY ? 8192 : std::min<rlim_t>(r.rlim_max, 8192);
    if (r.rlim_cur < want) {
        r.rlim_cur = want;
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

// Starts the desktop's browser, when there is a desktop.
void open_browser(const std::string &url) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "dxview: no desktop to open a browser on; open %s\n", url.c_str());
        return;
    }
    pid_t pid;
    const char *argv[] = {"xdg-open", url.c_str(), nullptr};
    // The address is passed as one argument without a shell, so its characters are not interpreted
    // on the way. The call returns an error number, not -1, and the server goes on if it fails.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
        std::fprintf(stderr, "dxview: cannot start xdg-open; open %s\n", url.c_str());
}

// The files named on the command line as names below the root; false
// (said on stderr) when one is not inside it.
bool names_below_root(const dxview::Root &root, const std::vector<std::string> &given,
                      std::vector<std::string> *names) {
    for (const std::string &f : given) {
        char buf[PATH_MAX];
        const std::string full = realpath(f.c_str(), buf) ? std::string(buf) : "";
        if (full.empty() || full.compare(0, root.real().size() + 1, root.real() + "/") != 0) {
            std::fprintf(stderr, "dxview: %s: not a file inside the root %s\n", f.c_str(),
                         root.real().c_str());
            return false;
        }
        names->push_back(full.substr(root.real().size() + 1));
    }
    return true;
}

// Blocks the signals that end the server, for a thread of their own to
// wait for (stop_on_signals); a write to a closed connection fails instead
// of ending the process.
sigset_t block_ending_signals() {
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    sigaddset(&sigs, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return sigs;
}

void stop_on_signals(httplib::Server &server, sigset_t sigs) {
    std::thread stopper([&server, sigs] {
        int sig = 0;
        sigwait(&sigs, &sig);
        server.stop();
    });
    stopper.detach();
}

dxview::ServerBounds bounds_of(const dxview::Options &opt) {
    dxview::ServerBounds limits;
    limits.maxIndexBytes = opt.cacheMb * 1024 * 1024;
    limits.maxDocuments = opt.maxDocuments;
    limits.checkpointBytes = static_cast<uint32_t>(opt.indexDistance);
    limits.maxCheckpoints = opt.indexCheckpoints;
    limits.indexIdleSeconds = opt.indexIdleSeconds;
    return limits;
}

// Binds the server to the address and port asked for (any free port for
// 0); the port, or -1 (said on stderr).
int bind_server(dxview::HttpServer &server, const dxview::Options &opt) {
    if (opt.port == 0) {
        const int port = server.bind_to_any_port(opt.bind);
        if (port < 0) std::fprintf(stderr, "dxview: cannot listen on %s\n", opt.bind.c_str());
        return port;
    }
    if (!server.bind_to_port(opt.bind, opt.port)) {
        std::fprintf(stderr, "dxview: cannot listen on %s port %d (in use?)\n", opt.bind.c_str(),
                     opt.port);
        return -1;
    }
    return opt.port;
}

void warn_if_reachable(const dxview::Options &opt, const dxview::ServerConfig &config) {
    if (is_loopback(opt.bind)) return;
    std::string names;
    for (const std::string &n : config.hostNames) names += (names.empty() ? "" : ", ") + n;
    std::fprintf(stderr,
                 "dxview: warning: listening on %s, reachable from other machines; answering "
                 "only requests for %s (--allow-host adds a name)\n",
                 opt.bind.c_str(), names.c_str());
}

// The address to open: the server's, and the first file named.
std::string viewer_url(const dxview::Options &opt, int port,
                       const std::vector<std::string> &files) {
    const std::string host =
        opt.bind.find(':') != std::string::npos ? "[" + opt.bind + "]" : opt.bind;
    std::string url = "http://" + host + ":" + std::to_string(port) + "/";
    if (!files.empty()) url += "#doc=" + url_encode(files.front());
    return url;
}

}  // namespace

int main(int argc, char **argv) {
    dxview::Options opt;
    std::string error;
    if (!dxview::parse_options(argc, argv, &opt, &error)) {
        std::fprintf(stderr, "dxview: %s\n%s", error.c_str(), dxview::usage_text());
        return 2;
    }
    if (opt.help) {
        std::fputs(dxview::usage_text(), stdout);
        return 0;
    }
    if (opt.version) {
        std::printf("dxview %s\n", DXVIEW_VERSION);
        return 0;
    }

    dxview::Root root;
    if (!root.open(opt.root, &error)) {
        std::fprintf(stderr, "dxview: %s\n", error.c_str());
        return 2;
    }
    std::vector<std::string> files;
    if (!names_below_root(root, opt.files, &files)) return 2;

    dxhost::Module module;
    if (!dxhost::load_module(module,
                             dxhost::choose_module(opt.module, dxhost::program_module_search()))) {
        std::fprintf(stderr, "dxview: cannot load the filter module: %s\n", module.error().c_str());
        return 2;
    }

    const sigset_t sigs = block_ending_signals();
    const dxview::ServerBounds limits = bounds_of(opt);
    dxview::SearchConfig searchConfig;
    searchConfig.db = opt.libraryIndex;
    searchConfig.build = opt.buildIndex;
    dxview::LibrarySearch search(module, root, searchConfig, limits);
    if (!search.start(&error)) {
        std::fprintf(stderr, "dxview: %s\n", error.c_str());
        return 2;
    }
    dxview::DocCache cache(module, root, limits);

    raise_open_file_limit();
    dxview::HttpServer server;
    server.set_payload_max_length(64 * 1024);
    const int port = bind_server(server, opt);
    if (port < 0) return 1;
    dxview::ServerConfig config;
    config.port = port;
    config.hostNames = dxview::served_host_names(opt.bind, opt.allowHosts);
    config.search = &search;
    warn_if_reachable(opt, config);
    dxview::install_routes(server, root, cache, limits, config);

    for (const std::string &f : files) {
        int status = 0;
        std::string why;
        if (!cache.get(f, &status, &why))
            std::fprintf(stderr, "dxview: %s: %s\n", f.c_str(), why.c_str());
    }

    const std::string url = viewer_url(opt, port, files);
    std::printf("dxview: serving %s at %s\n", root.real().c_str(), url.c_str());
    if (!search.index_path().empty())
        std::printf("dxview: searching the library through %s%s\n", search.index_path().c_str(),
                    opt.buildIndex ? " (built in the background)" : "");
    std::fflush(stdout);
    if (opt.open) open_browser(url);

    stop_on_signals(server, sigs);
    const bool ok = server.listen_after_bind();
    return ok ? 0 : 1;
}
