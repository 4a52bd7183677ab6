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
 *
 * What comes when.  Every output reaches the host through its routines
 * (SoChar ... SoSpacing below), synchronously, on the thread of the entry
 * that the host called:
 *   - VwStreamSection: exactly one SoSection(0).
 *   - VwStreamRead, at its start: when the call starts neither at 0 nor at
 *     the body (offset 118) and a ruler has been met, that ruler's calls
 *     again, as for a ruler record below (its "E" and "G" alignments only
 *     when they differ from the one in force); then one SoAttr(code, 1) for
 *     each attribute in force, in the order 2, 4, 11, 10.  Then the document's
 *     content in its order, up to SoBreak(SO_BREAK_PARAGRAPH) answered with
 *     SO_BREAK_STOP, or to SoBreak(SO_BREAK_END).
 *   - A ruler record in the body: SoSpacing and SoAlign as its letters come,
 *     then SoTabsBegin, one SoTab per stop, SoTabsEnd (also with no stop),
 *     SoMargins(720, 11520), and zero, one or two SoIndents.
 *   - A paragraph end: SoSpecial(SO_SPECIAL_WORD_END) when due, the ruler's
 *     calls when an indent tab's indents are to be undone,
 *     SoBreak(SO_BREAK_PARAGRAPH, 0),
 *     and SoAlign(SO_ALIGN_1) after it when alignment 3 was in force and the
 *     host did not stop there.  In mode 39 joined lines give SoChar(0x20)
 *     instead of the break.
 *   - A tab: SoSpecial(SO_SPECIAL_TAB); an indent tab (mode 39) also, or
 *     only, SoIndents with the next tab stop as the left indent.
 *   - Mode escapes: SoAttr (on 1 / off 0), and SoAlign(SO_ALIGN_3) unless it
 *     is in force already; keyword commands: SoPitch, SoSpacing,
 *     SoAlign(SO_ALIGN_4); function sequences: SoSpecial(SO_SPECIAL_6) and
 *     SoChar of translated characters; hidden text gives nothing.
 * No other entry calls a routine.  Only SoBreak's answer is used.
 *
 * Calling entries from inside a routine.  While a routine runs, a host may
 * call VwStreamTell, VwCharTell, VwGetData and VwGetInfo on the instance and
 * stream being read.  They answer what the decoder stands on at that
 * moment, as they would with no text run in progress: inside SoChar, the
 * position after the character handed over and the record count after it;
 * inside any other routine, wherever the decoder stands in what made the
 * call (inside a control sequence; after the call's first byte for the
 * SoAttr announcements; after "|J" inside SoBreak(SO_BREAK_PARAGRAPH),
 * where a stop leaves the stream too).  The one exception is the last ruler
 * re-sent at the start of a read call or at a paragraph end: when the
 * instance holds that ruler's calls from an earlier clean reading, it plays
 * them back without moving the stream, so inside those SoSpacing, SoAlign,
 * SoTabsBegin, SoTab, SoTabsEnd, SoMargins and SoIndents calls the position
 * is where the read call stands, not inside the old ruler, and the layout
 * values in VwGetData are already those the ruler sets.  The calls and
 * their arguments are the same either way.  A checkpoint made inside a routine is no place to resume from: the
 * working state of the read call (tab context, paragraph flags) is not
 * part of it.  Resume only from checkpoints taken between read calls.
 * VwSetUser and VwSetSoRtn may be called too: from inside SoChar, the rest
 * of the stretch of plain text in progress may still go to the old routine
 * with the old user words (they are read once per stretch, for speed);
 * every call after that stretch, and every call after a change made inside
 * another routine, uses the new ones.  No other entry on the same instance
 * or stream (VwStreamRead, VwStreamSeek, VwSetData, VwCharSeek, vxgetc,
 * VwLocalDown, VwFreeProc, ...) may be called from inside a routine: the
 * read call in progress holds the stream and the state.  Every routine
 * returns to its caller: a host must not leave one by longjmp or a C++
 * exception (the module is C code to its callers and cleans nothing up).
 *
 * Null and failure values.  No entry crashes or loses memory on a null
 * pointer.  A null instance, stream or record makes an entry do nothing:
 * entries with a result give their failure (-1, 0xFFFFFFFF, VW_BAD_*, null)
 * or, where the result is fixed (VwStreamRead, VwStreamTell,
 * VwStreamSection: 0), that value; a null out-pointer is not written and
 * nothing is made that would be stored through it.  The stream and file
 * operations (vxgetc ... VwBlockClose, dxgetc, dxgetc_31) take
 * VW_BAD_STREAM and VW_BAD_HOSTFILE like null.  Entry by entry below.
 */
