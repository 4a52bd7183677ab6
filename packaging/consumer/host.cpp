// A small C++ viewer host for the install checks: it calls the filter's
// exported entries by name, stops at every paragraph end and takes a
// checkpoint there, and prints the text, one line per paragraph.
//
//   host_cxx FILE    prints the format name on the first line, then the text
#include <dxfilter/dxfilter.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct MemFile {
    HostFileRec ops;  // first, as the filter expects
    std::vector<unsigned char> data;
    uint32_t pos = 0;
};

// Goes from the handle to the object around it, relying on `ops` standing at its start.
MemFile *mem(HostFile f) { return reinterpret_cast<MemFile *>(f); }

// Reaches the callbacks through `u1`, so one object carries both the text and the end flag; `u2`
// stays 0.
struct Output {
    std::string text;
    bool ended = false;
};

Output *out(VwUser u) { return reinterpret_cast<Output *>(u); }

int32_t on_char(int32_t ch, VwUser u1, VwUser) {
    out(u1)->text.push_back(static_cast<char>(ch));
    return 0;
}

// Every break adds a newline, but only kind 2 sets `ended`, which the loop in main tests after
// each stop.
int32_t on_break(int32_t kind, int32_t, VwUser u1, VwUser) {
    out(u1)->text.push_back('\n');
    if (kind == 2) out(u1)->ended = true;
    return 1;  // stop at every paragraph end
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: host_cxx FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    // The braces zero the operation slots, so those not assigned below are null.
    MemFile file{};
    file.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The operations are lambdas without captures, since only those convert to plain function
    // pointers; they find their state through the handle.
    file.ops.close = [](HostFile) -> int32_t { return 0; };
    file.ops.read = [](HostFile f, void *dest, uint32_t wanted, uint32_t *count) -> int32_t {
        MemFile *m = mem(f);
        const uint32_t size = static_cast<uint32_t>(m->data.size());
        // Past the end n is 0 rather than a wrapped difference. With size 3000, pos 2048 and 2048
        // wanted, n is 952 and `pos` moves to 3000.
        uint32_t n = m->pos < size ? size - m->pos : 0;
        if (n > wanted) n = wanted;
        std::copy_n(m->data.data() + m->pos, n, static_cast<unsigned char *>(dest));
        m->pos += n;
        *count = n;
        return 0;
    };
    file.ops.seek = [](HostFile f, uint16_t whence, int32_t offset) -> int32_t {
        MemFile *m = mem(f);
        // Any whence but 2 counts from the start. The 64-bit sum keeps a target below zero
        // visible, so it is refused before `pos` changes.
        const int64_t target = (whence == 2 ? static_cast<int64_t>(m->data.size()) : 0) + offset;
        if (target < 0) return -1;
        m->pos = static_cast<uint32_t>(target);
        return 0;
    };
    file.ops.tell = [](HostFile f, uint32_t *pos) -> int32_t {
        *pos = mem(f)->pos;
        return 0;
    };
    file.ops.open = [](HostFile *, int32_t, const void *, int32_t) -> int32_t { return -1; };

    Output output;
    DxProc *proc = VwAllocProc();
    VwCharStream *stream = nullptr;
    VwLocalUp(&file.ops, &stream, proc);
    // The user value and both callbacks are set before the open, so they are in place for whatever
    // the filter hands out from then on.
    VwSetUser(reinterpret_cast<VwUser>(&output), 0, proc);
    VwSetSoRtn(SO_CHAR, reinterpret_cast<SoRtn>(&on_char), proc);
    VwSetSoRtn(SO_BREAK, reinterpret_cast<SoRtn>(&on_break), proc);
    VwFileInfo info{};
    if (VwStreamOpen(stream, 0, 0, &info, proc) != 0) {
        std::fprintf(stderr, "%s: does not open\n", argv[1]);
        return 1;
    }
    // One buffer serves all stops: each VwGetData overwrites the checkpoint before it, and none is
    // restored here.
    std::array<unsigned char, DX_SAVE_SIZE> checkpoint{};
    // Each pass reads on until on_break returns 1, then takes the position and the checkpoint at
    // that paragraph end. The last paragraph is checkpointed too, as `ended` is tested only
    // afterwards.
    while (!output.ended) {
        VwStreamRead(stream, proc);
        VwStreamTell(stream, proc);
        VwGetData(checkpoint.data(), proc);
    }
    HostFile back = nullptr;
    VwLocalDown(stream, &back, proc);
    VwFreeProc(proc);
    std::printf("[%s]\n%s", info.name, output.text.c_str());
    // Success also requires that VwLocalDown gave back the very handle that VwLocalUp was given.
    return back == &file.ops ? 0 : 1;
}
