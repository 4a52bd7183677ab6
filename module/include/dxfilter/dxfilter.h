/*
 * dxfilter: a loadable import filter for DEC DX word-processing documents
 * ("DEC DX 3.0 and below" and "DEC DX 3.1").
 *
 * This is the whole binary interface between a viewer host and the module.
 * A host written in C or C++ against this header alone can load
 * libdxfilter.so, reach its entries through VwGetRtns and drive it.
 *
 * Platform: 64-bit Linux (LP64).  Every name below has C linkage.
 *
 * Lifecycle of one document, in the order the entries rely on:
 *   VwGetRtns (once)  ->  VwAllocProc  ->  VwLocalUp(hostFile)
 *   ->  VwSetUser, VwSetSoRtn (per routine)  ->  VwStreamOpen
 *   ->  VwStreamSection  ->  VwStreamRead ... (until SoBreak kind 2)
 *   ->  VwStreamClose  ->  VwLocalDown  ->  VwFreeProc
 * Between read calls: checkpoint with VwStreamTell + VwGetData, resume with
 * VwSetData + VwStreamSeek (on an instance opened on the same document).
 */
#ifndef DXFILTER_DXFILTER_H
#define DXFILTER_DXFILTER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define DX_EXPORT __attribute__((visibility("default")))
#else
#define DX_EXPORT
#endif

/* ------------------------------------------------------------------------ */
/* Handles and small types                                                  */
/* ------------------------------------------------------------------------ */

/* The host's user words: pointer-wide, so a host can pass a context pointer.
 * The filter only stores them and passes them back, last, in every routine
 * call. */
typedef uintptr_t VwUser;

/* How a routine travels into VwSetSoRtn.  The filter calls it through the
 * typed pointer of its routine id (the So*Fn types below). */
typedef void (*SoRtn)(void);

typedef struct DxProc DxProc;             /* the instance record, opaque   */
typedef struct VwCharStream VwCharStream; /* the stream record, opaque     */
typedef struct HostFileRec *HostFile;     /* the host's file               */

/* ------------------------------------------------------------------------ */
/* Host block files                                                         */
/* ------------------------------------------------------------------------ */

/* A HostFile points to a host record that begins with these seven operation
 * pointers; the host's own data may follow them.  Every operation returns 0
 * for success and anything else for failure.  Positions are unsigned 32-bit
 * byte offsets from the start of the file. */
struct HostFileRec {
    /* slot 0: called only by VwBlockClose / VwCharBlockClose; result
     * ignored. */
    int32_t (*close)(HostFile f);
    /* slot 1: read up to `wanted` bytes (2048 from the stream, at most 65535
     * from VwBlockRead) into `dest`; on success store the number read in
     * *count (never more than asked; 0 means the end of data).  The stream
     * treats a failure as the end of data. */
    int32_t (*read)(HostFile f, void *dest, uint32_t wanted, uint32_t *count);
    /* slot 2: never called by the filter. */
    void *slot2;
    /* slot 3: move the file; whence 0 = from the start, 2 = from the end
     * (VwBlockSeek passes its caller's value).  Note: whence comes before the
     * offset. */
    int32_t (*seek)(HostFile f, uint16_t whence, int32_t offset);
    /* slot 4: store the current position in *pos. */
    int32_t (*tell)(HostFile f, uint32_t *pos);
    /* slot 5: never called by the filter. */
    void *slot5;
    /* slot 6: open another file, taken from an open (parent) HostFile and
     * called without a handle in front.  `code` 1: `what` is the
     * NUL-terminated name as the caller gave it.  Code 9: `what` points to a
     * SiblingSpec (below).  `one` is always 1.  On success (0) the new handle
     * has been stored in *out. */
    int32_t (*open)(HostFile *out, int32_t code, const void *what, int32_t one);
};

/* What open code 9 receives: the parent file and a base name to find beside
 * it. */
typedef struct SiblingSpec {
    HostFile parent;
    char name[256]; /* NUL-terminated base name, at most 255 characters */
} SiblingSpec;

/* The failure value of the entries that return a handle (VwBlockOpen,
 * VwCharBlockOpen): the pointer value -1. */
#define VW_BAD_HOSTFILE ((HostFile)(intptr_t)-1)
#define VW_BAD_STREAM ((VwCharStream *)(intptr_t)-1)

