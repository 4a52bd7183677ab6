#include "writers/rtf_writer.h"

#include "host/cp437.h"
#include "host/utf8.h"
#include "writers/office_common.h"
#include "writers/paper.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace dxconv {

using namespace dxhost;

namespace {

// The RTF of one character.  \uN takes a signed 16-bit value.  The one
// fallback character (\uc1) for readers without Unicode is written as a hex
// escape: the Latin-1 byte where there is one, else '?'; as an escape it is
// a token of its own, which every reader skips exactly.
std::string rtf_of(char32_t cp) {
    if (cp == U'\\' || cp == U'{' || cp == U'}') return std::string{'\\', static_cast<char>(cp)};
    if (cp >= 0x20 && cp < 0x7F) return std::string(1, static_cast<char>(cp));
    int32_t n = cp > 0xFFFF ? 0xFFFD : static_cast<int32_t>(cp);
    if (n > 0x7FFF) n -= 0x10000;
    static const char hex[] = "0123456789abcdef";
    const unsigned fallback = cp >= 0xA0 && cp <= 0xFF ? static_cast<unsigned>(cp) : 0x3F;
    return "\\u" + std::to_string(n) + "\\'" + hex[fallback >> 4] + hex[fallback & 0xF];
}

}  // namespace

// The title, a file name in UTF-8, in the same escapes as the text: the
// file is ANSI, so anything outside ASCII goes as \uN.
void RtfWriter::put_title(std::string_view name) {
    for (size_t i = 0; i < name.size();) {
        const char32_t cp = next_code_point(name, i);
        if (cp < 0x20) continue;  // a control character has no place in a title
        body_.put(rtf_of(cp));
    }
}

RtfWriter::RtfWriter(std::ostream &out) : out_(out) {
    const Cp437 &cp = Cp437::instance();
    for (int c = 1; c < 256; ++c) {
        const uint8_t code = static_cast<uint8_t>(c);
        const std::string r = rtf_of(cp.code_point(code));
        table_.set(code, r);
        needsDelimiter_[c] = r.compare(0, 2, "\\u") != 0;
    }
    table_.set(0, "", 0);  // code 0 writes nothing
}

void RtfWriter::control(const char *word) {
    body_.put('\\');
    body_.put(word);
    delimit_ = true;
}

void RtfWriter::control(const char *word, int32_t value) {
    body_.put('\\');
    body_.put(word);
    char *p = body_.room(16);
    body_.advance(static_cast<size_t>(std::to_chars(p, p + 16, value).ptr - p));
    delimit_ = true;
}

