// A zip package assembled in memory, for the office formats.
#ifndef DXCONV_WRITERS_ZIP_PACKAGE_H
#define DXCONV_WRITERS_ZIP_PACKAGE_H

#include <deque>
#include <string>

namespace dxconv {

class ZipPackage {
public:
    enum Method { Deflate, Store };
    // The members go into the archive in the order they are added.
    void add(const std::string &name, std::string data, Method method = Deflate);
    // The archive's bytes; false with *error set when it cannot be built.
    bool build(std::string *archive, std::string *error) const;

private:
    struct Member {
        std::string name, data;
        Method method;
    };
    std::deque<Member> members_;
};

} // namespace dxconv

#endif
