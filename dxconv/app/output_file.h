// An output written beside its final name and renamed into place only when
// complete: a failed conversion leaves neither a partial file nor a damaged
// earlier one.
#ifndef DXCONV_APP_OUTPUT_FILE_H
#define DXCONV_APP_OUTPUT_FILE_H

#include <fstream>
#include <string>
#include <sys/types.h>

namespace dxconv {

class OutputFile {
public:
    // `mode`: the permissions the finished file gets.
    explicit OutputFile(mode_t mode) : mode_(mode) {}
    ~OutputFile(); // an uncommitted file is removed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Creates the temporary file in the directory of `finalPath`.
    bool open(const std::string &finalPath, std::string *error);
    std::ostream &stream() { return out_; }
    // Flushes, closes and renames over `finalPath`.
    bool commit(std::string *error);
    // Removes the temporary file.
    void discard();

    const std::string &temporaryPath() const { return temp_; }

private:
    mode_t mode_;
    std::ofstream out_;
    std::string final_;
    std::string temp_;
    int slot_ = -1; // where the signal handler finds temp_
};

// The permissions a new file gets under the process's umask.
mode_t defaultFileMode();

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of the
// outputs still being written before the program ends.
void removeTemporariesOnSignals();

} // namespace dxconv

#endif