void RtfWriter::begin(const DocumentInfo &info) {
    body_.put(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 ");
    body_.put(kFace);
    body_.put("{\\*\\falt ");
    body_.put(kFaceFallbacks[0]);
    body_.put("};}}\n{\\*\\generator dxconv;}\n{\\info{\\title ");
    put_title(info.baseName);
    body_.put("}}\n");
    // The page: letter size, the printable area from the left margin to
    // column 79, with the office formats' half column of room on the right
    // (a reader's stand-in for the fixed-pitch face may be a little wide).
    control("paperw", kPageWidth);
    control("paperh", kPageHeight);
    control("margl", kLeftMargin);
    control("margr", office_right_margin(geometry_of(Paper::Letter)));
    control("margt", geometry_of(Paper::Letter).marginTop);
    control("margb", geometry_of(Paper::Letter).marginBottom);
    // Past the last stop a tab goes to the next multiple of 8 columns.
    control("deftab", 8 * kTwipsPerColumn);
    body_.put('\n');
    delimit_ = false;
    control("plain");
    control("f", 0);
    control("fs", kDefaultHalfPoints);
    body_.put('\n');
    delimit_ = false;
}

void RtfWriter::end() {
    finder().end();
    settle();
    if (pagesPending_ > 0) before_content(chars_);  // the last breaks, as they came
    if (paraOpen_) control("par");
    body_.put("}\n");
    spill();
    out_.flush();
}

// The paragraph's properties, where they differ from those in force.
// Indents and tab positions count from the left margin, inside the printable
// area (columns_of), the right indent back from column 79; lines are exactly
// as far apart as the ruler's spacing or the type they are spaced by
// (kTypeItems, writers/page_layout.h: the largest of the part's characters,
// `type`, or the type in force where it has none) needs.
std::string RtfWriter::paragraph_properties(const ParaFormat &p, int32_t type) {
    const int32_t advance = line_advance(p.spacing, type ? type : chars_.halfPoints);
    if (paraWritten_ && p == writtenPara_ && advance == writtenAdvance_) return "";
    paraWritten_ = true;
    writtenPara_ = p;
    writtenAdvance_ = advance;
    const ParaColumns c = columns_of(p);
    std::string s;
    auto word = [&](const char *w, int32_t v) { s += '\\' + std::string(w) + std::to_string(v); };
    s += "\\pard";
    word("li", c.left * kTwipsPerColumn);
    word("ri", (kTextColumns - c.right) * kTwipsPerColumn);
    word("fi", (c.first - c.left) * kTwipsPerColumn);
    word("sl", -advance);  // exactly
    word("slmult", 0);
    s += p.align == Align::Centre ? "\\qc" : p.align == Align::Justify ? "\\qj" : "\\ql";
    for (const TabStop &t : p.tabs) {
        if (!stop_listed(p, t)) continue;
        if (t.kind == TabKind::Right)
            s += "\\tqr";
        else if (t.kind == TabKind::Decimal)
            s += "\\tqdec";
        word("tx", t.position - kLeftMargin);
    }
    return s + ' ';  // the delimiter of the last control word
}

// Hands on what is held, with the open paragraph's properties put where it
// began, and where each part of it split at an indent tab begins.
void RtfWriter::spill() {
    const std::string_view held = body_.view();
    if (pardPending_) {
        out_.put(held.substr(0, paraStart_));
        size_t from = paraStart_;
        for (size_t k = 0; k < splits_.size(); ++k) {
            out_.put(paragraph_properties(part_layout(splits_, k, layout()), partTypes_[k]));
            out_.put(held.substr(from, splits_[k].at - from));
            out_.put("\\par\n");
            from = splits_[k].at;
        }
        out_.put(paragraph_properties(part_layout(splits_, splits_.size(), layout()), paraType_));
        out_.put(held.substr(from));
        pardPending_ = false;
    } else {
        out_.put(held);
    }
    body_.clear();
    paraStart_ = 0;
    splits_.clear();
    partTypes_.clear();
    lineStarts_.clear();
    runCodes_.clear();
    spilled_ = paraOpen_;
}

// Where a line may begin in body_: at each character, or at a tab before it
// (the spaces, no-break spaces and page breaks between end the line
// before; a word too long for its line is cut within it).
void RtfWriter::note_line_start(size_t at) {
    if (!spilled_ && (lineStarts_.empty() || lineStarts_.back().end - 1 != counted_))
        lineStarts_.push_back({counted_, counted_ + 1, counted_, at, 0, 0, paraType_, 0});
}

// Where the characters of the run written at `at` in body_ stand, and
// their type: the first of them begins a line at the tab before it, if one
// is noted right before.
void RtfWriter::note_chars(const uint8_t *codes, size_t n, size_t at, int32_t type) {
    uint64_t m = 0;
    for (size_t i = 0; i < n; ++i) m += LineFinder::counted(codes[i]);
    if (m == 0) return;
    if (!spilled_) {
        uint64_t first = counted_;
        int32_t before = paraType_;
        if (!lineStarts_.empty() && lineStarts_.back().end - 1 == counted_) {
            lineStarts_.back().type = std::max(lineStarts_.back().type, type);
            ++first;
            before = std::max(before, type);
        }
        if (first < counted_ + m) {
            lineStarts_.push_back(
                {first, counted_ + m, counted_, at, runCodes_.size(), n, before, type});
            runCodes_.append(reinterpret_cast<const char *>(codes), n);
        }
    }
    counted_ += m;
    paraType_ = std::max(paraType_, type);
}

// The line start of `s` that `count` characters come before.
RtfWriter::LineStart RtfWriter::line_start(const LineStarts &s, uint64_t count) const {
    LineStart l{s.at, 0};
    uint64_t k = s.base;
    for (; l.code < s.n; ++l.code) {
        const uint8_t c = static_cast<uint8_t>(runCodes_[s.codes + l.code]);
        if (LineFinder::counted(c) && k++ == count) break;
        l.at += table_.get(c).size();
    }
    return l;
}

void RtfWriter::indent_tab(const ParaFormat &before) {
    if (finder().on_first_line() || spilled_ || !pardPending_) return;
    // The line in progress begins with the word after the characters of the
    // lines the finder has finished.
    const uint64_t first = finder().placed();
    auto w = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), first,
                              [](uint64_t v, const LineStarts &s) { return v < s.first; });
    if (w == lineStarts_.begin() || first >= (w - 1)->end) return;  // not written yet
    --w;
    const LineStart start = line_start(*w, first);
    size_t at = start.at;
    if (at == tab_.note && !tab_.afterBreak) {
        // The line begins at this tab (its place lay past the right
        // indent): the tab ended the line before, and goes as that line's
        // end; the part after it begins with the text after it.
        body_.truncate(tab_.from);
        delimit_ = tab_.delimit;
        at = tab_.from;
    }
    if (!splits_.empty() && splits_.back().at >= at) return;
    splits_.push_back({at, before});
    // The part before ends with the characters before the line; the next
    // begins with the line's.
    partTypes_.push_back(first == w->first ? w->typeBefore : std::max(w->typeBefore, w->type));
    if (first != w->first) {
        // The line begins inside a run: the run's rest is a note of its own.
        LineStarts rest = *w;
        rest.first = rest.base = first;
        rest.at = start.at;
        rest.codes += start.code;
        rest.n -= start.code;
        w->end = first;
        w->n = start.code;
        w = lineStarts_.insert(w + 1, rest);
    }
    paraType_ = 0;
    for (auto i = w; i != lineStarts_.end(); ++i) {
        i->typeBefore = paraType_;
        paraType_ = std::max(paraType_, i->type);
    }
}

