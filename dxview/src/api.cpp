#include "api.h"

#include "assets.h"
#include "host_names.h"
#include "host/fd_stream.h"
#include "host/json.h"
#include "host/unique_fd.h"
#include "library.h"
#include "library_search.h"
#include "readings.h"
#include "writers/formats.h"
#include "writers/html_writer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sstream>
#include <unistd.h>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace dxview {

namespace {

using dxhost::Json;
using httplib::Request;
using httplib::Response;

// What the viewer offers to download, in this order: formats of the table
// (writers/formats.h says what each is), and "layout", the text laid out in
// page columns.  Each file is named by the document's base name and an
// ending of its own, so that no two formats of one document share a name
// (the text and the laid-out text are both plain text; Markdown and GitHub's
// Markdown both .md).
struct Download {
    const char *name;
    dxconv::Format format;
    bool layout;
    const char *extension;  // what follows the base name
    const char *type;
    const char *label;  // what the page calls it
    // The writer makes the whole file at the end (a package built in a
    // temporary folder): it is made before the answer, so that a failure
    // is answered as one and not as an empty file.
    bool madeAtEnd = false;
};

std::vector<Download> downloads() {
    using dxconv::Format;
    struct Offer {
        const char *name;
        Format format;
        bool layout;
        const char *label;
        const char *ending = nullptr;  // instead of the format's extension
    };
    const Offer kOffered[] = {
        {"text", Format::Text, false, "Text"},
        {"layout", Format::Text, true, "Text, laid out", "layout.txt"},
        {"html", Format::Html, false, "HTML"},
        {"markdown", Format::Markdown, false, "Markdown"},
        {"gfm", Format::Gfm, false, "Markdown, GitHub's tables", "gfm.md"},
        {"pandoc", Format::Pandoc, false, "pandoc's JSON", "pandoc.json"},
        {"rtf", Format::Rtf, false, "RTF"},
        {"trace", Format::Trace, false, "Trace"},
        {"docx", Format::Docx, false, "DOCX"},
        {"odt", Format::Odt, false, "ODT"},
        {"pdf", Format::Pdf, false, "PDF"},
    };
    std::vector<Download> out;
    for (const Offer &o : kOffered) {
        const dxconv::FormatFacts &f = dxconv::facts_of(o.format);
        // The office packages are made whole at the end.
        const bool madeAtEnd = o.format == Format::Docx || o.format == Format::Odt;
        out.push_back({o.name, o.format, o.layout, o.ending ? o.ending : f.extension, f.mimeType,
                       o.label, madeAtEnd});
    }
    return out;
}

const std::vector<Download> kDownloads = downloads();

// no-store because the same URL answers differently as the index grows.
void send_json(Response &res, int status, const std::string &body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body, "application/json; charset=utf-8");
}

// The body is never empty, which keeps the error handler in install_routes from replacing it. The
// status is repeated in the JSON for the script.
void send_error(Response &res, int status, const std::string &why) {
    Json j;
    j.open().field("error", why).field("status", status).close();
    send_json(res, status, j.text());
}

// An unsigned parameter; `fallback` when absent, nullopt when malformed.
std::optional<uint32_t> number(const Request &req, const char *name, uint32_t fallback) {
    if (!req.has_param(name)) return fallback;
    const std::string v = req.get_param_value(name);
    // from_chars takes no sign or leading space for an unsigned type and reports overflow: "-1"
    // and "4294967296" fail through ec, and "12x" stops at the x, so p falls short of the end.
    uint32_t out = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    if (ec != std::errc() || p != v.data() + v.size() || v.empty()) return std::nullopt;
    return out;
}

// A file in the temporary folder that no name leads to: it goes when it is
// closed, whatever becomes of the server.
// `*dir` says which folder it was.
int anonymous_file(std::string *folder) {
    const char *dir = std::getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
    *folder = dir;
    int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string path = std::string(dir) + "/dxview-XXXXXX";
    fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(path.c_str());
    return fd;
}