/* clang-format off */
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

/* The `whence` of a move: from the start, from the current position, from
 * the end.  The stream asks the host only for VW_SEEK_SET and VW_SEEK_END
 * (it makes VW_SEEK_CUR absolute itself); VwBlockSeek passes its caller's
 * value as it is. */
#define VW_SEEK_SET 0
#define VW_SEEK_CUR 1
#define VW_SEEK_END 2

/* The block size in which the stream reads the host file. */
#define VW_STREAM_BLOCK 2048

/* The codes of the host's open: what `what` points to. */
#define VW_OPEN_BY_NAME 1 /* the NUL-terminated name as the caller gave it */
#define VW_OPEN_SIBLING 9 /* a SiblingSpec: a base name beside `parent`  */

/* The room for a base name in SiblingSpec, its NUL included. */
#define VW_SIBLING_NAME_SIZE 256

/* A HostFile points to a host record that begins with these seven operation
 * pointers; the host's own data may follow them.  Every operation returns 0
 * for success and anything else for failure.  Positions are unsigned 32-bit
 * byte offsets from the start of the file.  A null operation pointer counts
 * as an operation that fails. */
struct HostFileRec {
    /* slot 0: called only by VwBlockClose / VwCharBlockClose; result
     * ignored. */
    int32_t (*close)(HostFile f);
    /* slot 1: read up to `wanted` bytes (2048 from the stream, at most 65535
     * from VwBlockRead) into `dest`; on success store the number read in
     * *count (never more than asked; 0 means the end of data).  The stream
     * treats a failure as the end of data.  A count above `wanted` is not
     * believed beyond `wanted`. */
    int32_t (*read)(HostFile f, void *dest, uint32_t wanted, uint32_t *count);
    /* slot 2: never called by the filter. */
    void *slot2;
    /* slot 3: move the file; whence VW_SEEK_SET (0) = from the start,
     * VW_SEEK_END (2) = from the end (VwBlockSeek passes its caller's
     * value).  Note: whence comes before the offset. */
    int32_t (*seek)(HostFile f, uint16_t whence, int32_t offset);
    /* slot 4: store the current position in *pos. */
    int32_t (*tell)(HostFile f, uint32_t *pos);
    /* slot 5: never called by the filter. */
    void *slot5;
    /* slot 6: open another file, taken from an open (parent) HostFile and
     * called without a handle in front.  `code` VW_OPEN_BY_NAME (1): `what`
     * is the NUL-terminated name as the caller gave it.  VW_OPEN_SIBLING
     * (9), tried only after code 1 failed: `what` points to a SiblingSpec
     * (below).  `one` is always 1 (what it selects is the
     * host's).  On success (0) the new handle has been stored in *out; a
     * success that leaves *out null (the filter clears it before the call)
     * or stores VW_BAD_HOSTFILE counts as a failure.  How the host finds the
     * file for either code is its own business. */
    int32_t (*open)(HostFile *out, int32_t code, const void *what, int32_t one);
};

/* What open code 9 receives: the parent file and a base name to find beside
 * it. */
typedef struct SiblingSpec {
    HostFile parent;
    char name[VW_SIBLING_NAME_SIZE]; /* NUL-terminated base name, at most
                                        255 characters */
} SiblingSpec;

/* The failure value of the entries that return a handle (VwBlockOpen,
 * VwCharBlockOpen): the pointer value -1.  Never a usable handle: the
 * stream and file operations treat it like null. */
#define VW_BAD_HOSTFILE ((HostFile)(intptr_t)-1)
#define VW_BAD_STREAM ((VwCharStream *)(intptr_t)-1)

/* The failure value of the entries that return a position (VwBlockTell,
 * VwCharTell); it cannot be told from the position 0xFFFFFFFF. */
#define VW_BAD_POSITION 0xFFFFFFFFu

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
    VW_SLOT_NULL_15 = 15, /* written as null */
    VW_SLOT_NULL_16 = 16, /* written as null */
    VW_SLOT_STREAM_READ_RECORD = 17,
    VW_SLOT_DO_SPECIAL = 18, /* written only for a host of version >= 19 */
    VW_SLOT_COUNT = 19
};

/* The first host interface version whose entry table has slot 18. */
#define VW_VERSION_DO_SPECIAL 19

