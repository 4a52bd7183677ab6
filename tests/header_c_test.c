/*
 * The public header as a C host sees it: it compiles as strict C, its
 * records have the byte layout that the binary interface fixes, every
 * exported name links, and a host written in C can drive a document through
 * the entry table alone: open, read paragraph by paragraph, take a
 * checkpoint and resume from it in a second instance.
 */
#include <dxfilter/dxfilter.h>

#include <stddef.h>
#include <stdio.h>
#include <string.h>

/* A false condition asks for an array of size -1, which no C compiler accepts, so a wrong layout
   stops the build before anything runs. The typedef takes no storage and also works in C standards
   older than C11, which have no _Static_assert. */
#define CHECK_LAYOUT(name, cond) typedef char layout_##name[(cond) ? 1 : -1]

CHECK_LAYOUT(save_size, sizeof(DxSave) == DX_SAVE_SIZE);
CHECK_LAYOUT(saved_pos, offsetof(DxSave, savedPos) == 0);
CHECK_LAYOUT(rec_count, offsetof(DxSave, recCount) == 4);
CHECK_LAYOUT(ruler_pos, offsetof(DxSave, rulerPos) == 8);
CHECK_LAYOUT(ruler_rec_count, offsetof(DxSave, rulerRecCount) == 12);
CHECK_LAYOUT(left_indent, offsetof(DxSave, leftIndent) == 16);
CHECK_LAYOUT(right_indent, offsetof(DxSave, rightIndent) == 20);
CHECK_LAYOUT(first_indent, offsetof(DxSave, firstIndent) == 24);
CHECK_LAYOUT(tab_pos, offsetof(DxSave, tabPos) == 28);
CHECK_LAYOUT(line_spacing, offsetof(DxSave, lineSpacing) == 428);
CHECK_LAYOUT(attr2, offsetof(DxSave, attr2On) == 430);
CHECK_LAYOUT(attr4, offsetof(DxSave, attr4On) == 431);
CHECK_LAYOUT(attr11, offsetof(DxSave, attr11On) == 432);
CHECK_LAYOUT(attr10, offsetof(DxSave, attr10On) == 433);
CHECK_LAYOUT(cur_align, offsetof(DxSave, curAlign) == 434);
CHECK_LAYOUT(look_ahead, offsetof(DxSave, lookAheadState) == 436);
CHECK_LAYOUT(mode_bits, offsetof(DxSave, modeBits) == 438);
CHECK_LAYOUT(mode39, offsetof(DxSave, mode39On) == 440);
CHECK_LAYOUT(tab_stop_size, sizeof(SoTabStop) == 12);
CHECK_LAYOUT(tab_stop_align, offsetof(SoTabStop, alignChar) == 2);
CHECK_LAYOUT(tab_stop_leader, offsetof(SoTabStop, leader) == 4);
CHECK_LAYOUT(tab_stop_position, offsetof(SoTabStop, position) == 8);
CHECK_LAYOUT(file_info_second, offsetof(VwFileInfo, second) == 2);
CHECK_LAYOUT(file_info_name, offsetof(VwFileInfo, name) == 4);
/* Scaling by the pointer size lets one condition hold on 32-bit and 64-bit builds. It also shows
   that the table holds nothing beside its 19 slots, the count that host_up asks VwGetRtns for. */
CHECK_LAYOUT(entry_table, sizeof(VwRtns) == 19 * sizeof(void *));
CHECK_LAYOUT(host_close, offsetof(struct HostFileRec, close) == 0 * sizeof(void *));
CHECK_LAYOUT(host_read, offsetof(struct HostFileRec, read) == 1 * sizeof(void *));
CHECK_LAYOUT(host_seek, offsetof(struct HostFileRec, seek) == 3 * sizeof(void *));
CHECK_LAYOUT(host_tell, offsetof(struct HostFileRec, tell) == 4 * sizeof(void *));
CHECK_LAYOUT(host_open, offsetof(struct HostFileRec, open) == 6 * sizeof(void *));
CHECK_LAYOUT(sibling_name, offsetof(SiblingSpec, name) == sizeof(HostFile));
/* host_up stores the address of an Output in a user word and output_of casts it back, so the word
   must be as wide as a pointer. */