// After a download the allocator hands the writer's memory back to the
// system, so that the server does not stay at its peak.
void give_back_memory() {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

class Api {
  public:
    Api(const Root &root, DocCache &cache, const ServerBounds &limits, LibrarySearch *search)
        : root_(root), cache_(cache), limits_(limits), search_(search) {}

    // The document named by doc=: a name that is not UTF-8 comes as a NUL
    // (which no file name holds) and its exact bytes in base64, as the
    // library lists it.  False when it is malformed (answered).
    static bool param_name(const Request &req, Response &res, std::string *name) {
        if (name_of(req.get_param_value("doc"), name)) return true;
        send_error(res, 400, kNotBase64);
        return false;
    }
    static constexpr const char *kNotBase64 = "doc: the bytes of a name are not base64";
    static bool name_of(const std::string &value, std::string *name) {
        if (value.empty() || value[0] != '\0') {
            *name = value;
            return true;
        }
        return dxhost::from_base64(std::string_view(value).substr(1), name);
    }

    std::shared_ptr<DocState> document(const Request &req, Response &res) {
        if (!req.has_param("doc")) {
            send_error(res, 400, "no document named (doc=)");
            return nullptr;
        }
        std::string name;
        if (!param_name(req, res, &name)) return nullptr;
        int status = 0;
        std::string why;
        auto doc = cache_.get(name, &status, &why);
        if (!doc) send_error(res, status, why);
        return doc;
    }

    void summary(Json &j, DocState &doc) {
        const DocState::Summary s = doc.summary();
        j.key("index")
            .open()
            .field("paragraphs", s.paragraphs)
            .field("pages", s.pages)
            .field("position", s.position)
            .field("complete", s.complete)
            .field("checkpoints", s.checkpoints)
            .field("distance", s.distance)
            .field("bytes", s.bytes)
            .field("buildSeconds", s.buildSeconds)
            .field("warning", s.warning)
            .close();
        if (s.complete) cache_.remember_info(doc.name(), doc.stamp(), s.statsJson, s.warning);
    }

    void piece(Response &res, DocState &doc, const Piece &p) {
        Json j;
        j.open()
            .field("pending", p.pending)
            .field("cut", p.cut)
            .field("end", p.end)
            .field("page", p.page)
            .field("pageDone", p.pageDone)
            .field("next", p.next)
            .field("warning", p.warning);
        summary(j, doc);
        paragraphs(j, p);
        j.close();
        send_json(res, 200, j.text());
    }

    static void paragraphs(Json &j, const Piece &p) {
        j.key("paragraphs").open_array();
        for (const Shown &s : p.paragraphs)
            j.open()
                .field("n", s.number)
                .field("page", s.page)
                .field("html", s.paragraph.html)
                .field("dropped", s.paragraph.dropped)
                .close();
        j.close_array();
    }

    void library(const Request &, Response &res) {
        send_json(res, 200, library_json(root_, cache_, limits_));
    }

    void doc(const Request &req, Response &res) {
        auto d = document(req, res);
        if (!d) return;
        Json j;
        const dxhost::DocumentInfo &info = d->info();
        j.open()
            .path_field("name", d->name())
            .field("size", info.size)
            .field("generation", info.generation)
            .field("format", info.formatName);
        summary(j, *d);
        j.key("downloads").open_array();
        for (const Download &dl : kDownloads)
            if (dxconv::format_built(dl.format))  // what this build can make
                j.open()
                    .field("format", dl.name)
                    .field("extension", dl.extension)
                    .field("label", dl.label)
                    .close();
        j.close_array().close();
        send_json(res, 200, j.text());
    }

    void info(const Request &req, Response &res) {
        auto d = document(req, res);
        if (!d) return;
        d->extend(limits_.maxDecodeBytes, [](const DocState::Summary &) { return false; });
        Json j;
        j.open();
        info_fields(j, *d, d->summary());
        j.close();
        send_json(res, 200, j.text());
    }

    // A document's --info figures as /api/info and /api/infos give them:
    // `pending` until its index is complete, and then the figures.
    void info_fields(Json &j, DocState &d, const DocState::Summary &s) {
        j.field("pending", !s.complete);
        summary(j, d);
        j.key("info");
        if (s.complete)
            j.raw(s.statsJson);
        else
            j.null();
    }

    // The --info figures of several documents in one answer (the library
    // fills its rows so: a row each would cost the page a layout of the
    // whole table).  One answer decodes at most the request bound in all;
    // a document it did not finish is `pending`, to be asked for again.
    static constexpr size_t kMaxInfos = 64;
    void infos(const Request &req, Response &res) {
        const size_t n = req.get_param_value_count("doc");
        if (n == 0) return send_error(res, 400, "no document named (doc=)");
        if (n > kMaxInfos) return send_error(res, 400, "at most 64 documents at once");
        uint64_t budget = limits_.maxDecodeBytes;
        Json j;
        j.open().key("infos").open_array();
        for (size_t i = 0; i < n; ++i) {
            j.open();
            std::string name, why;
            int status = 400;
            std::shared_ptr<DocState> d;
            if (!name_of(req.get_param_value("doc", i), &name))
                why = kNotBase64;
            else
                d = cache_.get(name, &status, &why);
            if (!d) {
                j.field("error", why).field("status", status).close();
                continue;
            }
            const uint32_t before = d->summary().position;
            if (budget) d->extend(budget, [](const DocState::Summary &) { return false; });
            const DocState::Summary s = d->summary();
            budget -= std::min<uint64_t>(budget, s.position - std::min(before, s.position));
            info_fields(j, *d, s);
            j.close();
        }
        j.close_array().close();
        send_json(res, 200, j.text());
    }

    void range(const Request &req, Response &res) {
        auto from = number(req, "from", 0);
        auto count = number(req, "count", 50);
        // Checked before document(), so a malformed request opens no file.
        if (!from || !count) return send_error(res, 400, "from and count are paragraph numbers");
        auto d = document(req, res);
        if (!d) return;
        piece(res, *d, read_range(*d, *from, *count));
    }

    void page(const Request &req, Response &res) {
        std::optional<uint32_t> page;
        // An absent page reads as an empty string here and then falls back to page 0 in number().
        if (req.get_param_value("page") == "last")
            page = kLastPage;
        else
            page = number(req, "page", 0);
        auto from = number(req, "from", 0);
        if (!page || !from)
            return send_error(res, 400, "page is a page number (from 0) or \"last\"");
        auto d = document(req, res);
        if (!d) return;
        piece(res, *d, read_page(*d, *page, *from));
    }

    // The _route suffix here and on find_route matters: a member called locate or find would hide
    // the free function that the body calls.
    void locate_route(const Request &req, Response &res) {
        double pct = 0;
        const std::string v = req.get_param_value("percent");
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), pct);
        // Written as a negated range because from_chars accepts "nan", for which both comparisons
        // are false; `pct < 0 || pct > 100` would let it through. A missing percent is an empty
        // string and is refused too.
        if (v.empty() || ec != std::errc() || p != v.data() + v.size() || !(pct >= 0 && pct <= 100))
            return send_error(res, 400, "percent is a number from 0 to 100");
        auto d = document(req, res);
        if (!d) return;
        // locate() takes a fraction: 25 becomes 0.25.
        const Place place = locate(*d, pct / 100.0);
        Json j;
        j.open()
            .field("pending", place.pending)
            .field("paragraph", place.paragraph)
            .field("page", place.page);
        summary(j, *d);
        j.close();
        send_json(res, 200, j.text());
    }

    void find_route(const Request &req, Response &res) {
        const std::string q = req.get_param_value("q");
        auto from = number(req, "from", 0);
        const std::string dir = req.has_param("dir") ? req.get_param_value("dir") : "next";
        if (q.empty() || q.size() > 256 || !from || (dir != "next" && dir != "prev"))
            return send_error(res, 400,
                              "q is 1 to 256 bytes, from a paragraph number, dir next or prev");
        auto d = document(req, res);
        if (!d) return;
        const Hit h = find(*d, q, *from, dir == "next");
        Json j;
        j.open()
            .field("pending", h.pending)
            .field("found", h.found)
            .field("cut", h.cut)
            .field("end", h.end)
            .field("paragraph", h.paragraph)
            .field("page", h.page)
            .field("resume", h.resume)
            .field("position", h.position);
        summary(j, *d);
        j.close();
        send_json(res, 200, j.text());
    }

    void count_route(const Request &req, Response &res) {
        const std::string q = req.get_param_value("q");
        auto from = number(req, "from", 0);
        auto to = number(req, "to", 0xFFFFFFFFu);
        if (q.empty() || q.size() > 256 || !from || !to)
            return send_error(res, 400, "q is 1 to 256 bytes, from and to paragraph numbers");
        auto d = document(req, res);
        if (!d) return;
        const Count c = count(*d, q, *from, *to);
        Json j;
        j.open()
            .field("pending", c.pending)
            .field("end", c.end)
            .field("hits", c.hits)
            .field("next", c.next)
            .field("position", c.position);
        summary(j, *d);
        j.close();
        send_json(res, 200, j.text());
    }

    void download(const Request &req, Response &res) {
        const std::string format = req.get_param_value("format");
        const Download *dl = nullptr;
        for (const Download &d : kDownloads)
            if (format == d.name) dl = &d;
        if (!dl)
            return send_error(res, 400,
                              "format is text, layout, html, rtf, trace, docx, odt or pdf");
        if (!dxconv::format_built(dl->format))
            return send_error(res, 501, dxconv::format_not_built_message(dl->format));
        // inline=1: shown in the browser (the PDF to print) rather than saved.
        const bool inlined = req.get_param_value("inline") == "1";
        auto d = document(req, res);
        if (!d) return;
        // A package made whole at the end goes to a file of its own in the
        // temporary folder and is sent from there; the other formats are
        // sent as they are made.  Either way the server holds the writer's
        // buffers and one block, whatever the document's size.
        struct Conversion {
            dxhost::Document doc;
            std::ostringstream out;
            dxhost::UniqueFd fd;  // the package's file, when made at the end
            std::unique_ptr<dxhost::FdStream> file;
            std::unique_ptr<dxhost::Writer> writer;
            bool done = false;
            explicit Conversion(const dxhost::Module &m) : doc(m) {}
            ~Conversion() {
                writer.reset();
                file.reset();
                fd.reset();
                give_back_memory();
            }
        };
        auto c = std::make_shared<Conversion>(d->module());
        if (dl->madeAtEnd) {
            std::string folder;
            c->fd = dxhost::UniqueFd(anonymous_file(&folder));
            if (!c->fd)
                return send_error(res, 500,
                                  "cannot make the file: the temporary folder " + folder +
                                      " cannot be used (" + std::strerror(errno) + ")");
            c->file = std::make_unique<dxhost::FdStream>(c->fd.get());
        }
        dxhost::UniqueFd fd(fcntl(d->fd(), F_DUPFD_CLOEXEC, 0));
        dxhost::FdFile::Ptr f = fd ? dxhost::FdFile::adopt(std::move(fd), d->dir()) : nullptr;
        if (!f) return send_error(res, 500, "cannot open the document again");
        c->writer =
            dxconv::make_writer(dl->format, dl->layout, c->file ? c->file->stream() : c->out);
        if (!c->doc.open(std::move(f), d->name()) || !c->doc.start(*c->writer))
            return send_error(res, 422, c->doc.error());
        // A writer that cannot begin (the PDF without its face) is refused
        // before the answer starts.
        if (const std::string unmade = c->writer->output_error(); !unmade.empty())
            return send_error(res, 500, unmade);
        std::string base = d->info().baseName;
        auto dot = base.rfind('.');
        if (dot != std::string::npos && dot > 0) base.resize(dot);
        std::string safe;
        for (char ch : base)
            safe += (std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_' ||
                     ch == '.')
                        ? ch
                        : '_';
        if (safe.empty()) safe = "document";
        if (dl->madeAtEnd) {
            dxhost::Document::Step last;
            while ((last = c->doc.step()) == dxhost::Document::Step::Paragraph) {
            }
            c->doc.finish();
            if (last == dxhost::Document::Step::Failed)
                return send_error(res, 500, "cannot read the document: " + c->doc.error());
            const std::string unmade = c->writer->output_error();
            if (!unmade.empty()) return send_error(res, 500, "cannot make the file: " + unmade);
            if (!c->file->stream() || !c->file->flush())
                return send_error(res, 500, "cannot make the file in the temporary folder");
        }
        res.set_header("Content-Disposition", std::string(inlined ? "inline" : "attachment") +
                                                  "; filename=\"" + safe + "." + dl->extension +
                                                  "\"");
        if (dl->madeAtEnd) {
            res.set_header("Cache-Control", "no-store");
            const off_t size = ::lseek(c->fd.get(), 0, SEEK_END);
            if (size < 0) return send_error(res, 500, "cannot make the file");
            res.set_content_provider(static_cast<size_t>(size), dl->type,
                                     [c](size_t offset, size_t length, httplib::DataSink &sink) {
                                         char block[64 * 1024];
                                         const ssize_t n = ::pread(c->fd.get(), block,
                                                                   std::min(length, sizeof block),
                                                                   static_cast<off_t>(offset));
                                         return n > 0 && sink.write(block, static_cast<size_t>(n));
                                     });
            return;
        }
        res.set_chunked_content_provider(dl->type, [c](size_t, httplib::DataSink &sink) {
            while (!c->done && c->out.tellp() < 64 * 1024) {
                if (c->doc.step() != dxhost::Document::Step::Paragraph) {
                    c->doc.finish();
                    c->done = true;
                }
            }
            // A writer that failed midway: the transfer ends unfinished, so
            // the client does not keep a cut file as a whole one.
            if (!c->out || !c->writer->output_error().empty()) return false;
            const std::string chunk = c->out.str();
            c->out.str(std::string());
            if (!chunk.empty() && !sink.write(chunk.data(), chunk.size())) return false;
            if (c->done) sink.done();
            return true;
        });
    }

    // The library's hits for a full-text query; without q, the search's state.
    void search_route(const Request &req, Response &res) {
        if (!search_) return send_error(res, 404, "no library search");
        if (!req.has_param("q")) return send_json(res, 200, search_->state_json());
        const std::string q = req.get_param_value("q");
        auto limit = number(req, "limit", 50);
        if (q.empty() || q.size() > 1024 || !limit || *limit == 0 || *limit > limits_.maxParagraphs)
            return send_error(res, 400,
                              "q is a full-text query of 1 to 1024 bytes, limit a number from 1 "
                              "to " +
                                  std::to_string(limits_.maxParagraphs));
        std::string body;
        const int status = search_->search(q, *limit, &body);
        send_json(res, status, body);
    }

    // A hit's document from the hit's paragraph (or, with from, from that
    // paragraph of the same document).
    void hit_route(const Request &req, Response &res) {
        if (!search_) return send_error(res, 404, "no library search");
        const std::string v = req.get_param_value("id");
        int64_t id = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), id);
        auto count = number(req, "count", 50);
        std::optional<uint32_t> from;
        if (req.has_param("from")) from = number(req, "from", 0);
        if (v.empty() || ec != std::errc() || end != v.data() + v.size() || id < 1 || !count ||
            (req.has_param("from") && !from))
            return send_error(res, 400, "id is a hit's id, from and count paragraph numbers");
        IndexPlace place;
        std::string why;
        if (const int status = search_->place(id, from, &place, &why); status != 200)
            return send_error(res, status, why);
        int status = 0;
        auto d = cache_.get(place.name, &status, &why);
        if (!d) return send_error(res, status, why);
        // The index's checkpoint fits the document as it was indexed only.
        const FileStamp &now = d->stamp();
        if (now.size != place.size || now.mtimeNs != place.mtimeNs)
            return send_error(res, 409,
                              place.name +
                                  " changed since it was indexed: its hits are refused until the "
                                  "index is brought up to date (search again then)");
        // Where the document's own index has passed the paragraph, the
        // reading starts from the index's checkpoint before it, with the
        // layout in force and the page count: exactly a straight pass.
        // Elsewhere it starts at the paragraph itself, from the library
        // index's bare module state, and reads nothing before it; the
        // layout is then what the module repeats at every read call, and a
        // pitch or justification set by a keyword command earlier is not
        // known ("exact": false): the page asks again once the document's
        // own index has got there.
        // start=index: from the library index's checkpoint in any case.
        const bool exact =
            req.get_param_value("start") != "index" && d->summary().paragraphs > place.at.para;
        const Piece p =
            exact ? read_range(*d, place.at.para, *count) : read_from(*d, place.at, *count);
        if (p.unread) return send_error(res, 500, "the hit cannot be opened: " + p.warning);
        Json j;
        j.open()
            .field("id", place.id)
            .field("exact", exact)
            .path_field("name", place.name)
            .field("paragraph", place.at.para)
            .field("layoutPage", place.layoutPage)
            .field("layoutLine", place.layoutLine)
            .field("cut", p.cut)
            .field("end", p.end)
            .field("next", p.next)
            .field("warning", p.warning);
        summary(j, *d);
        paragraphs(j, p);
        j.close();
        send_json(res, 200, j.text());
    }

    // The reader left a document (the page moved on): its background index
    // pass stops until it is asked for again.  A document not open is left
    // as it is: nothing is opened for this.
    void leave(const Request &req, Response &res) {
        if (!req.has_param("doc")) return send_error(res, 400, "no document named (doc=)");
        std::string name;
        if (!param_name(req, res, &name)) return;
        cache_.leave(name);
        send_json(res, 200, "{}");
    }

    void status(const Request &, Response &res) {
        Json j;
        j.open()
            .field("documents", cache_.open_documents())
            .field("indexBytes", cache_.index_bytes())
            .key("indexes")
            .raw(cache_.indexes_json())
            .close();
        send_json(res, 200, j.text());
    }

  private:
    const Root &root_;
    DocCache &cache_;
    const ServerBounds &limits_;
    LibrarySearch *search_;
};