/* The host's entry table: VW_SLOT_COUNT pointer-sized slots, filled by
 * VwGetRtns.  Cast a slot to the type of its entry (the Vw*Fn types below).
 * A host of a version below 19 needs slots 0..17 only. */
typedef struct VwRtns {
    void (*slot[VW_SLOT_COUNT])(void);
} VwRtns;

/* What VwStreamOpen writes into the two numbers of VwFileInfo.  They are
 * fixed values for the host's use; the filter attaches no meaning to them.
 * The name array must hold at least VW_DX_NAME_MAX bytes; the record has
 * VW_FILE_INFO_NAME_SIZE. */
#define VW_FILE_INFO_FIRST 120
#define VW_FILE_INFO_SECOND 1
#define VW_FILE_INFO_NAME_SIZE 44

/* The host's file-information record, filled by VwStreamOpen. */
typedef struct VwFileInfo {
    uint16_t first;  /* set to VW_FILE_INFO_FIRST (120) */
    uint16_t second; /* set to VW_FILE_INFO_SECOND (1) */
    char name[VW_FILE_INFO_NAME_SIZE]; /* receives the format name,
                                          VW_DX_NAME_30 or VW_DX_NAME_31; at
                                          most 21 bytes written */
} VwFileInfo;

/* Tab stop types, from the ruler's stop letters.  The filter passes the
 * numbers through and aligns nothing; how a stop aligns is the host's.
 * The converter shipped with the module reads them as noted. */
#define SO_TAB_TYPE_1 1 /* ruler letters "C" and "H"; read as a left stop  */
#define SO_TAB_TYPE_2 2 /* ruler letter "B"; read as a right stop          */
#define SO_TAB_TYPE_4 4 /* ruler letter "A", with alignChar '.'; read as a
                           decimal stop lining up on alignChar              */
#define SO_TAB_ALIGN_CHAR 0x2E /* alignChar of type 4: a full stop          */
#define SO_TAB_LEADER 0x20     /* the leader of every stop: a space         */

/* One tab stop, handed to SoTab; it lives only for the call. */
typedef struct SoTabStop {
    int16_t type;      /* offset 0: SO_TAB_TYPE_1, _2 or _4 */
    int16_t alignChar; /* offset 2: SO_TAB_ALIGN_CHAR (0x2E) for type 4,
                          else 0 */
    int16_t leader;    /* offset 4: always SO_TAB_LEADER (0x20) */
    int16_t unused;    /* offset 6: not written */
    int32_t position;  /* offset 8: twips from the page's left edge, a
                          ruler column times 144 */
} SoTabStop;

/* ------------------------------------------------------------------------ */
/* Host output routines                                                     */
/* ------------------------------------------------------------------------ */

/* Routine ids, for VwSetSoRtn.  Every routine returns int32_t; only
 * SoBreak's result is used.  The user words come last in every call.
 * Positions, indents and spacings are in twips (1440 to the inch).  The
 * filter calls these 13 of the 65 ids; the others are never called. */
enum {
    SO_CHAR = 1,       /* SoCharFn: a code page 437 character (below)      */
    SO_SPECIAL = 3,    /* SoSpecialFn: an SO_SPECIAL_* code; second
                          argument 1 */
    SO_ATTR = 4,       /* SoAttrFn: an SO_ATTR_* code; on 1 / off 0        */
    SO_PITCH = 5,      /* SoPitchFn: 240 / n for a horizontal pitch n      */
    SO_ALIGN = 6,      /* SoAlignFn: SO_ALIGN_1, _3 or _4                  */
    SO_INDENTS = 7,    /* SoIndentsFn: left, right, first line              */
    SO_TABS_BEGIN = 8, /* SoTabsBeginFn: opens a list of tab stops          */
    SO_TABS_END = 9,   /* SoTabsEndFn: closes it                            */
    SO_TAB = 10,       /* SoTabFn: one stop, between 8 and 9                */
    SO_MARGINS = 11,   /* SoMarginsFn: always 720, 11520                    */
    SO_BREAK = 13,     /* SoBreakFn: SO_BREAK_PARAGRAPH (answer
                          SO_BREAK_STOP ends the read call) or SO_BREAK_END */
    SO_SECTION = 26,   /* SoSectionFn: 0, from VwStreamSection              */
    SO_SPACING = 46    /* SoSpacingFn: 3, twips per line, 0, 0              */
};

#define SO_RTN_MIN_ID 1
#define SO_RTN_MAX_ID 65