CHECK_LAYOUT(user_word, sizeof(VwUser) == sizeof(void *));
CHECK_LAYOUT(overlay_size, sizeof(VwDxOverlayId) == VW_DX_OVERLAY_ID_SIZE);
CHECK_LAYOUT(init_size, sizeof(DxInit) == DX_INIT_SIZE);

/* Every exported name, so that the link fails if one is missing or
 * hidden. */
typedef void (*AnyFn)(void);
/* The functions differ in signature, so each is cast to one pointer type; they serve only as
   addresses and are never called through it. A new entry also changes the count of 41 that main
   expects. */
static const AnyFn exported[] = {
    (AnyFn)VwGetRtns,        (AnyFn)VwStreamOpen,       (AnyFn)VwStreamSection,
    (AnyFn)VwStreamRead,     (AnyFn)VwStreamTell,       (AnyFn)VwStreamSeek,
    (AnyFn)VwGetInfo,        (AnyFn)VwGetData,          (AnyFn)VwSetData,
    (AnyFn)VwLocalUp,        (AnyFn)VwLocalDown,        (AnyFn)VwAllocProc,
    (AnyFn)VwFreeProc,       (AnyFn)VwSetUser,          (AnyFn)VwSetSoRtn,
    (AnyFn)VwStreamClose,    (AnyFn)VwStreamReadRecord, (AnyFn)VwDoSpecial,
    (AnyFn)VwGetSectionData, (AnyFn)VwSetSectionData,   (AnyFn)SODummy,
    (AnyFn)SUAlloc,          (AnyFn)VwBlockToChar,      (AnyFn)VwCharToBlock,
    (AnyFn)vxgetc,           (AnyFn)vxfilbuf,           (AnyFn)vxungetc,
    (AnyFn)VwCharSeek,       (AnyFn)VwCharTell,         (AnyFn)VwCharBlockOpen,
    (AnyFn)VwCharBlockClose, (AnyFn)VwBlockOpen,        (AnyFn)VwBlockRead,
    (AnyFn)VwBlockSeek,      (AnyFn)VwBlockTell,        (AnyFn)VwBlockClose,
    (AnyFn)dxgetc,           (AnyFn)dxgetc_31,          (AnyFn)get_ruler,
    (AnyFn)do_char_thing,    (AnyFn)dx_check_mode,
};

static int failures = 0;
static int checks = 0;

/* A failed check is counted and printed but does not stop the run; main turns the count into the
   exit status. */
static void check(int ok, const char *what) {
    ++checks;
    if (!ok) {
        ++failures;
        printf("FAILED: %s\n", what);
    }
}

/* A host file over bytes in memory. */
typedef struct MemFile {
    /* Must stay the first member: a HostFile points to this record, and the mem_ routines cast
       that pointer back to the MemFile around it. */
    struct HostFileRec ops;
    const unsigned char *data;
    uint32_t size;
    uint32_t pos;
} MemFile;

static int32_t mem_close(HostFile f) {
    (void)f;
    return 0;
}

static int32_t mem_read(HostFile f, void *dest, uint32_t wanted, uint32_t *count) {
    MemFile *m = (MemFile *)f;
    /* A position at or past the end gives 0 instead of wrapping round in the unsigned subtraction.
       With 125 bytes, position 120 and 2048 wanted, n is 5; the end of the data is thus a short or
       zero count with a return of 0, not an error. */
    uint32_t n = m->pos < m->size ? m->size - m->pos : 0;
    if (n > wanted) n = wanted;
    memcpy(dest, m->data + m->pos, n);
    m->pos += n;
    *count = n;
    return 0;
}

static int32_t mem_seek(HostFile f, uint16_t whence, int32_t offset) {
    MemFile *m = (MemFile *)f;
    /* The sum is made in 64 bits so that neither a large size nor a negative offset wraps. Size
       125, whence 2 and offset -5 give 120; whence values other than 2 count from the start. */
    int64_t target = (whence == 2 ? (int64_t)m->size : 0) + offset;
    /* A target before the start is refused and leaves the position alone, while one past the end
       is accepted and mem_read then delivers nothing. */
    if (target < 0) return -1;
    m->pos = (uint32_t)target;
    return 0;
}