// Writes what the characters need before the next content.  A paragraph's
// properties are those in force at its end (the left edge an indent tab
// moves, the type its lines are spaced by): its text is held until then,
// or until it holds kHoldBytes, and its properties are put before it.
void RtfWriter::before_content(const CharFormat &f, bool pages) {
    const bool atStart = !paraOpen_;
    if (!paraOpen_) {
        col_ = columns_of(layout()).first;
        hasLastTab_ = false;
        otherPitch_ = false;
        paraType_ = 0;
        spilled_ = false;
        paraStart_ = body_.size();
        pardPending_ = true;
        delimit_ = false;  // the properties end in a delimiter
    }
    for (; pages && pagesPending_ > 0; --pagesPending_) {
        control("page");
        // Breaks in a row at a paragraph's start: a reader takes them for
        // one break before the paragraph, so an empty line stands on each
        // empty page between.
        if (atStart && pagesPending_ > 1) control("line");
    }
    if (body_.size() >= kHoldBytes) spill();
    if (f.bold != written_.bold) f.bold ? control("b") : control("b", 0);
    if (f.italic != written_.italic) f.italic ? control("i") : control("i", 0);
    if (f.underline != written_.underline) f.underline ? control("ul") : control("ulnone");
    if (f.strike != written_.strike) f.strike ? control("strike") : control("strike", 0);
    if (f.halfPoints != written_.halfPoints) control("fs", f.halfPoints);
    written_ = f;
    paraOpen_ = true;
}

