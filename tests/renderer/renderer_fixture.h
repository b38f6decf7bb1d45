// Shared pieces of the renderer tests: a scratch folder per test, the real program run on
// files in it, test images, and the plug-in rendered in process for comparison.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/entry_point.h"
#include "image_compare.h"
#include "standin_host/standin_host.h"

extern char** environ;

namespace mst::test {

namespace fs = std::filesystem;

// A fresh folder for the test's files, removed afterwards.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "mst_renderer_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }
    // The names of the files in the folder, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path_))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    fs::path path_;
};

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct ProgramRun {
    int status = -1;  // -1 unless the program exited
    int signal = 0;   // the signal that ended it, if one did
    std::string out;
    std::string err;
    // The process's peak resident memory. Linux counts the test process's own at the moment
    // it started the program too (tens of megabytes).
    long maxResidentKb = 0;
};

// Starts build/stamptrails with `args`, its standard input, output and error on the given
// descriptors (the caller closes them afterwards) and `environment` over the test's own. It
// runs as an ordinary user would: in a test run as root it cannot override file permissions,
// so a folder made read-only stays read-only to it.
inline pid_t startProgram(const std::vector<std::string>& args, int in, int out, int err,
                          const std::vector<std::string>& environment = {}) {
    std::vector<std::string> all{MST_STAMPTRAILS};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& s : environment)
            replaced |= s.substr(0, s.find('=')) == name;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        // Dropped from the bounding set, so root does not regain it at exec; refused (and
        // not needed) for an ordinary user.
        if (geteuid() == 0 && prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0)
            _exit(127);
        execve(MST_STAMPTRAILS, argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// How a program run differs from an ordinary one.
struct RunSettings {
    std::string stdinFile;                 // read as standard input; "" for /dev/null
    std::vector<std::string> environment;  // NAME=VALUE entries set or replaced
};

// Runs build/stamptrails with `args`; its stdout and stderr go to files in `logs` (not in the
// folder whose files a test counts), so stderr is not a terminal, as in a pipeline.
inline ProgramRun runProgram(const std::vector<std::string>& args, const ScratchDir& logs,
                             const RunSettings& settings = {}) {
    const std::string outFile = logs / "stdout.txt";
    const std::string errFile = logs / "stderr.txt";
    const int in = open(settings.stdinFile.empty() ? "/dev/null" : settings.stdinFile.c_str(),
                        O_RDONLY | O_CLOEXEC);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ProgramRun run;
    const pid_t pid =
        in < 0 || out < 0 || err < 0 ? -1 : startProgram(args, in, out, err, settings.environment);
    for (int fd : {in, out, err}) {
        if (fd >= 0)
            close(fd);
    }
    if (pid > 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            run.maxResidentKb = usage.ru_maxrss;
        }
    }
    run.out = readText(outFile);
    run.err = readText(errFile);
    return run;
}

// The program running in the background, its standard output on a pipe the test reads line
// by line (stderr to `logs`), until it is waited for.
class RunningProgram {
  public:
    RunningProgram(const std::vector<std::string>& args, const ScratchDir& logs)
        : errFile_(logs / "stderr.txt") {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int err = open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = startProgram(args, in, out[1], err);
        close(in);
        close(err);
        close(out[1]);
        out_ = fdopen(out[0], "r");
    }
    ~RunningProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            wait();
        }
        if (out_ != nullptr)
            fclose(out_);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // The next line of standard output, without its newline; false at the end.
    bool readLine(std::string& line) {
        char buffer[4096];
        if (out_ == nullptr || std::fgets(buffer, sizeof buffer, out_) == nullptr)
            return false;
        line = buffer;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        return true;
    }
    void signal(int sig) { kill(pid_, sig); }
    // Waits for the program; its run with the exit status and what it wrote to stderr.
    ProgramRun wait() {
        ProgramRun run;
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
        pid_ = -1;
        run.err = readText(errFile_);
        return run;
    }

  private:
    std::string errFile_;
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

// An opaque, colourful test picture of the given depth: every pixel differs from its
// neighbours, so a shifted or mis-sampled stamp shows.
inline OwnedImage testPicture(PixelDepth depth, int32_t width, int32_t height) {
    OwnedImage image(depth, width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const Pixel8 p{255, static_cast<uint8_t>(x * 5 + 20), static_cast<uint8_t>(y * 7 + 10),
                           static_cast<uint8_t>((x * 3 + y * 11) % 256)};
            switch (depth) {
                case PixelDepth::Depth8:
                    image.at<Pixel8>(x, y) = p;
                    break;
                case PixelDepth::Depth16: {
                    // 16-bit values no 8-bit value converts to (red is at least 2570).
                    Pixel16 q = convert8To16(p);
                    q.red = static_cast<uint16_t>(q.red - (x % 7));
                    image.at<Pixel16>(x, y) = q;
                    break;
                }
                case PixelDepth::DepthFloat: {
                    PixelFloat q = convert8ToFloat(p);
                    q.green += 0.001f * static_cast<float>(y % 5);
                    image.at<PixelFloat>(x, y) = q;
                    break;
                }
            }
        }
    }
    return image;
}

// The plug-in rendered in process on a stand-in host of the test's own making.
inline OwnedImage renderInProcess(const OwnedImage& input, const std::optional<OwnedImage>& layer,
                                  std::unique_ptr<BezierPath> mask, const PanelValues& values,
                                  PF_RationalScale downsample = {1, 1}, int32_t timeFixed = -1) {
    StandinHost host(EntryPointFunc);
    host.input = input;
    host.layer = layer;
    host.masks[1] = std::move(mask);
    host.downsample = downsample;
    EXPECT_EQ(host.setUp(), PF_Err_NONE);
    PanelValues v = values;
    v.path = 1;
    applyPanelValues(host, v);
    if (timeFixed >= 0)
        host.param(5).u.fd.value = timeFixed;
    OwnedImage output;
    EXPECT_EQ(host.renderFrame(output), PF_Err_NONE);
    return output;
}

}  // namespace mst::test
