/*
 * Refuses an output that is the same file as any input. Inputs are collected into a map keyed by
 * device and inode, and a pattern source is expanded to every matching file in its folder. Each
 * output that exists is then looked up by its own device and inode. Hard links and different
 * spellings of one file are therefore caught.
 */
#include "renderer/output_guard.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <utility>

#include "renderer/errors.h"
#include "renderer/frame_pattern.h"

namespace mst {
namespace {

using FileId = std::pair<dev_t, ino_t>;

// Folders and names that cannot be stat'ed are left out. For a file seen twice the first name is
// kept, because emplace ignores a repeated key.
void add(std::map<FileId, std::string>& inputs, const std::string& file) {
    struct stat st {};
    if (stat(file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        inputs.emplace(FileId{st.st_dev, st.st_ino}, file);
}

// A file, or every file in its folder that the pattern in its name makes.
void addSource(std::map<FileId, std::string>& inputs, const std::string& source) {
    // An empty name and "-" are skipped.
    if (source.empty() || source == "-")
        return;
    struct stat st {};
    // A name that exists is taken as one file; only a name that does not exist is searched for a
    // frame pattern.
    const std::optional<FramePattern> pattern =
        stat(source.c_str(), &st) == 0 ? std::nullopt : FramePattern::find(source);
    if (!pattern) {
        add(inputs, source);
        return;
    }
    const std::filesystem::path path(source);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        // Each name keeps the folder part as the source wrote it, so it can match the pattern the
        // same way the source name does.
        const std::string name = path.has_parent_path()
                                     ? (folder / entry.path().filename()).string()
                                     : entry.path().filename().string();
        if (pattern->matches(name))
            add(inputs, name);
    }
}

}  // namespace

void checkOutputsSpareInputs(const Shot& shot, const std::vector<std::string>& outputs) {
    std::map<FileId, std::string> inputs;
    if (shot.input)
        addSource(inputs, *shot.input);
    if (shot.layer)
        addSource(inputs, *shot.layer);
    if (shot.mask.perFrame)
        addSource(inputs, shot.mask.file);
    for (const std::string& f : shot.readFiles)
        add(inputs, f);
    if (inputs.empty())
        return;
    for (const std::string& out : outputs) {
        struct stat st {};
        if (stat(out.c_str(), &st) != 0)
            continue;  // not there: nothing of an input to lose
        // A match names the input by the name it was first collected under.
        const auto it = inputs.find(FileId{st.st_dev, st.st_ino});
        if (it != inputs.end()) {
            throw UsageError("--out '" + out + "' is the input '" + it->second +
                             "'; a render never writes over what it reads");
        }
    }
}

}  // namespace mst
