// A helper program (ffmpeg, ffprobe) run with pipes: in its own process group, so Ctrl-C
// reaches the renderer, which then stops it; stopped and waited for on every way out.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace mst {

class ChildProcess {
  public:
    // Starts `args` (args[0] looked up on the PATH). `stdinPipe`/`stdoutPipe` give the parent
    // the write end of the child's standard input or the read end of its standard output;
    // otherwise they are /dev/null. The child's standard error goes to `logPath` (or
    // /dev/null). Throws RunError when it cannot be started.
    ChildProcess(std::vector<std::string> args, bool stdinPipe, bool stdoutPipe,
                 const std::string& logPath = "");
    // Kills the child if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int input() const { return stdin_; }    // -1 when not piped
    int output() const { return stdout_; }  // -1 when not piped
    // Closes the input pipe: the end of the data.
    void closeInput();
    // Waits for the child; its exit status, or -1 when a signal ended it.
    int wait();
    // Ends the child now.
    void kill();

  private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
};

// True when a program named `name` is on the PATH.
bool programOnPath(const std::string& name);

// Runs `args` to its end and returns its standard output; `status` gets its exit status (-1
// when a signal ended it), `errors` (when given) its standard error.
std::string runForOutput(const std::vector<std::string>& args, int& status,
                         std::string* errors = nullptr);

// Reads exactly `size` bytes from `fd`; false at the end of the data or on an error.
bool readFully(int fd, void* data, size_t size);
// Writes all of `size` bytes; false (errno set) when the reader has gone.
bool writeFully(int fd, const void* data, size_t size);

}  // namespace mst
