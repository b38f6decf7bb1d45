/*
 * Starts helper programs and talks to them through pipes. ChildProcess spawns a program found on
 * PATH, with its stdin and stdout each either a pipe or /dev/null and its stderr either a log file
 * or /dev/null. The caller writes to input(), reads output(), then calls wait() to close both
 * pipes and collect the exit code; the destructor kills and reaps a child still running.
 * runForOutput combines these to capture one program's stdout, and its stderr through a temporary
 * file. readFully and writeFully repeat short or interrupted transfers until every byte has moved.
 */
#include "renderer/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "renderer/errors.h"

extern char** environ;

namespace mst {

bool programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    // With PATH unset the search falls back to /usr/bin and /bin; an empty entry stands for the
    // current folder.
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

ChildProcess::ChildProcess(std::vector<std::string> args, bool stdinPipe, bool stdoutPipe,
                           const std::string& logPath) {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    // Every descriptor is opened close-on-exec, so the child keeps only the ones dup2'd onto 0, 1
    // and 2, which lose that flag.
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int log = logPath.empty()
                        ? -1
                        : open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    auto closeAll = [&] {
        for (int fd : {in[0], in[1], out[0], out[1], devNull, log}) {
            if (fd >= 0)
                close(fd);
        }
    };
    if (devNull < 0 || (!logPath.empty() && log < 0) || (stdinPipe && pipe2(in, O_CLOEXEC) != 0) ||
        (stdoutPipe && pipe2(out, O_CLOEXEC) != 0)) {
        // errno is saved first because closeAll's close calls may change it.
        const int err = errno;
        closeAll();
        throw RunError(args[0] + " could not be started: " + std::strerror(err));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdinPipe ? in[0] : devNull, 0);
    posix_spawn_file_actions_adddup2(&actions, stdoutPipe ? out[1] : devNull, 1);
    posix_spawn_file_actions_adddup2(&actions, log >= 0 ? log : devNull, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child leads a new process group whose id is its own pid.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent keeps its ends of the pipes and closes the child's; if it kept the stdout write
    // end, output() would never reach end of file.
    stdin_ = in[1];
    stdout_ = out[0];
    in[1] = out[0] = -1;
    closeAll();
    if (rc != 0) {
        pid_ = -1;
        throw RunError(args[0] + " could not be started: " + std::strerror(rc));
    }
    // A write to a pipe whose reader died fails with EPIPE instead of ending the program.
    signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
    kill();
}

void ChildProcess::closeInput() {
    if (stdin_ >= 0) {
        close(stdin_);
        stdin_ = -1;
    }
}

// Closing stdin first gives the child end of file on its input. Returns the exit code, or -1 when
// there is no child or it did not exit normally.
int ChildProcess::wait() {
    closeInput();
    if (stdout_ >= 0) {
        close(stdout_);
        stdout_ = -1;
    }
    if (pid_ <= 0)
        return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// SIGKILL cannot be caught, so the wait that follows does not block for long.
void ChildProcess::kill() {
    if (pid_ > 0)
        ::kill(pid_, SIGKILL);
    wait();
}

std::string runForOutput(const std::vector<std::string>& args, int& status, std::string* errors) {
    std::string log;
    if (errors != nullptr) {
        // If the temporary file cannot be made, stderr goes to /dev/null and *errors is left
        // unchanged.
        char name[] = "/tmp/stamptrails-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            close(fd);
            log = name;
        }
    }
    ChildProcess child(args, false, true, log);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(child.output(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    // All output is read before waiting, so a child blocked on a full pipe cannot stall wait.
    status = child.wait();
    if (!log.empty()) {
        std::ifstream in(log);
        std::ostringstream e;
        e << in.rdbuf();
        *errors = e.str();
        unlink(log.c_str());
    }
    return text;
}

// False on end of file or error before size bytes arrive; the bytes read so far stay in data.
bool readFully(int fd, void* data, size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool writeFully(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace mst