static int32_t mem_tell(HostFile f, uint32_t *pos) {
    *pos = ((MemFile *)f)->pos;
    return 0;
}

static void mem_init(MemFile *m, const unsigned char *data, uint32_t size) {
    memset(m, 0, sizeof *m);
    m->ops.close = mem_close;
    m->ops.read = mem_read;
    m->ops.seek = mem_seek;
    m->ops.tell = mem_tell;
    m->data = data;
    m->size = size;
}

/* What the host's routines collect, found through the first user word. */
typedef struct Output {
    char text[64];
    int len;
    int breaks1;
    int breaks2;
    int sections;
    int badUser;
} Output;

static Output *output_of(VwUser u1, VwUser u2) {
    Output *o = (Output *)u1;
    /* host_up sets the second word to the complement of the first, so a second word that is
       dropped or altered on the way is counted here for main to check. */
    if (u2 != ~u1) ++o->badUser;
    return o;
}

static int32_t so_char(int32_t ch, VwUser u1, VwUser u2) {
    Output *o = output_of(u1, u2);
    /* One byte stays free for the terminator: at most 63 characters are kept and later ones are
       dropped, with text still a valid string. */
    if (o->len < (int)sizeof o->text - 1) o->text[o->len++] = (char)ch;
    o->text[o->len] = 0;
    return 0;
}

/* Counts the two kinds of break apart. The answer is 1 for either kind, and at a paragraph end it
   makes the current read call return, which is why main gets one paragraph per call. */
static int32_t so_break(int32_t kind, int32_t zero, VwUser u1, VwUser u2) {
    Output *o = output_of(u1, u2);
    (void)zero;
    if (kind == 1) ++o->breaks1;
    if (kind == 2) ++o->breaks2;
    return 1; /* stop at every paragraph end */
}

static int32_t so_section(int32_t zero, VwUser u1, VwUser u2) {
    Output *o = output_of(u1, u2);
    if (zero == 0) ++o->sections;
    return 0;
}

/* A host bound to one document through the entry table. */
typedef struct Host {
    VwRtns t;
    /* VwLocalUp gets the address of ops in here and the user words hold the address of out, so a
       Host must not be moved or copied while it is bound. */
    MemFile file;
    VwCharStream *stream;
    DxProc *proc;
    Output out;
} Host;

/* The order matters: the table comes first because the later calls go through it, and the routines
   are set after VwLocalUp, which puts the default routine back in every slot. */
static void host_up(Host *h, const unsigned char *doc, uint32_t size) {
    memset(h, 0, sizeof *h);
    VwGetRtns(&h->t, 19);
    mem_init(&h->file, doc, size);
    h->proc = ((VwAllocProcFn)h->t.slot[VW_SLOT_ALLOC_PROC])();
    ((VwLocalUpFn)h->t.slot[VW_SLOT_LOCAL_UP])(&h->file.ops, &h->stream, h->proc);
    ((VwSetUserFn)h->t.slot[VW_SLOT_SET_USER])((VwUser)&h->out, ~(VwUser)&h->out, h->proc);
    ((VwSetSoRtnFn)h->t.slot[VW_SLOT_SET_SO_RTN])(SO_CHAR, (SoRtn)so_char, h->proc);
    ((VwSetSoRtnFn)h->t.slot[VW_SLOT_SET_SO_RTN])(SO_BREAK, (SoRtn)so_break, h->proc);
    ((VwSetSoRtnFn)h->t.slot[VW_SLOT_SET_SO_RTN])(SO_SECTION, (SoRtn)so_section, h->proc);
}

static void host_down(Host *h) {
    HostFile back = NULL;
    ((VwStreamCloseFn)h->t.slot[VW_SLOT_STREAM_CLOSE])(h->stream, h->proc);
    ((VwLocalDownFn)h->t.slot[VW_SLOT_LOCAL_DOWN])(h->stream, &back, h->proc);
    check(back == &h->file.ops, "VwLocalDown hands back the host file");
    ((VwFreeProcFn)h->t.slot[VW_SLOT_FREE_PROC])(h->proc);
}

