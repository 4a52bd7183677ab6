// Where an output goes, and writing it so that nothing is lost or damaged:
//   - a new name, or an existing regular file: written to a temporary file
//     beside it (created once, O_EXCL, and written through that
//     descriptor), which takes the old file's permission bits with fchmod
//     and is renamed over the name only when complete; a failed conversion
//     leaves neither a partial file nor a damaged earlier one;
//   - a symbolic link: the same, in the folder of the file it leads to, so
//     that the link stays and its target is replaced;
//   - anything else (a device, a FIFO, a terminal): opened and written
//     directly, never renamed over.
#pragma once

#include "host/fd_stream.h"
#include "host/unique_fd.h"

#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace dxhost {

// What stands at an output's name before anything is written.
struct OutputTarget {
    std::string path;       // as the user named it
    bool exists = false;    // something stands there (after following links)
    bool link = false;      // the name is a symbolic link
    bool dangling = false;  // ... that leads nowhere yet
    struct stat st {};      // what it leads to, when it exists

    // Looks at `path`; false with *error set when the OS fails to tell.
    bool look(const std::string &path, std::string *error);
    bool regular() const { return exists && S_ISREG(st.st_mode); }
    bool directory() const { return exists && S_ISDIR(st.st_mode); }
};

class OutputFile {
  public:
    // `mode`: the permissions a new file gets.
    explicit OutputFile(mode_t mode) : mode_(mode) {}
    ~OutputFile();  // an uncommitted temporary file is removed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Gets ready to write to `target` (looked at before).
    bool open(const OutputTarget &target, std::string *error);
    std::ostream &stream() { return stream_->stream(); }
    // Writes out what is held; a temporary file is closed and renamed over
    // the name it replaces.
    bool commit(std::string *error);
    // Removes the temporary file.
    void discard();

    const std::string &temporary_path() const { return temp_; }
    // Written in place (not a regular file).
    bool direct() const { return direct_; }

  private:
    bool open_direct(const OutputTarget &target, std::string *error);
    bool create_temporary(const std::string &replaces, mode_t mode, std::string *error);

    mode_t mode_;
    UniqueFd fd_;
    bool direct_ = false;
    bool chmodNeeded_ = false;
    mode_t finalMode_ = 0;
    std::unique_ptr<FdStream> stream_;
    std::string shown_;  // the name in messages
    std::string final_;  // what the temporary file is renamed to
    std::string temp_;
    int slot_ = -1;  // where the signal handler finds temp_
};

// The permissions a new file gets under the process's umask.
mode_t default_file_mode();

// Makes SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the temporary files of
// the outputs still being written before the program ends.
void remove_temporaries_on_signals();

}  // namespace dxhost