/* ------------------------------------------------------------------------ */
/* Host records the filter writes into                                      */
/* ------------------------------------------------------------------------ */

/* Slot order of the entry table. */
enum {
    VW_SLOT_STREAM_OPEN = 0,
    VW_SLOT_STREAM_SECTION = 1,
    VW_SLOT_STREAM_READ = 2,
    VW_SLOT_STREAM_TELL = 3,
    VW_SLOT_STREAM_SEEK = 4,
    VW_SLOT_GET_INFO = 5,
    VW_SLOT_GET_DATA = 6,
    VW_SLOT_SET_DATA = 7,
    VW_SLOT_LOCAL_UP = 8,
    VW_SLOT_LOCAL_DOWN = 9,
    VW_SLOT_ALLOC_PROC = 10,
    VW_SLOT_FREE_PROC = 11,
    VW_SLOT_SET_USER = 12,
    VW_SLOT_SET_SO_RTN = 13,
    VW_SLOT_STREAM_CLOSE = 14,
    /* slots 15 and 16 are written as null */
    VW_SLOT_STREAM_READ_RECORD = 17,
    VW_SLOT_DO_SPECIAL = 18, /* written only for a host of version >= 19 */
    VW_SLOT_COUNT = 19
};

/* The host's entry table: 19 pointer-sized slots, filled by VwGetRtns.  Cast
 * a slot to the type of its entry (the Vw*Fn types below). */
typedef struct VwRtns {
    void (*slot[19])(void);
} VwRtns;

/* The host's file-information record, filled by VwStreamOpen. */
typedef struct VwFileInfo {
    uint16_t first;  /* set to 120 */
    uint16_t second; /* set to 1 */
    char name[44];   /* receives the format name; at most 21 bytes written */
} VwFileInfo;

/* One tab stop, handed to SoTab; it lives only for the call. */
typedef struct SoTabStop {
    int16_t type;      /* offset 0: 1, 2 or 4 */
    int16_t alignChar; /* offset 2: 0x2E (a full stop) for type 4, else 0 */
    int16_t leader;    /* offset 4: always 0x20 */
    int16_t unused;    /* offset 6: not written */
    int32_t position;  /* offset 8: twips */
} SoTabStop;

/* ------------------------------------------------------------------------ */
/* Host output routines                                                     */
/* ------------------------------------------------------------------------ */

/* Routine ids, for VwSetSoRtn.  Every routine returns int32_t; only
 * SoBreak's result is used.  The user words come last in every call.
 * Positions, indents and spacings are in twips (1440 to the inch). */
enum {
    SO_CHAR = 1,       /* SoCharFn: a code page 437 character, 0x20..0xFE  */
    SO_SPECIAL = 3,    /* SoSpecialFn: code 1 tab, 3 end of a word at a
                          paragraph end, 4 "|L" outside a keyword command,
                          6 a function sequence of type space; second
                          argument 1 */
    SO_ATTR = 4,       /* SoAttrFn: attribute 2, 4, 10 or 11; on 1 / off 0 */
    SO_PITCH = 5,      /* SoPitchFn: 240 / n for a horizontal pitch n      */
    SO_ALIGN = 6,      /* SoAlignFn: 1, 3 or 4                              */
    SO_INDENTS = 7,    /* SoIndentsFn: left, right, first line              */
    SO_TABS_BEGIN = 8, /* SoTabsBeginFn: opens a list of tab stops          */
    SO_TABS_END = 9,   /* SoTabsEndFn: closes it                            */
    SO_TAB = 10,       /* SoTabFn: one stop, between 8 and 9                */
    SO_MARGINS = 11,   /* SoMarginsFn: always 720, 11520                    */
    SO_BREAK = 13,     /* SoBreakFn: kind 1 paragraph end (answer 1 ends the
                          read call), kind 2 end of the document           */
    SO_SECTION = 26,   /* SoSectionFn: 0, from VwStreamSection              */
    SO_SPACING = 46    /* SoSpacingFn: 3, twips per line, 0, 0              */
};

#define SO_RTN_MIN_ID 1
#define SO_RTN_MAX_ID 65