/* Units.  A ruler counts in columns of 144 twips (a tenth of an inch);
 * DX_RIGHT_EDGE is column 79. */
#define DX_TWIPS_PER_INCH 1440
#define DX_TWIPS_PER_COLUMN 144
#define DX_RIGHT_EDGE 11376

/* SoChar(ch): ch is a code page 437 code: text bytes of the document
 * unchanged (0x20..0xFE except the lead bytes 0x7B and 0x7C; bytes below
 * 0x20 are never text), characters of the DEC character sets translated
 * through DxInit (0x01..0xFE, never 0x7E; code page 437 graphics below 0x20
 * included), "@" (0x40) from a filler pair that is not one, and a space
 * (0x20) for a joined line end.  Which font shows them is the host's. */

/* SoSpecial(code, count): a character that is not text, `count` (always 1)
 * times.  The filter passes the
 * code through; what it shows is the host's (the converter shipped with the
 * module reads each as noted). */
#define SO_SPECIAL_TAB 1      /* "|I": to the next tab stop; also before an
                                 indent tab that follows text             */
#define SO_SPECIAL_WORD_END 3 /* a word that ended at a paragraph end in
                                 mode 39 (not after a hyphen): nothing
                                 visible; a joining space may follow as
                                 SoChar(0x20)                             */
#define SO_SPECIAL_4 4        /* "|L" standing outside a keyword command
                                 (not in mode 39, not silenced); read as a
                                 page break                               */
#define SO_SPECIAL_6 6        /* a function sequence of type space
                                 ("|H", space, space, ..., "M"); read as a
                                 space that does not break                */

/* SoAttr(attr, on): a character attribute switched on (1) or off (0) by the
 * DX mode escapes; attributes in force are announced again with on = 1 at
 * the start of every read call.  Which rendering each one selects is the
 * host's: the filter only passes the number.  The converter shipped with
 * the module reads them as noted.  Unbalanced escapes pass as they come. */
#define SO_ATTR_2 2   /* mode escape "{#" on, "{" 0x22 off; read as bold */
#define SO_ATTR_4 4   /* "{%" on, "{$" off; read as underline           */
#define SO_ATTR_10 10 /* "{+" on, "{*" off; read as italic              */
#define SO_ATTR_11 11 /* "{)" on, "{(" off; read as struck through     */

/* SoAlign(align): paragraph alignment, passed through for the host to
 * render (the converter shipped with the module reads them as noted). */
#define SO_ALIGN_1 1 /* ruler letter "E"; also after the paragraph end that
                        closes an alignment 3; read as flush left         */
#define SO_ALIGN_3 3 /* ruler letter "J", or mode escape "{+" right before
                        "|J" (then for one paragraph); read as centred    */
#define SO_ALIGN_4 4 /* ruler letter "G", or the justification keyword
                        command switched on; read as justified            */

/* SoIndents(left, right, first): twips.  left from the page's left edge;
 * right measured back from DX_RIGHT_EDGE (it is DX_RIGHT_EDGE minus the
 * right text edge, 0 for column 79); first: the first line's indent from
 * the page's left edge.  Comes after a ruler's tab list (once or twice) and
 * at indent tabs. */

/* SoMargins(left, right): always these two values, after every ruler's tab
 * list: half an inch and eight inches.  What the host makes of them (a page
 * of 8.5 inches, say) is its own. */
#define SO_MARGIN_LEFT 720
#define SO_MARGIN_RIGHT 11520

/* SoPitch(value): 240 / n for a horizontal-pitch keyword command with the
 * number n, 1..20 (integer division: 240, 120, ..., 12); what a pitch value
 * means for the host's type is its own. */

/* SoSpacing(kind, spacing, before, after): line spacing in twips per line,
 * from a ruler (SO_SPACING_SINGLE .. _HALF by its letter) or from a
 * vertical-pitch command (1440 / n, n 1..20).  `kind` is always
 * SO_SPACING_KIND (3); `before` and `after` (room before and after a
 * paragraph, as a host may read them) are always 0: their meaning is the
 * host's. */
#define SO_SPACING_KIND 3
#define SO_SPACING_SINGLE 240    /* ruler letter "D" */
#define SO_SPACING_ONE_HALF 360  /* "K" */
#define SO_SPACING_DOUBLE 480    /* "F" */
#define SO_SPACING_HALF 120      /* "M" */

