/*
 * Stores a render-farm job's record on disk and reads it back. saveFarmJob writes the record as
 * indented JSON under the farm directory, then writes a one-line pointer file named by the job id
 * under the per-user state directory. loadFarmJob reads either the record in a given farm
 * directory or the path held in that pointer, and rebuilds each chunk's frames by parsing its
 * stored text. chunkFrames splits a frame list into consecutive chunks numbered by position. Each
 * file is written to a ".new" sibling and renamed over its target, so a reader finds either the
 * old file or the whole new one.
 */
#include "renderer/farm_job.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "renderer/errors.h"

namespace mst {
namespace {

namespace fs = std::filesystem;

// XDG_STATE_HOME counts only when it is an absolute path; otherwise ~/.local/state under HOME is
// used, or under /tmp when HOME is unset.
std::string stateDir() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && *state == '/')
        return std::string(state) + "/stamptrails/slurm-jobs";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/.local/state/stamptrails/slurm-jobs";
}

void writeFile(const std::string& path, const std::string& text) {
    std::error_code ec;
    // A failure to create the folder is not reported here; it surfaces when the temporary file
    // cannot be written and flushed below.
    fs::create_directories(fs::path(path).parent_path(), ec);
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            throw RunError("cannot write '" + path + "': " + std::strerror(errno));
    }
    // The rename replaces the target in one step, so the old record stays whole until the new one
    // is complete.
    if (std::rename(temp.c_str(), path.c_str()) != 0)
        throw RunError("cannot write '" + path + "': " + std::strerror(errno));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened reads as an empty string, which loadFarmJob takes as no job.
    s << in.rdbuf();
    return s.str();
}

}  // namespace

std::vector<FarmChunk> chunkFrames(const std::vector<int64_t>& frames, int32_t size) {
    std::vector<FarmChunk> chunks;
    // Example: seven frames with size 3 give chunks of 3, 3 and 1 frames, indexed 0, 1 and 2.
    for (size_t i = 0; i < frames.size(); i += static_cast<size_t>(size)) {
        FarmChunk c;
        c.index = static_cast<int32_t>(chunks.size());
        const size_t end = std::min(frames.size(), i + static_cast<size_t>(size));
        c.frames.assign(frames.begin() + static_cast<std::ptrdiff_t>(i),
                        frames.begin() + static_cast<std::ptrdiff_t>(end));
        c.text = frameListText(c.frames);
        chunks.push_back(c);
    }
    return chunks;
}

std::string FarmJob::statusFile(int32_t index) const {
    return farmDir + "/status/" + jobId + "_" + std::to_string(index);
}

void saveFarmJob(const FarmJob& job) {
    nlohmann::ordered_json j;
    j["job"] = job.jobId;
    j["name"] = job.name;
    j["farm-dir"] = job.farmDir;
    j["shot"] = job.shotFile;
    j["program"] = job.program;
    nlohmann::ordered_json chunks = nlohmann::ordered_json::array();
    for (const FarmChunk& c : job.chunks)
        chunks.push_back(c.text);
    j["chunks"] = chunks;
    j["submitted"] = job.submitted;
    writeFile(job.recordFile(), j.dump(2) + "\n");
    // The pointer is written after the record, so it only ever names a record that was fully
    // written.
    writeFile(stateDir() + "/" + job.jobId, job.recordFile() + "\n");
}

FarmJob loadFarmJob(const std::string& jobId, const std::string& farmDir) {
    std::string record;
    if (!farmDir.empty()) {
        record = fs::absolute(farmDir).string() + "/jobs/" + jobId + ".json";
    } else {
        record = readFile(stateDir() + "/" + jobId);
        // The pointer file ends in a newline, which is trimmed before the path is used.
        while (!record.empty() && (record.back() == '\n' || record.back() == ' '))
            record.pop_back();
    }
    // Covers a missing pointer and a pointer whose record has since been removed.
    if (record.empty() || !fs::exists(record)) {
        throw UsageError("no stamptrails farm job " + jobId +
                         (farmDir.empty() ? " submitted from this account; give --farm-dir DIR"
                                          : " in '" + farmDir + "'"));
    }
    FarmJob job;
    try {
        const nlohmann::json j = nlohmann::json::parse(readFile(record));
        job.jobId = j.at("job").get<std::string>();
        job.name = j.at("name").get<std::string>();
        job.farmDir = j.at("farm-dir").get<std::string>();
        job.shotFile = j.at("shot").get<std::string>();
        job.program = j.at("program").get<std::string>();
        for (const auto& text : j.at("chunks")) {
            FarmChunk c;
            c.index = static_cast<int32_t>(job.chunks.size());
            c.text = text.get<std::string>();
            c.frames = parseFrameList(c.text, record).frames;
            job.chunks.push_back(c);
        }
        // Any missing key or wrong type in the record raises a json exception, which is reported
        // below as a damaged record.
        job.submitted = j.at("submitted").get<std::vector<int32_t>>();
    } catch (const nlohmann::json::exception& e) {
        throw RunError("the job record '" + record + "' is damaged: " + e.what());
    }
    return job;
}

std::string thisProgram() {
    std::error_code ec;
    // /proc/self/exe is the Linux link to the running binary; when it cannot be read, the bare
    // program name is returned.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("stamptrails") : self.string();
}

}  // namespace mst
