// A file being written: under a short temporary name in the folder of its final name, renamed
// over it only when complete, removed on every other way out.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>

namespace mst {

// How an output may replace what is already there.
struct OutputPolicy {
    // Replace a read-only file (it keeps its permissions).
    bool force = false;
    // When set and true, a write in progress stops and leaves nothing (a signal arrived).
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled() const { return cancel != nullptr && cancel->load(); }
};

class OutputFile {
  public:
    // Prepares to write `path`: creates its folder if missing, follows a symbolic link to the
    // file it names (the link stays a link), refuses a read-only file unless `force`, and
    // opens the temporary file. Throws RunError.
    OutputFile(const std::string& path, const OutputPolicy& policy);
    // The policy it was made with.
    const OutputPolicy& policy() const { return policy_; }
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The open temporary file, for writing.
    int descriptor() const { return fd_; }
    const std::string& tempPath() const { return temp_; }
    // The name the user gave, for messages.
    const std::string& path() const { return path_; }

    // Closes the temporary file and renames it into place. Throws RunError (the temporary
    // file is then removed).
    void commit();
    // Throws RunError "cannot write 'path': <the errno's text>".
    [[noreturn]] void fail(int err) const;
    [[noreturn]] void fail(const std::string& problem) const;

  private:
    OutputPolicy policy_;
    std::string path_;    // as given
    std::string target_;  // the file it names, links followed
    std::string temp_;
    int fd_ = -1;
    int slot_ = -1;
    bool committed_ = false;
};

// Throws RunError when `path` names a read-only file and `policy` does not allow replacing
// it: checked before a render starts, so no work is done for an output that cannot be kept.
void checkOutputReplaceable(const std::string& path, const OutputPolicy& policy);

}  // namespace mst
