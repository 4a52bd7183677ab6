#include "writers/zip_package.h"

#include <zip.h>

#include <memory>

namespace dxconv {

namespace {

// Every member carries the same time, 1 January 1980 (the earliest a zip
// entry can hold), so that a document converts to the same bytes each time.
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

std::string errorOf(zip_error_t *e) {
    const char *s = zip_error_strerror(e);
    return s ? s : "zip error";
}

struct SourceFree {
    void operator()(zip_source_t *s) const { zip_source_free(s); }
};

} // namespace

void ZipPackage::add(const std::string &name, std::string data, Method method) {
    members_.push_back({name, std::move(data), method});
}

bool ZipPackage::build(std::string *archive, std::string *error) const {
    zip_error_t ze;
    zip_error_init(&ze);
    // The archive is written into a buffer source, kept past zip_close.
    std::unique_ptr<zip_source_t, SourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &ze));
    if (!buffer) {
        *error = errorOf(&ze);
        zip_error_fini(&ze);
        return false;
    }
    zip_t *za = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &ze);
    if (!za) {
        *error = errorOf(&ze);
        zip_error_fini(&ze);
        return false;
    }
    zip_source_keep(buffer.get()); // the archive holds it now; so do we
    zip_error_fini(&ze);

    auto fail = [&](zip_error_t *e) {
        *error = errorOf(e);
        zip_discard(za);
        return false;
    };
    for (const Member &m : members_) {
        // The member's bytes stay in `members_` until the archive is closed.
        zip_source_t *src = zip_source_buffer(za, m.data.data(), m.data.size(), 0);
        if (!src)
            return fail(zip_get_error(za));
        zip_int64_t index = zip_file_add(za, m.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            return fail(zip_get_error(za));
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(za, i, m.method == Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     0) != 0 ||
            zip_file_set_dostime(za, i, kDosTime, kDosDate, 0) != 0)
            return fail(zip_get_error(za));
    }
    if (zip_close(za) != 0)
        return fail(zip_get_error(za));

    zip_stat_t st;
    if (zip_source_stat(buffer.get(), &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        zip_source_open(buffer.get()) != 0) {
        *error = errorOf(zip_source_error(buffer.get()));
        return false;
    }
    archive->resize(static_cast<size_t>(st.size));
    zip_int64_t got = zip_source_read(buffer.get(), archive->data(), st.size);
    zip_source_close(buffer.get());
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
        *error = errorOf(zip_source_error(buffer.get()));
        return false;
    }
    return true;
}

} // namespace dxconv