/* SoBreak(kind, flags): `flags` is always 0. */
#define SO_BREAK_PARAGRAPH 1 /* "|J"; the answer SO_BREAK_STOP ends the read
                                call there, any other goes on            */
#define SO_BREAK_END 2       /* the end of the data, or two 0xFF bytes; the
                                read call ends whatever the answer       */
#define SO_BREAK_STOP 1

/* SoSection(section): the document's one section, always 0. */

typedef int32_t (*SoCharFn)(int32_t ch, VwUser u1, VwUser u2);
typedef int32_t (*SoSpecialFn)(int32_t code, int32_t count, VwUser u1, VwUser u2);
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
typedef int32_t (*SoBreakFn)(int32_t kind, int32_t flags, VwUser u1, VwUser u2);
typedef int32_t (*SoSectionFn)(int32_t section, VwUser u1, VwUser u2);
typedef int32_t (*SoSpacingFn)(int32_t kind, int32_t spacing, int32_t before,
                               int32_t after, VwUser u1, VwUser u2);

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
 * version >= VW_VERSION_DO_SPECIAL.  Slot 18 is left as the host had it
 * otherwise.  A null table is ignored. */
DX_EXPORT void VwGetRtns(VwRtns *rtns, uint16_t version);

/* Fills *info (120, 1, the format name; the two numbers also when the open
 * fails), gives the instance its starting
 * state, reads the generation mark (the first byte: DX_MARK_30 for DX 3.0
 * and below, anything else DX 3.1) and leaves the stream at DX_BODY_START,
 * the start of the body.  0 when open, -1 when the first byte cannot be read
 * (empty document or failing host), or for a null stream or instance.  No
 * other byte of the header is examined: any file "opens".  A null info is
 * allowed (nothing is written there). */
DX_EXPORT int32_t VwStreamOpen(VwCharStream *s, intptr_t ignored1,
                               intptr_t ignored2, VwFileInfo *info,
                               DxProc *p);
/* Calls SoSection(0); returns 0 (also for a null instance: no call). */
DX_EXPORT int32_t VwStreamSection(VwCharStream *s, DxProc *p);
/* Decodes from where the stream stands up to a paragraph end whose SoBreak
 * answers 1, or to the end of the document (SoBreak kind 2).  Returns 0;
 * with a null stream or instance it calls nothing.  See "What comes when"
 * at the top. */
DX_EXPORT int32_t VwStreamRead(VwCharStream *s, DxProc *p);
/* Stores the stream position into the checkpoint's savedPos; returns 0
 * (with a null stream or instance nothing is stored). */
DX_EXPORT int32_t VwStreamTell(VwCharStream *s, DxProc *p);
/* Moves the stream to savedPos; 0, or -1 when the host cannot move (the
 * stream's position is savedPos all the same; its next read asks the host
 * to move there again) or for a null stream or instance. */
DX_EXPORT int32_t VwStreamSeek(VwCharStream *s, DxProc *p);
/* Answers question `id` (VW_INFO_*, 1..12) into `answer`: 1 when known, 0
 * otherwise (or for a null answer) with nothing written.  Ids 8 and 9 need
 * 12 and 9 bytes, the rest at most 4 (VW_INFO_ANSWER_MAX covers all). */
DX_EXPORT int32_t VwGetInfo(void *answer, uint16_t id, DxProc *ignored);
/* Copies the 452-byte checkpoint (DxSave) out of / into the instance.
 * VwSetData copies without any check.  A null buffer or instance: nothing
 * is copied. */
DX_EXPORT void VwGetData(void *buf, DxProc *p);
DX_EXPORT void VwSetData(const void *buf, DxProc *p);
/* Binds a host file: stores a new stream (null when out of memory, or when
 * f is null or VW_BAD_HOSTFILE) in *out and resets all 65 routine slots to
 * SODummy, so routines installed before are lost.  The user words are kept.
 * With a null out no stream is made (it could never be released); the slots
 * are reset all the same.  With a null instance only the stream is made. */
DX_EXPORT void VwLocalUp(HostFile f, VwCharStream **out, DxProc *p);
/* Unbinds: releases the stream and stores its host file (neither closed
 * nor moved) in *out.  A null out: the stream is released all the same.  A
 * null stream: null is stored. */
DX_EXPORT void VwLocalDown(VwCharStream *s, HostFile *out, DxProc *p);
/* A new, zero-filled instance, or null when memory is exhausted.  Besides
 * the stream of VwLocalUp it is the only memory the filter takes; nothing
 * is allocated while decoding. */
