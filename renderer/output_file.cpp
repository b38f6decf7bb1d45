#include "renderer/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "renderer/errors.h"
#include "renderer/temp_files.h"

namespace mst {
namespace {

// The process's file creation mask, read once before any thread starts (umask can only be
// read by setting it).
mode_t readUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}
const mode_t FILE_CREATION_MASK = readUmask();

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a name refers to: a symbolic link (or a chain of them) is followed to the name of
// its target, which need not exist yet.
std::string followLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
        const ssize_t n = readlink(current.c_str(), target.data(), target.size() - 1);
        if (n < 0)
            return current;
        const std::string link(target.data(), static_cast<size_t>(n));
        current = link.front() == '/' ? link : folderOf(current) + link;
    }
    return current;  // a loop: the write below reports it
}

bool isReadOnly(const struct stat& st) {
    return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

void checkOutputReplaceable(const std::string& path, const OutputPolicy& policy) {
    struct stat st {};
    if (!policy.force && stat(path.c_str(), &st) == 0 && isReadOnly(st)) {
        throw RunError("'" + path + "' is read-only; use --force to replace it");
    }
}

OutputFile::OutputFile(const std::string& path, const OutputPolicy& policy)
    : policy_(policy), path_(path), target_(followLinks(path)) {
    const std::string folder = folderOf(target_);
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec)
            fail("cannot make the folder '" + folder + "': " + ec.message());
    }
    struct stat existing {};
    const bool exists = stat(target_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        fail(EISDIR);
    // A device, pipe or socket is not replaced by a file (a link to /dev/null would be).
    if (exists && !S_ISREG(existing.st_mode))
        fail("it is not a regular file");
    if (exists && isReadOnly(existing) && !policy.force)
        fail("it is read-only; use --force to replace it");

    // A short name whatever the final one: a name at the file system's limit stays writable.
    std::string pattern = folder + ".st-XXXXXX";
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0)
        fail(errno);
    temp_ = pattern;
    slot_ = registerTempFile(temp_);
    // mkstemp makes the file private: a replaced file keeps its permissions, a new one gets
    // those of any new file.
    fchmod(fd_, exists && S_ISREG(existing.st_mode) ? existing.st_mode & 07777
                                                    : 0666 & ~FILE_CREATION_MASK);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0)
        close(fd_);
    if (!committed_ && !temp_.empty())
        unlink(temp_.c_str());
    unregisterTempFile(slot_);
}

void OutputFile::commit() {
    // A signal during the write cancels it: the file stays as it was.
    if (policy_.cancelled())
        fail("interrupted");
    if (fd_ >= 0) {
        const int rc = close(fd_);
        fd_ = -1;
        if (rc != 0)
            fail(errno);
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0)
        fail(errno);
    committed_ = true;
}

void OutputFile::fail(int err) const {
    fail(std::string(std::strerror(err)));
}

void OutputFile::fail(const std::string& problem) const {
    throw RunError("cannot write '" + path_ + "': " + problem);
}

}  // namespace mst