// The HTML writer's own style sheet, so that the viewer's paragraphs look as
// a converted page does.
std::string writer_style() { return std::string(dxconv::HtmlWriter::style_sheet()); }

}  // namespace

void install_routes(httplib::Server &server, const Root &root, DocCache &cache,
                    const ServerBounds &limits, const ServerConfig &config) {
    auto api = std::make_shared<Api>(root, cache, limits, config.search);

    server.set_pre_routing_handler([config](const Request &req, Response &res) {
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        if (req.method != "GET" && req.method != "HEAD") {
            res.set_header("Allow", "GET, HEAD");
            send_error(res, 405, "only GET");
            return httplib::Server::HandlerResponse::Handled;
        }
        // A page elsewhere that renames itself to this address (DNS
        // rebinding) still sends its own name: refused, whatever the bind.
        if (!host_allowed(config.hostNames, config.port, req.get_header_value("Host"))) {
            send_error(res, 403, "unexpected Host header");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    auto asset = [](const Request &req, Response &res) {
        const Asset *a = find_asset(req.path == "/" ? "/index.html" : req.path);
        if (!a) return send_error(res, 404, "no such page");
        res.set_header(
            "Content-Security-Policy",
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:");
        res.set_content(reinterpret_cast<const char *>(a->data), a->size, a->type);
    };
    auto style = std::make_shared<std::string>(writer_style());
    server.Get("/writer.css", [style](const Request &, Response &res) {
        res.set_content(*style, "text/css; charset=utf-8");
    });
    server.Get("/", asset);
    server.Get("/index.html", asset);
    server.Get("/app.js", asset);
    server.Get("/app.css", asset);
    server.Get("/favicon.svg", asset);
    server.Get("/favicon.ico",
               [](const Request &, Response &res) { res.set_redirect("/favicon.svg", 301); });

    using Method = void (Api::*)(const Request &, Response &);
    auto route = [&server, api](const char *path, Method m) {
        server.Get(path, [api, m](const Request &req, Response &res) { ((*api).*m)(req, res); });
    };
    route("/api/library", &Api::library);
    route("/api/doc", &Api::doc);
    route("/api/info", &Api::info);
    route("/api/infos", &Api::infos);
    route("/api/range", &Api::range);
    route("/api/page", &Api::page);
    route("/api/locate", &Api::locate_route);
    route("/api/find", &Api::find_route);
    route("/api/count", &Api::count_route);
    route("/api/download", &Api::download);
    route("/api/status", &Api::status);
    route("/api/search", &Api::search_route);
    route("/api/hit", &Api::hit_route);
    route("/api/leave", &Api::leave);

    server.set_error_handler([](const Request &, Response &res) {
        if (res.body.empty())
            send_error(res, res.status, res.status == 404 ? "no such page" : "error");
    });
    server.set_exception_handler([](const Request &, Response &res, std::exception_ptr) {
        send_error(res, 500, "internal error");
    });
}

}  // namespace dxview
