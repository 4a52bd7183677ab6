// The bounds the server keeps, per document, per request and in total.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dxview {

struct ServerBounds {
    // Per document: checkpoints kept in its index, and their bytes.  When
    // the index is full every other checkpoint is dropped and the distance
    // between them doubles, so a jump decodes at most that distance and the
    // index stays within its bound whatever the document's size.
    size_t maxCheckpoints = 65536;
    size_t maxDocumentIndexBytes = 8 * 1024 * 1024;
    uint32_t checkpointBytes = 16 * 1024;  // first distance, in document bytes
    // Characters of one paragraph shown; the rest are counted and reported.
    size_t maxParagraphItems = 256 * 1024;

    // Per request: what one answer may hold and decode.  A request that
    // reaches a bound is cut; the answer says where to go on from.
    size_t maxResponseBytes = 1024 * 1024;
    uint32_t maxParagraphs = 500;
    uint64_t maxDecodeBytes = 64ull * 1024 * 1024;

    // In total: open documents (each with its index) and the bytes of all
    // their indexes; the least recently used document is dropped first.
    size_t maxDocuments = 32;
    size_t maxIndexBytes = 128 * 1024 * 1024;
    // The background index pass works on the document last asked for, and
    // only while it was asked for within this many seconds and not left
    // (the page says so when the reader moves on): the pass of a document
    // nobody reads stops, at a paragraph, and goes on when it is asked for
    // again.  0: indexes move on only by the requests themselves.
    unsigned indexIdleSeconds = 10;

    // The library: files listed at most, directory depth at most.
    size_t maxLibraryEntries = 5000;
    int maxLibraryDepth = 16;
};

}  // namespace dxview