DX_EXPORT DxProc *VwAllocProc(void);
/* Releases an instance; null is ignored.  The stream is not released. */
DX_EXPORT void VwFreeProc(DxProc *p);
/* Stores the two user words, which come back last in every routine call;
 * a null instance is ignored. */
DX_EXPORT void VwSetUser(VwUser u1, VwUser u2, DxProc *p);
/* Installs a routine for id SO_RTN_MIN_ID..SO_RTN_MAX_ID (null installs
 * SODummy); any other id, or a null instance, changes nothing. */
DX_EXPORT void VwSetSoRtn(int16_t id, SoRtn rtn, DxProc *p);
/* The entries below do nothing (their arguments are ignored). */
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

/* The questions of VwGetInfo and what each answers.  Every number is
 * written in the platform's byte order. */
enum {
    VW_INFO_SAVE_SIZE = 1,     /* uint16: DX_SAVE_SIZE (452), the bytes that
                                  VwGetData and VwSetData copy             */
    VW_INFO_2 = 2,             /* uint16: VW_INFO_2_VALUE (464)            */
    VW_INFO_INIT_SIZE = 3,     /* uint16: DX_INIT_SIZE (296), the size of
                                  the table DxInit                         */
    VW_INFO_4 = 4,             /* uint16: VW_INFO_4_VALUE (400)            */
    VW_INFO_OVERLAY_SIZE = 5,  /* uint16: VW_DX_OVERLAY_ID_SIZE (440), the
                                  size of the table VwDxOverlayId          */
    VW_INFO_TYPE_COUNT = 6,    /* uint16: 2, the file types the filter reads
                                  (entries in VwDxOverlayId)               */
    VW_INFO_TYPE_IDS = 7,      /* two uint16: the ids of those types,
                                  VW_DX_TYPE_30 and VW_DX_TYPE_31, in the
                                  table's order                            */
    VW_INFO_BUILD_DATE = 8,    /* VW_INFO_BUILD_DATE_SIZE bytes: the build
                                  date "Oct 12 1995", NUL-terminated       */
    VW_INFO_BUILD_TIME = 9,    /* VW_INFO_BUILD_TIME_SIZE bytes: the build
                                  time "16:51:02", NUL-terminated          */
    VW_INFO_10 = 10,           /* uint16: 0                                */
    VW_INFO_11 = 11,           /* uint16: 0                                */
    VW_INFO_12 = 12            /* uint32: VW_INFO_12_VALUE, the same in
                                  every call and every instance            */
};
/* Ids 2, 4, 10 and 11 answer fixed values that hosts have always been
 * given.  They describe nothing in this module (DxProc is opaque and of
 * another size); what a host does with them is its own business. */
#define VW_INFO_2_VALUE 464
#define VW_INFO_4_VALUE 400
/* The constant of id 12: "DX" and version 1. */
#define VW_INFO_12_VALUE 0x44580001u
#define VW_INFO_BUILD_DATE_SIZE 12
#define VW_INFO_BUILD_TIME_SIZE 9
#define VW_INFO_ANSWER_MAX 12

/* ------------------------------------------------------------------------ */
/* Stream and file operations                                               */
/* ------------------------------------------------------------------------ */

/* A new stream over f at position 0 with nothing buffered; null when out of
 * memory, or when f is null or VW_BAD_HOSTFILE.  The stream never closes f
 * (only VwCharBlockClose does). */
DX_EXPORT VwCharStream *VwBlockToChar(HostFile f);
/* Releases the stream (buffered bytes are dropped) and returns its file,
 * neither closed nor moved; null for no stream. */
DX_EXPORT HostFile VwCharToBlock(VwCharStream *s);
/* The next byte 0..255, or -1 at the end of data or when the host fails.
 * Reads at the end keep returning -1 for ever, and each moves the position
 * on by one.  -1 for no stream. */
DX_EXPORT int32_t vxgetc(VwCharStream *s);
/* The refill behind vxgetc (called when the buffer is used up); -1 for no
 * stream. */
DX_EXPORT int32_t vxfilbuf(VwCharStream *s);
/* Steps back one byte, directly after a read, at most once per read; does
 * nothing for no stream. */
DX_EXPORT void vxungetc(VwCharStream *s);
/* whence 1: from the current position; 2: from the end; any other value:
 * from the start.  0 when done, -1 when the host fails to move or tell, or
 * for no stream.  A move inside the buffered bytes makes no host call. */
