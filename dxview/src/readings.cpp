/*
 * Answers one request on a document by bringing the index far enough, then decoding forward from a
 * checkpoint near the wanted place. Apart from read_from, which is handed its starting place, the
 * readings first call index_until and return `pending` when it falls short. A Reader then steps
 * paragraph by paragraph, and those before the requested start are dropped. read_range and
 * read_from share take_range for this; the others have loops of their own, because they stop on
 * different conditions.
 */
#include "readings.h"

#include <algorithm>

namespace dxview {

namespace {

// Moves the index on, within the request's decoding bound, until `enough`.
bool index_until(DocState &doc, const std::function<bool(const DocState::Summary &)> &enough) {
    return doc.extend(doc.limits().maxDecodeBytes, enough);
}

// Tested before a paragraph is read, so an answer can pass maxResponseBytes by one paragraph: with
// a bound of 1000 and 900 bytes held, a paragraph of 500 still goes in and makes 1400.
bool over_bounds(const DocState &doc, const Piece &piece, size_t bytes, Reader &r) {
    const ServerBounds &l = doc.limits();
    return piece.paragraphs.size() >= l.maxParagraphs || bytes >= l.maxResponseBytes ||
           r.decoded() >= l.maxDecodeBytes;
}

}  // namespace

std::string fold_case(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

namespace {

// Paragraphs `from` up to `from + count` (not included) from the reader,
// within the bounds of one answer.
void take_range(DocState &doc, Reader &r, uint32_t from, uint32_t count, Piece &piece) {
    Paragraph p;
    uint32_t n = 0, page = 0;
    size_t bytes = 0;
    // In 64 bits, since the sum can wrap: 0xFFFFFFF0 + 0x20 would become 0x10 and the loop would
    // give nothing.
    const uint64_t last = static_cast<uint64_t>(from) + count;
    while (piece.next < last) {
        r.render(r.paragraphs() >= from);
        if (over_bounds(doc, piece, bytes, r)) {
            piece.cut = true;
            break;
        }
        if (!r.next(p, n, page)) {
            piece.end = true;
            break;
        }
        // Paragraphs between the checkpoint and `from` are dropped but count as decoded, so a cut
        // can come with no paragraph given and `next` still at `from`.
        if (n < from) continue;
        bytes += p.html.size() + p.text.size();
        piece.paragraphs.push_back({n, page, std::move(p)});
        piece.next = n + 1;
    }
    if (!piece.end && !piece.cut) {
        // Whether the document ends right here.
        piece.end = !r.next(p, n, page);
    }
    piece.warning = r.ok() ? r.warning() : r.error();
}

}  // namespace

Piece read_range(DocState &doc, uint32_t from, uint32_t count) {
    Piece piece;
    piece.next = from;
    if (!index_until(doc, [from](const DocState::Summary &s) { return s.paragraphs > from; })) {
        piece.pending = true;
        return piece;
    }
    const Checkpoint cp = doc.checkpoint_for_paragraph(from);
    Reader r(doc, &cp, cp.para >= from);
    take_range(doc, r, from, count, piece);
    return piece;
}

Piece read_from(DocState &doc, const BarePlace &at, uint32_t count) {
    Piece piece;
    piece.next = at.para;
    Reader r(doc, at, true);
    if (!r.ok()) {
        piece.unread = true;
        piece.warning = r.error();
        return piece;
    }
    take_range(doc, r, at.para, count, piece);
    for (Shown &s : piece.paragraphs) s.page = 0;  // not counted from here
    return piece;
}

Piece read_page(DocState &doc, uint32_t page, uint32_t from) {
    Piece piece;
    if (page == kLastPage) {
        // This condition is never met, so only an index that has reached the end of the document
        // lets the reading go on.
        if (!index_until(doc, [](const DocState::Summary &) { return false; })) {
            piece.pending = true;
            return piece;
        }
        const DocState::Summary s = doc.summary();
        page = s.pages ? s.pages - 1 : 0;
    } else if (!index_until(doc, [page](const DocState::Summary &s) { return s.pages > page; })) {
        piece.pending = true;
        return piece;
    }
    const DocState::Summary s = doc.summary();
    // A page past the end becomes the last one: page 9 of a document with 4 pages gives page 3.
    if (s.complete && page >= s.pages) page = s.pages ? s.pages - 1 : 0;
    piece.page = page;

    Checkpoint cp = doc.checkpoint_for_page(page);
    if (from) {
        const Checkpoint near = doc.checkpoint_for_paragraph(from);
        // The later of the two checkpoints leaves fewer paragraphs to decode and drop.
        if (near.para > cp.para) cp = near;
    }
    // Markup only from where the page may begin: the paragraph after one
    // on the page before may already be on this page.
    auto wanted = [&](const Reader &r) {
        return r.paragraphs() >= from && r.pages().started() >= page;
    };
    Reader r(doc, &cp, false);
    Paragraph p;
    uint32_t n = 0, at = 0;
    size_t bytes = 0;
    piece.next = from;
    for (;;) {
        r.render(wanted(r));
        if (over_bounds(doc, piece, bytes, r)) {
            piece.cut = true;
            break;
        }
        if (!r.next(p, n, at)) {
            piece.end = true;
            piece.pageDone = true;
            break;
        }
        if (at < page || n < from) continue;
        // Only a paragraph of a following page shows that this one is finished; it is read but not
        // given. With `from` past the page's end, pageDone comes without paragraphs.
        if (at > page) {
            piece.pageDone = true;
            break;
        }
        bytes += p.html.size() + p.text.size();
        piece.paragraphs.push_back({n, at, std::move(p)});
        piece.next = n + 1;
    }
    piece.warning = r.ok() ? r.warning() : r.error();
    return piece;
}

Place locate(DocState &doc, double fraction) {
    Place place;
    fraction = std::clamp(fraction, 0.0, 1.0);
    const uint64_t size = doc.info().size;
    // At 0.25 of 1000 bytes the target is 250. The cap keeps the cast to 32 bits from wrapping.
    const uint32_t target = static_cast<uint32_t>(std::min<uint64_t>(
        static_cast<uint64_t>(fraction * static_cast<double>(size)), 0xFFFFFFFFu));
    if (!index_until(doc, [target](const DocState::Summary &s) { return s.position > target; })) {
        place.pending = true;
        return place;
    }
    const Checkpoint cp = doc.checkpoint_for_position(target);
    Reader r(doc, &cp, false);
    Paragraph p;
    uint32_t n = 0, page = 0;
    while (r.next(p, n, page)) {
        // Set before the test, so the last paragraph read stands when the document ends before the
        // target is passed. With target 250 and positions 200 and 310 after two paragraphs, the
        // second is taken.
        place.paragraph = n;
        place.page = page;
        if (r.position() > target) break;
    }
    return place;
}

namespace {

// `needle` must already be folded; only the text is folded here.
bool holds(const Paragraph &p, const std::string &needle) {
    return fold_case(p.text).find(needle) != std::string::npos;
}

}  // namespace

Hit find(DocState &doc, const std::string &needleIn, uint32_t from, bool forward) {
    Hit hit;
    const std::string needle = fold_case(needleIn);
    const uint64_t bound = doc.limits().maxDecodeBytes;
    if (!index_until(doc, [from](const DocState::Summary &s) { return s.paragraphs > from; })) {
        hit.pending = true;
        hit.resume = from;
        return hit;
    }
    Paragraph p;
    uint32_t n = 0, page = 0;
    if (forward) {
        const Checkpoint cp = doc.checkpoint_for_paragraph(from);
        Reader r(doc, &cp, true);
        for (;;) {
            hit.position = r.position();
            if (r.decoded() >= bound) {
                hit.cut = true;
                hit.resume = r.paragraphs();
                return hit;
            }
            if (!r.next(p, n, page)) {
                hit.end = true;
                return hit;
            }
            if (n >= from && holds(p, needle)) {
                hit.found = true;
                hit.paragraph = n;
                hit.page = page;
                return hit;
            }
        }
    }
    // Backward: the stretches between checkpoints, last first.
    uint64_t decoded = 0;
    // With checkpoints at paragraphs 0, 100 and 200 and `from` 250, the stretches are 200-249,
    // 100-199 and 0-99. Asking for upper - 1 avoids a checkpoint at `upper` itself, whose empty
    // stretch would stop the loop from moving on.
    uint32_t upper = from;
    while (upper > 0) {
        const Checkpoint cp = doc.checkpoint_for_paragraph(upper - 1);
        Reader r(doc, &cp, true);
        bool found = false;
        while (r.paragraphs() < upper && r.next(p, n, page)) {
            if (holds(p, needle)) {
                // The loop does not stop at a match: a later one in the stretch is nearer to
                // `from` and overwrites it.
                found = true;
                hit.paragraph = n;
                hit.page = page;
            }
        }
        decoded += r.decoded();
        hit.position = cp.pos;
        if (found) {
            hit.found = true;
            return hit;
        }
        upper = cp.para;
        // Tested only between stretches, so no stretch is left half searched. At `upper` 0 nothing
        // remains, and the answer is `end`, not `cut`.
        if (decoded >= bound && upper > 0) {
            hit.cut = true;
            hit.resume = upper;
            return hit;
        }
    }
    hit.end = true;
    return hit;
}

Count count(DocState &doc, const std::string &needleIn, uint32_t from, uint32_t to) {
    Count c;
    c.next = from;
    const std::string needle = fold_case(needleIn);
    if (!index_until(doc, [from](const DocState::Summary &s) { return s.paragraphs > from; })) {
        c.pending = true;
        return c;
    }
    const Checkpoint cp = doc.checkpoint_for_paragraph(from);
    Reader r(doc, &cp, false);
    Paragraph p;
    uint32_t n = 0, page = 0;
    while (c.next < to) {
        r.render(r.paragraphs() >= from);
        c.position = r.position();
        // Neither `end` nor `pending` is set here; `next`, still below `to`, tells the caller to
        // go on.
        if (r.decoded() >= doc.limits().maxDecodeBytes) return c;
        if (!r.next(p, n, page)) {
            c.end = true;
            return c;
        }
        if (n < from) continue;
        const std::string text = fold_case(p.text);
        // Moving on by one byte, not by the needle's length, counts overlaps: "aa" is found 3
        // times in "aaaa".
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++c.hits;
        c.next = n + 1;
    }
    return c;
}

}  // namespace dxview