void RtfWriter::put_text(const uint8_t *codes, size_t n, const CharFormat &f) {
    before_content(f);
    if (delimit_) {
        // Only the first character can meet the control word before it.
        size_t i = 0;
        while (i < n && !codes[i]) ++i;
        if (i == n) return;
        if (needsDelimiter_[codes[i]]) body_.put(' ');
        delimit_ = false;
    }
    note_chars(codes, n, body_.size(), f.halfPoints);
    const int written = static_cast<int>(table_.write(body_, codes, n));
    col_ += written;
    otherPitch_ = otherPitch_ || (written > 0 && other_pitch(f));
}

void RtfWriter::put_no_break_space(const CharFormat &f) {
    before_content(f);
    body_.put("\\~");  // a control symbol: no delimiter follows
    delimit_ = false;
    ++col_;
    otherPitch_ = otherPitch_ || other_pitch(f);
}

void RtfWriter::put_tab(const CharFormat &f, const Item *after, size_t n) {
    tab_.afterBreak = pagesPending_ > 0;
    tab_.note = body_.size();
    if (paraOpen_) note_line_start(tab_.note);  // before the page breaks it writes
    before_content(f);
    tab_.from = body_.size();
    tab_.delimit = delimit_;
    const TabPlace place = place_tab(layout(), col_, after, n);
    if (tab_breaks_line(layout(), col_, place, after, n)) {
        control("line");
        col_ = columns_of(layout()).left;  // the next line, from its start
        hasLastTab_ = false;
        otherPitch_ = false;
        return;
    }
    // A right or decimal stop whose text is unseen (an indent tab's) may not
    // have room to line it up either: the reader then sets it straight
    // after the text before.
    const bool unseen = indentsFollow_ && place.stop && place.stop->kind != TabKind::Left;
    TabSpace space =
        space_at_tab(layout(), col_, place, hasLastTab_ ? &lastTab_ : nullptr, otherPitch_);
    if (unseen && space == TabSpace::None) space = TabSpace::Before;
    lastTab_ = place;
    // Nor does the column count know where that text ends: the reader
    // counts the line on in its own way, as after an overflowing tab.
    lastTab_.overflow = place.overflow || unseen;
    hasLastTab_ = true;
    if (space == TabSpace::Before) put_space();
    control("tab");
    if (space == TabSpace::After) put_space();
    col_ = place.column;
}

// A space that keeps a reader from setting the text after a tab straight
// after the text before it.
void RtfWriter::put_space() {
    if (delimit_) body_.put(' ');
    body_.put(' ');
    delimit_ = false;
}

// A page break goes out with what follows it (the page rule of every paged
// format, office_common.h): the text after it in the paragraph, or the next
// paragraph, which then begins the page with no empty line before it.
void RtfWriter::put_page_break(const CharFormat &) {
    ++pagesPending_;
    col_ = columns_of(layout()).left;  // the next page's line, from its start
    hasLastTab_ = false;
    otherPitch_ = false;
}

void RtfWriter::on_break(int32_t kind, int32_t flags) {
    finder().on_break(kind, flags);
    settle();
    if (kind != 1) return;  // the end of the document: end() closes the last paragraph
    if (!paraOpen_ && pagesPending_ > 0) {
        // Nothing but page breaks: no line of its own.
        ParagraphFeed::on_break(kind, flags);
        return;
    }
    before_content(chars_, false);  // a break at the end goes with the next paragraph
    control("par");
    body_.put('\n');
    delimit_ = false;
    paraOpen_ = false;
    spill();
    out_.maybe_flush();
    ParagraphFeed::on_break(kind, flags);
}

void RtfWriter::on_indents(int32_t left, int32_t right, int32_t first) {
    finder().on_indents(left, right, first);
    indentsFollow_ = true;
    ParagraphFeed::on_indents(left, right, first);
    indentsFollow_ = false;
}

// A ruler inside the paragraph: the text before it ends its paragraph.
void RtfWriter::end_piece() {
    control("par");
    body_.put('\n');
    delimit_ = false;
    paraOpen_ = false;
    spill();
}

}  // namespace dxconv
