/*
 * Builds DX test documents in two steps: frame30 and frame31 wrap a content string in one
 * generation's body framing, then doc_raw puts a header in front. The functions dx30 and dx31
 * chain the two with the matching mark. sample_content returns unframed content that still has to
 * go through one of them.
 */
#include "support/dx_doc.h"

#include <algorithm>

namespace dxt {

Bytes header(uint8_t mark, HeaderFill fill) {
    static constexpr std::string_view kFill = "header text that no reader should deliver. ";
    // The vector starts as 118 zero bytes, so HeaderFill::Zeros needs no branch of its own.
    Bytes h(kBodyStart);
    h[0] = mark;
    if (fill == HeaderFill::Text)
        for (size_t i = 1; i < kBodyStart; ++i)
            h[i] = static_cast<uint8_t>(kFill[i % kFill.size()]);
    return h;
}

Bytes doc_raw(uint8_t mark, const Bytes &body, HeaderFill fill) {
    Bytes d = header(mark, fill);
    d.insert(d.end(), body.begin(), body.end());
    return d;
}

Bytes frame30(std::string_view content, size_t recordLen) {
    Bytes out;
    // "abcde" with recordLen 2 gives records of 2, 2 and 1 bytes.
    size_t step = recordLen == 0 ? std::max<size_t>(content.size(), 1) : recordLen;
    for (size_t at = 0; at < content.size(); at += step) {
        size_t n = std::min(step, content.size() - at);
        // The length goes low byte first, 300 as 0x2C 0x01; 16 bits hold at most 65535.
        out.push_back(static_cast<uint8_t>(n & 0xFF));
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.insert(out.end(), content.begin() + static_cast<std::ptrdiff_t>(at),
                   content.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    return out;
}

Bytes frame31(std::string_view content, size_t lineLen) {
    Bytes out;
    for (size_t i = 0; i < content.size(); ++i) {
        out.push_back(static_cast<uint8_t>(content[i]));
        // "abcd" with lineLen 3 becomes "abc" CR LF "d": an incomplete last line gets no line end.
        if (lineLen != 0 && (i + 1) % lineLen == 0) {
            out.push_back(13);
            out.push_back(10);
        }
    }
    return out;
}

Bytes dx30(std::string_view content, size_t recordLen, HeaderFill fill) {
    return doc_raw(kMark30, frame30(content, recordLen), fill);
}

Bytes dx31(std::string_view content, size_t lineLen, HeaderFill fill) {
    return doc_raw(kMark31, frame31(content, lineLen), fill);
}

std::string sample_content(int paragraphs, int rulerEvery) {
    std::string c;
    for (int i = 0; i < paragraphs; ++i) {
        // Testing for 0 first also avoids a remainder by zero.
        if (rulerEvery == 0 ? i == 0 : i % rulerEvery == 0) {
            // Left column 1..5, right column 79, stops at columns 16 and 32.
            c += "|N" + std::to_string(i % 5 + 1) + "D4?E10C20AO";
        }
        // On from paragraph 0 and off in paragraph 2, so it stays on over two paragraph ends.
        if (i % 3 == 0) c += "{#";        // attribute 2 on
        if (i % 4 == 1) c += "{%";        // attribute 4 on
        if (i % 6 == 4) c += "{+|J";      // alignment 3 for this paragraph
        if (i % 8 == 5) c += "{'|Iin|I";  // mode 39: indent tabs
        c += "Paragraph " + std::to_string(i) + " says";
        if (i % 3 == 2) c += "{\"";       // attribute 2 off
        if (i % 5 == 3) c += "|Itabbed";  // a plain tab
        if (i % 4 == 2) c += "{$";        // attribute 4 off
        if (i % 8 == 5) c += "{&";        // mode 39 off
        if (i % 9 == 4) c += "{)eleven{(";
        if (i % 10 == 6) c += "{+ten{*";
        c += " something.|J";
    }
    return c;
}

}  // namespace dxt