typedef int32_t (*SoCharFn)(int32_t ch, VwUser u1, VwUser u2);
typedef int32_t (*SoSpecialFn)(int32_t code, int32_t one, VwUser u1, VwUser u2);
typedef int32_t (*SoAttrFn)(int32_t attr, int32_t on, VwUser u1, VwUser u2);
typedef int32_t (*SoPitchFn)(int32_t value, VwUser u1, VwUser u2);
typedef int32_t (*SoAlignFn)(int32_t align, VwUser u1, VwUser u2);
typedef int32_t (*SoIndentsFn)(int32_t left, int32_t right, int32_t first,
                               VwUser u1, VwUser u2);
typedef int32_t (*SoTabsBeginFn)(VwUser u1, VwUser u2);
typedef int32_t (*SoTabsEndFn)(VwUser u1, VwUser u2);
typedef int32_t (*SoTabFn)(const SoTabStop *stop, VwUser u1, VwUser u2);
typedef int32_t (*SoMarginsFn)(int32_t left, int32_t right, VwUser u1,
                               VwUser u2);
typedef int32_t (*SoBreakFn)(int32_t kind, int32_t zero, VwUser u1, VwUser u2);
typedef int32_t (*SoSectionFn)(int32_t zero, VwUser u1, VwUser u2);
typedef int32_t (*SoSpacingFn)(int32_t three, int32_t spacing, int32_t zero1,
                               int32_t zero2, VwUser u1, VwUser u2);

/* The default routine: does nothing and returns its first argument.  The
 * filter never calls a slot that holds SODummy (calling through a pointer of
 * another type is undefined); it takes the first argument as the result
 * instead, so an empty SoBreak slot answers 1 to kind 1.  A host may install
 * SODummy itself with the same effect. */
DX_EXPORT intptr_t SODummy(intptr_t first, ...);

/* A zero-filled block of `size` bytes, or null; the filter never calls it. */
DX_EXPORT void *SUAlloc(uint32_t size, intptr_t ignored);

/* ------------------------------------------------------------------------ */
/* Entries (reached through VwGetRtns; also exported by name)               */
/* ------------------------------------------------------------------------ */

/* Fills slots 0..17 (15 and 16 null); slot 18 (VwDoSpecial) only when
 * version >= 19.  Slot 18 is left as the host had it otherwise. */
DX_EXPORT void VwGetRtns(VwRtns *rtns, uint16_t version);

/* Fills *info (120, 1, the format name), gives the instance its starting
 * state, reads the generation mark (the first byte) and leaves the stream at
 * offset 118, the start of the body.  0 when open, -1 when the first byte
 * cannot be read (empty document or failing host). */
DX_EXPORT int32_t VwStreamOpen(VwCharStream *s, intptr_t ignored1,
                               intptr_t ignored2, VwFileInfo *info,
                               DxProc *p);
/* Calls SoSection(0); returns 0. */
DX_EXPORT int32_t VwStreamSection(VwCharStream *s, DxProc *p);
/* Decodes from where the stream stands up to a paragraph end whose SoBreak
 * answers 1, or to the end of the document (SoBreak kind 2).  Returns 0. */
DX_EXPORT int32_t VwStreamRead(VwCharStream *s, DxProc *p);
/* Stores the stream position into the checkpoint's savedPos; returns 0. */
DX_EXPORT int32_t VwStreamTell(VwCharStream *s, DxProc *p);
/* Moves the stream to savedPos; 0, or -1 when the host cannot move. */
DX_EXPORT int32_t VwStreamSeek(VwCharStream *s, DxProc *p);
/* Answers question `id` (1..12) into `answer`: 1 when known, 0 otherwise
 * with nothing written.  Ids 8 and 9 need 12 and 9 bytes, the rest at most
 * 4. */
DX_EXPORT int32_t VwGetInfo(void *answer, uint16_t id, DxProc *ignored);
/* Copies the 452-byte checkpoint (DxSave) out of / into the instance. */
DX_EXPORT void VwGetData(void *buf, DxProc *p);
DX_EXPORT void VwSetData(const void *buf, DxProc *p);
/* Binds a host file: stores a new stream (null when out of memory) in *out
 * and resets all 65 routine slots to SODummy.  The user words are kept. */
DX_EXPORT void VwLocalUp(HostFile f, VwCharStream **out, DxProc *p);
/* Unbinds: releases the stream and stores its host file (neither closed
 * nor moved) in *out. */