DX_EXPORT int32_t VwCharSeek(VwCharStream *s, int32_t offset, int16_t whence);
/* The stream's position (raw file offset; reads at the end count too);
 * VW_BAD_POSITION for no stream. */
DX_EXPORT uint32_t VwCharTell(VwCharStream *s);
/* A new stream over a file opened beside the stream's own with VwBlockOpen;
 * VW_BAD_STREAM on failure (the file is closed again when no memory is left
 * for the stream) or for no stream.  `value` is passed on, unused. */
DX_EXPORT VwCharStream *VwCharBlockOpen(VwCharStream *s, const char *name,
                                        int16_t value);
/* Releases the stream and closes its file; 0 (also for no stream). */
DX_EXPORT int32_t VwCharBlockClose(VwCharStream *s);
/* Opens `name` through the parent's open (code 1); when that fails, retries
 * with code 9 and the base name (after the last '\\', '/' or ':').  Returns
 * VW_BAD_HOSTFILE on an empty or null name, on failure (an open answering
 * success without a handle included), for no parent, or when the base name
 * does not fit SiblingSpec.name (more than 255 characters). */
DX_EXPORT HostFile VwBlockOpen(HostFile parent, const char *name,
                               int16_t value);
/* 0 when the host's read succeeds, else -1; the host's count, never more
 * than `wanted`, is stored in *count (0 when the read fails; a null count is
 * not written).  No file, or a null dest with wanted > 0: -1 without a host
 * call. */
DX_EXPORT int32_t VwBlockRead(HostFile f, void *dest, uint16_t wanted,
                              uint16_t *count);
/* The host's seek (whence passed as given); 0, or -1 on failure or for no
 * file. */
DX_EXPORT int32_t VwBlockSeek(HostFile f, int32_t offset, uint16_t whence);
/* The host's position; VW_BAD_POSITION when its tell fails or for no
 * file. */
DX_EXPORT uint32_t VwBlockTell(HostFile f);
/* Calls the host's close, ignores its result; 0 (no call for no file). */
DX_EXPORT int32_t VwBlockClose(HostFile f);

/* ------------------------------------------------------------------------ */
/* Decoder functions                                                        */
/* ------------------------------------------------------------------------ */

/* Generation marks and layout of a DX document: byte 0 is the mark, bytes
 * 1..117 are not read, the body starts at DX_BODY_START in both
 * generations.  A 3.0 body is records of a 16-bit little-endian length and
 * that many content bytes; a 3.1 body is lines ending in 13 and one more
 * byte.  The filter never rejects a file for its content. */
#define DX_MARK_30 0x74 /* "t": DX 3.0 and below; any other byte: DX 3.1 */
#define DX_BODY_START 118

/* The next content byte of the document body (framing removed), or -1 (also
 * for a null stream or instance). */
DX_EXPORT int32_t dxgetc(VwCharStream *s, DxProc *p);
/* The DX 3.1 step of dxgetc whatever the instance's generation; -1 for no
 * stream. */
DX_EXPORT int32_t dxgetc_31(VwCharStream *s, DxProc *p);
/* Reads one ruler record (stream on the byte after "|N") and sends its
 * layout; returns 1 (also for a null stream or instance, with nothing
 * read). */
DX_EXPORT int32_t get_ruler(VwCharStream *s, DxProc *p);
/* Reads a character escape of set 2, 3 or 4 through its "M" and returns its
 * code page 437 code, or 0 for none (also for a null stream or instance). */
DX_EXPORT int32_t do_char_thing(VwCharStream *s, int32_t set, DxProc *p);
/* Acts on a mode-escape code (34..43 act: result 1; others: 0).  A null
 * tabSeen counts as outside the tab context; a null instance: 0; a null
 * stream: codes 41 and 43, which look ahead, do nothing. */
DX_EXPORT int32_t dx_check_mode(int32_t code, uint8_t *tabSeen,
                                VwCharStream *s, DxProc *p);

/* ------------------------------------------------------------------------ */
/* Constant tables                                                          */
/* ------------------------------------------------------------------------ */

/* The file types: VW_DX_OVERLAY_ENTRIES entries of VW_DX_OVERLAY_ENTRY_SIZE
 * bytes: id (16-bit, native order), the byte VW_DX_OVERLAY_MARK, the
 * NUL-padded name from byte VW_DX_OVERLAY_NAME_OFFSET.  Entry 0 is
 * generation 30, entry 1 generation 31; entries 2..9 are all zero. */
