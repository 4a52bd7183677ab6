/* A small C viewer host for the install checks: it loads nothing itself,
 * finds the filter's entries through VwGetRtns and prints the text of a DX
 * document, one line per paragraph.
 *
 *   host_c FILE     prints the format name on the first line, then the text */
#include <dxfilter/dxfilter.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The host file: the seven operation slots first, then the bytes. */
typedef struct MemFile {
    /* The callbacks cast the HostFile they receive back to MemFile, which holds only while this
       member sits at offset 0. */
    struct HostFileRec ops;
    unsigned char *data;
    uint32_t size;
    uint32_t pos;
} MemFile;

/* Nothing to release here: main owns the bytes and frees them once the filter is done. */
static int32_t mf_close(HostFile f) {
    (void)f;
    return 0;
}

static int32_t mf_read(HostFile f, void *dest, uint32_t wanted, uint32_t *count) {
    MemFile *m = (MemFile *)f;
    /* A seek may leave `pos` past the end, where the unsigned subtraction would wrap, so that case
       gives 0. With size 100, pos 90 and 2048 wanted, n is 10; the next read reports success with
       0 bytes, which the stream takes as the end of data. */
    uint32_t n = m->pos < m->size ? m->size - m->pos : 0;
    if (n > wanted) n = wanted;
    if (n) memcpy(dest, m->data + m->pos, n);
    m->pos += n;
    *count = n;
    return 0;
}

static int32_t mf_seek(HostFile f, uint16_t whence, int32_t offset) {
    MemFile *m = (MemFile *)f;
    /* Summed in 64 bits so that a move before the start shows as negative: size 100, whence 2,
       offset -101 gives -1 and `pos` stays put. The character stream works out moves from the
       current position itself and asks the host only for whence 0 or 2. */
    int64_t target = (whence == 2 ? (int64_t)m->size : 0) + offset;
    if (target < 0) return -1;
    m->pos = (uint32_t)target;
    return 0;
}

static int32_t mf_tell(HostFile f, uint32_t *pos) {
    *pos = ((MemFile *)f)->pos;
    return 0;
}

/* Refusing every open makes VwBlockOpen fail on both its attempts, so no second file is ever
   reached. */
static int32_t mf_open(HostFile *out, int32_t code, const void *what, int32_t one) {
    (void)out;
    (void)code;
    (void)what;
    (void)one;
    return -1;
}

static int32_t on_char(int32_t ch, VwUser u1, VwUser u2) {
    (void)u2;
    fputc(ch, (FILE *)u1);
    return 0;
}

/* Kind 2 sets the flag behind `u2`, the only thing that ends the read loop in main. */
static int32_t on_break(int32_t kind, int32_t zero, VwUser u1, VwUser u2) {
    (void)zero;
    fputc('\n', (FILE *)u1);
    if (kind == 2) *(int *)u2 = 1;
    return 0;
}

int main(int argc, char **argv) {
    MemFile file;
    VwRtns rtns;
    VwFileInfo info;
    DxProc *proc;
    VwCharStream *stream = NULL;
    HostFile back = NULL;
    FILE *in;
    long size;
    int done = 0;

    if (argc != 2) {
        fprintf(stderr, "usage: host_c FILE\n");
        return 2;
    }
    in = fopen(argv[1], "rb");
    if (!in || fseek(in, 0, SEEK_END) != 0 || (size = ftell(in)) < 0) {
        perror(argv[1]);
        return 1;
    }
    /* Slots left unfilled stay null, and reading starts at position 0. */
    memset(&file, 0, sizeof file);
    file.ops.close = mf_close;
    file.ops.read = mf_read;
    file.ops.seek = mf_seek;
    file.ops.tell = mf_tell;
    file.ops.open = mf_open;
    file.size = (uint32_t)size;
    /* malloc(0) may return null, which the test below would take for a failure. */
    file.data = malloc(size ? (size_t)size : 1);
    rewind(in);
    if (!file.data || fread(file.data, 1, (size_t)size, in) != (size_t)size) {
        perror(argv[1]);
        return 1;
    }
    fclose(in);

    VwGetRtns(&rtns, 19);
    proc = ((VwAllocProcFn)rtns.slot[VW_SLOT_ALLOC_PROC])();
    ((VwLocalUpFn)rtns.slot[VW_SLOT_LOCAL_UP])(&file.ops, &stream, proc);
    ((VwSetUserFn)rtns.slot[VW_SLOT_SET_USER])((VwUser)stdout, (VwUser)&done, proc);
    ((VwSetSoRtnFn)rtns.slot[VW_SLOT_SET_SO_RTN])(SO_CHAR, (SoRtn)on_char, proc);
    ((VwSetSoRtnFn)rtns.slot[VW_SLOT_SET_SO_RTN])(SO_BREAK, (SoRtn)on_break, proc);
    if (((VwStreamOpenFn)rtns.slot[VW_SLOT_STREAM_OPEN])(stream, 0, 0, &info, proc) != 0) {
        fprintf(stderr, "%s: does not open\n", argv[1]);
        return 1;
    }
    /* Must come before the read loop, because the callbacks write to stdout as the text arrives. */
    printf("[%s]\n", info.name);
    while (!done) ((VwStreamReadFn)rtns.slot[VW_SLOT_STREAM_READ])(stream, proc);
    ((VwLocalDownFn)rtns.slot[VW_SLOT_LOCAL_DOWN])(stream, &back, proc);
    ((VwFreeProcFn)rtns.slot[VW_SLOT_FREE_PROC])(proc);
    /* Freed only after VwLocalDown, since the stream reads through `file` until then. */
    free(file.data);
    return back == &file.ops ? 0 : 1;
}