DX_EXPORT void VwLocalDown(VwCharStream *s, HostFile *out, DxProc *p);
/* A new, zero-filled instance, or null when memory is exhausted. */
DX_EXPORT DxProc *VwAllocProc(void);
/* Releases an instance; null is ignored.  The stream is not released. */
DX_EXPORT void VwFreeProc(DxProc *p);
DX_EXPORT void VwSetUser(VwUser u1, VwUser u2, DxProc *p);
/* Installs a routine for id 1..65 (null installs SODummy); any other id
 * changes nothing. */
DX_EXPORT void VwSetSoRtn(int16_t id, SoRtn rtn, DxProc *p);
/* The entries below do nothing. */
DX_EXPORT void VwStreamClose(VwCharStream *s, DxProc *p);
DX_EXPORT void VwStreamReadRecord(void *a, void *b, void *c);
DX_EXPORT void VwDoSpecial(intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4,
                           intptr_t a5, intptr_t a6, ...);
DX_EXPORT void VwGetSectionData(void *a, void *b);
DX_EXPORT void VwSetSectionData(void *a, void *b);

/* Typed forms of the entry-table slots. */
typedef int32_t (*VwStreamOpenFn)(VwCharStream *, intptr_t, intptr_t,
                                  VwFileInfo *, DxProc *);
typedef int32_t (*VwStreamSectionFn)(VwCharStream *, DxProc *);
typedef int32_t (*VwStreamReadFn)(VwCharStream *, DxProc *);
typedef int32_t (*VwStreamTellFn)(VwCharStream *, DxProc *);
typedef int32_t (*VwStreamSeekFn)(VwCharStream *, DxProc *);
typedef int32_t (*VwGetInfoFn)(void *, uint16_t, DxProc *);
typedef void (*VwGetDataFn)(void *, DxProc *);
typedef void (*VwSetDataFn)(const void *, DxProc *);
typedef void (*VwLocalUpFn)(HostFile, VwCharStream **, DxProc *);
typedef void (*VwLocalDownFn)(VwCharStream *, HostFile *, DxProc *);
typedef DxProc *(*VwAllocProcFn)(void);
typedef void (*VwFreeProcFn)(DxProc *);
typedef void (*VwSetUserFn)(VwUser, VwUser, DxProc *);
typedef void (*VwSetSoRtnFn)(int16_t, SoRtn, DxProc *);
typedef void (*VwStreamCloseFn)(VwCharStream *, DxProc *);
typedef void (*VwStreamReadRecordFn)(void *, void *, void *);
typedef void (*VwDoSpecialFn)(intptr_t, intptr_t, intptr_t, intptr_t,
                              intptr_t, intptr_t, ...);
typedef void (*VwGetRtnsFn)(VwRtns *, uint16_t);

/* Sizes that VwGetInfo reports. */
#define DX_SAVE_SIZE 452
#define DX_INIT_SIZE 296
#define VW_DX_OVERLAY_ID_SIZE 440

/* ------------------------------------------------------------------------ */
/* Stream and file operations                                               */
/* ------------------------------------------------------------------------ */

/* A new stream over f at position 0 with nothing buffered; null when out of
 * memory. */
DX_EXPORT VwCharStream *VwBlockToChar(HostFile f);
/* Releases the stream (buffered bytes are dropped) and returns its file,
 * neither closed nor moved. */
DX_EXPORT HostFile VwCharToBlock(VwCharStream *s);
/* The next byte 0..255, or -1 at the end of data or when the host fails.
 * Reads at the end keep returning -1 for ever. */
DX_EXPORT int32_t vxgetc(VwCharStream *s);
/* The refill behind vxgetc (called when the buffer is used up). */
DX_EXPORT int32_t vxfilbuf(VwCharStream *s);
/* Steps back one byte, directly after a read, at most once per read. */
DX_EXPORT void vxungetc(VwCharStream *s);
/* whence 1: from the current position; 2: from the end; any other value:
 * from the start.  0 when done, -1 when the host fails to move or tell. */
DX_EXPORT int32_t VwCharSeek(VwCharStream *s, int32_t offset, int16_t whence);
DX_EXPORT uint32_t VwCharTell(VwCharStream *s);
/* A new stream over a file opened beside the stream's own with VwBlockOpen;
 * VW_BAD_STREAM on failure. */