static int32_t host_read(Host *h) {
    return ((VwStreamReadFn)h->t.slot[VW_SLOT_STREAM_READ])(h->stream, h->proc);
}

int main(void) {
    /* A DX 3.1 document: the generation mark, 117 more header bytes, then
     * the body "Hi|Jyou": two paragraphs. */
    unsigned char doc[118 + 7];
    Host a, b;
    VwFileInfo info;
    DxSave cp;
    memset(doc, 'x', sizeof doc);
    doc[0] = 'W';
    memcpy(doc + 118, "Hi|Jyou", 7);

    {
        size_t i, named = 0;
        for (i = 0; i < sizeof exported / sizeof exported[0]; ++i) named += exported[i] != NULL;
        check(named == 41, "every exported function is named");
    }

    host_up(&a, doc, sizeof doc);
    check(a.proc != NULL && a.stream != NULL, "an instance is bound");
    check(a.t.slot[15] == NULL && a.t.slot[16] == NULL, "slots 15 and 16 are null");
    check(a.t.slot[VW_SLOT_DO_SPECIAL] == (AnyFn)VwDoSpecial, "slot 18 holds VwDoSpecial");

    memset(&info, 0, sizeof info);
    check(((VwStreamOpenFn)a.t.slot[VW_SLOT_STREAM_OPEN])(a.stream, 0, 0, &info, a.proc) == 0,
          "the document opens");
    check(info.first == 120 && info.second == 1, "the file information's numbers");
    check(strcmp(info.name, "DEC DX 3.1") == 0, "the format name");
    check(((VwStreamSectionFn)a.t.slot[VW_SLOT_STREAM_SECTION])(a.stream, a.proc) == 0 &&
              a.out.sections == 1,
          "one section call");

    check(host_read(&a) == 0, "the first read call returns 0");
    check(strcmp(a.out.text, "Hi") == 0 && a.out.breaks1 == 1 && a.out.breaks2 == 0,
          "the first read call ends at the first paragraph end");

    /* A checkpoint between the paragraphs, resumed in a second instance. */
    check(((VwStreamTellFn)a.t.slot[VW_SLOT_STREAM_TELL])(a.stream, a.proc) == 0, "tell");
    ((VwGetDataFn)a.t.slot[VW_SLOT_GET_DATA])(&cp, a.proc);
    /* The body starts at 118, and the two letters and the two bytes of "|J" have been consumed,
       giving 122. VwStreamTell runs before VwGetData so that the copied record holds this
       position. */
    check(cp.savedPos == 118 + 4, "the checkpoint holds the position after the paragraph end");

    /* The second instance is opened on the same bytes, with its own file position, before the
       checkpoint is put in; VwStreamSeek then moves its stream to savedPos. */
    host_up(&b, doc, sizeof doc);
    check(((VwStreamOpenFn)b.t.slot[VW_SLOT_STREAM_OPEN])(b.stream, 0, 0, &info, b.proc) == 0,
          "the second instance opens");
    ((VwSetDataFn)b.t.slot[VW_SLOT_SET_DATA])(&cp, b.proc);
    check(((VwStreamSeekFn)b.t.slot[VW_SLOT_STREAM_SEEK])(b.stream, b.proc) == 0, "seek");
    check(host_read(&b) == 0, "the resumed read call returns 0");
    /* The text has no "Hi" before it, which shows that reading began at 122 and not at the body's
       start. */
    check(strcmp(b.out.text, "you") == 0 && b.out.breaks2 == 1,
          "the resumed instance delivers the second paragraph and the end");

    /* The text grows across read calls, so the first instance now holds both paragraphs; the
       checkpoint and the second instance have not disturbed it. */
    check(host_read(&a) == 0 && strcmp(a.out.text, "Hiyou") == 0 && a.out.breaks2 == 1,
          "the first instance goes on alike");
    check(a.out.badUser == 0 && b.out.badUser == 0, "every call carries the user words");

    /* Each of these calls makes one more check, so both come before the totals are printed. */
    host_down(&a);
    host_down(&b);

    printf("C host (C%d): %d passed, %d failed\n", HEADER_C_STD, checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