#define VW_DX_OVERLAY_ENTRIES 10
#define VW_DX_OVERLAY_ENTRY_SIZE 44
#define VW_DX_OVERLAY_MARK 0x78
#define VW_DX_OVERLAY_NAME_OFFSET 3
#define VW_DX_TYPE_30 0x03FD
#define VW_DX_TYPE_31 0x0435
#define VW_DX_NAME_30 "DEC DX 3.0 and below"
#define VW_DX_NAME_31 "DEC DX 3.1"
#define VW_DX_NAME_MAX 21 /* the longer name with its NUL */
DX_EXPORT extern const uint8_t VwDxOverlayId[VW_DX_OVERLAY_ID_SIZE];
/* The character maps, code page 437 codes or 0 for no character: set 2, the
 * upper half of the DEC Multinational set (source 0x20..0x7F), set 3, DEC
 * Technical (0x20..0x7F), set 4, DEC Special Graphics (0x60..0x7F), and the
 * bar map ("|" followed by ";" "<" "=" ">", four per set); the rest is 0. */
#define DX_INIT_SET2 0   /* 96 entries */
#define DX_INIT_SET3 96  /* 96 entries */
#define DX_INIT_SET4 192 /* 32 entries */
#define DX_INIT_BAR 224  /* 12 entries: set 2, 3, 4 */
DX_EXPORT extern const uint8_t DxInit[DX_INIT_SIZE];

/* ------------------------------------------------------------------------ */
/* The checkpoint record                                                    */
/* ------------------------------------------------------------------------ */

/* The first 452 bytes of DxProc, as VwGetData writes them.  The offsets are
 * part of the interface (a host may keep checkpoints on disk, and read a
 * field, e.g. savedPos).  A host should not write fields: VwSetData copies
 * without a check, and bytes not made by VwGetData for the same document
 * decode to something (without a fault), not to that document.  Positions are stream positions
 * (raw file offsets); indents, positions and spacing are twips. */
#define DX_TAB_POSITIONS 100 /* tabPos: a ruler fills at most the first 99 */
#define DX_SAVE_RESERVED 10

/* modeBits: mode 39 set outside / inside the tab context; cleared at the
 * start of every read call. */
#define DX_MODE_BIT_39 0x1u
#define DX_MODE_BIT_39_TAB 0x2u

/* lookAheadState: what the last look-ahead of a mode escape announced. */
#define DX_LOOK_NONE 0     /* nothing; "|L" gives SO_SPECIAL_4 */
#define DX_LOOK_KEYWORD 1  /* "{)|L": a keyword command follows */
#define DX_LOOK_SILENCED 2 /* "{+|L" or a command read: "|L" is ignored */
#define DX_LOOK_CENTRED 3  /* "{+|J": alignment 3 for this paragraph */

typedef struct DxSave {
    uint32_t savedPos;      /*   0: written by VwStreamTell only          */
    int16_t recCount;       /*   4: 3.0 content bytes left in the record  */
    uint32_t rulerPos;      /*   8: after the "|N" of the last ruler; 0:
                                    none met                              */
    int16_t rulerRecCount;  /*  12: recCount belonging to rulerPos        */
    int32_t leftIndent;     /*  16                                        */
    int32_t rightIndent;    /*  20: the right text edge (SoIndents gets
                                    DX_RIGHT_EDGE minus it)               */
    int32_t firstIndent;    /*  24: offset after ruler "I", absolute
                                    after "H"                             */
    int32_t tabPos[DX_TAB_POSITIONS]; /*  28: the last ruler's stops      */
    uint16_t lineSpacing;   /* 428: twips per line last sent              */
    uint8_t attr2On;        /* 430: 1 while SO_ATTR_2 is on               */
    uint8_t attr4On;        /* 431: 1 while SO_ATTR_4 is on               */
    uint8_t attr11On;       /* 432: 1 while SO_ATTR_11 is on              */
    uint8_t attr10On;       /* 433: 1 while SO_ATTR_10 is on              */
    uint8_t curAlign;       /* 434: the alignment last sent; 0 before any */
    int16_t lookAheadState; /* 436: DX_LOOK_*                             */
    uint16_t modeBits;      /* 438: DX_MODE_BIT_*                         */
    uint16_t mode39On;      /* 440: 1 after mode escape 39, 0 after 38    */
    uint8_t reserved[DX_SAVE_RESERVED]; /* 442..451: copied with the rest,
                                           never used */
} DxSave;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* DXFILTER_DXFILTER_H */
/* clang-format on */