DX_EXPORT VwCharStream *VwCharBlockOpen(VwCharStream *s, const char *name,
                                        int16_t value);
/* Releases the stream and closes its file; 0. */
DX_EXPORT int32_t VwCharBlockClose(VwCharStream *s);
/* Opens `name` through the parent's open (code 1); when that fails, retries
 * with code 9 and the base name (after the last '\\', '/' or ':').  Returns
 * VW_BAD_HOSTFILE on an empty name, on failure, or when the base name does
 * not fit SiblingSpec.name (more than 255 characters). */
DX_EXPORT HostFile VwBlockOpen(HostFile parent, const char *name,
                               int16_t value);
/* 0 when the host's read succeeds, else -1; the host's count, cut to 16 bits,
 * is stored in *count (0 when the read fails). */
DX_EXPORT int32_t VwBlockRead(HostFile f, void *dest, uint16_t wanted,
                              uint16_t *count);
DX_EXPORT int32_t VwBlockSeek(HostFile f, int32_t offset, uint16_t whence);
/* The host's position; 0xFFFFFFFF when its tell fails. */
DX_EXPORT uint32_t VwBlockTell(HostFile f);
/* Calls the host's close, ignores its result; 0. */
DX_EXPORT int32_t VwBlockClose(HostFile f);

/* ------------------------------------------------------------------------ */
/* Decoder functions                                                        */
/* ------------------------------------------------------------------------ */

/* The next content byte of the document body (framing removed), or -1. */
DX_EXPORT int32_t dxgetc(VwCharStream *s, DxProc *p);
/* The DX 3.1 step of dxgetc whatever the instance's generation. */
DX_EXPORT int32_t dxgetc_31(VwCharStream *s, DxProc *p);
/* Reads one ruler record (stream on the byte after "|N") and sends its
 * layout; returns 1. */
DX_EXPORT int32_t get_ruler(VwCharStream *s, DxProc *p);
/* Reads a character escape of set 2, 3 or 4 through its "M" and returns its
 * code page 437 code, or 0 for none. */
DX_EXPORT int32_t do_char_thing(VwCharStream *s, int32_t set, DxProc *p);
/* Acts on a mode-escape code (34..43 act: result 1; others: 0). */
DX_EXPORT int32_t dx_check_mode(int32_t code, uint8_t *tabSeen,
                                VwCharStream *s, DxProc *p);

/* ------------------------------------------------------------------------ */
/* Constant tables                                                          */
/* ------------------------------------------------------------------------ */

/* 10 entries of 44 bytes: id (16-bit, native order), 0x78, NUL-padded name.
 * Entry 0: 0x03FD "DEC DX 3.0 and below"; entry 1: 0x0435 "DEC DX 3.1". */
DX_EXPORT extern const uint8_t VwDxOverlayId[440];
/* The character maps: set 2 (0..95), set 3 (96..191), set 4 (192..223), the
 * bar map (224..235); 236..295 are 0. */
DX_EXPORT extern const uint8_t DxInit[296];

/* ------------------------------------------------------------------------ */
/* The checkpoint record                                                    */
/* ------------------------------------------------------------------------ */

/* The first 452 bytes of DxProc, as VwGetData writes them.  The offsets are
 * part of the interface (a host may keep checkpoints on disk). */
typedef struct DxSave {
    uint32_t savedPos;      /*   0 */
    int16_t recCount;       /*   4 */
    uint32_t rulerPos;      /*   8 */
    int16_t rulerRecCount;  /*  12 */
    int32_t leftIndent;     /*  16 */
    int32_t rightIndent;    /*  20 */
    int32_t firstIndent;    /*  24 */
    int32_t tabPos[100];    /*  28 */
    uint16_t lineSpacing;   /* 428 */
    uint8_t attr2On;        /* 430 */
    uint8_t attr4On;        /* 431 */
    uint8_t attr11On;       /* 432 */
    uint8_t attr10On;       /* 433 */
    uint8_t curAlign;       /* 434 */
    int16_t lookAheadState; /* 436 */
    uint16_t modeBits;      /* 438 */
    uint16_t mode39On;      /* 440 */
    uint8_t reserved[10];   /* 442..451: copied with the rest, never used */
} DxSave;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* DXFILTER_DXFILTER_H */
