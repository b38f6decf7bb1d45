/*
 * Holds a shot's options as one JSON object, filled from a shot file and then overridden by
 * command-line values, and records which names the command line set. That record drives where(),
 * which names a bad value's origin in messages, and fileName(), which resolves relative paths from
 * a shot file against that file's folder.
 */
#include "renderer/shot_document.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "renderer/errors.h"

namespace mst {

ShotDocument ShotDocument::fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw RunError("cannot read '" + path + "': " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw RunError("cannot read '" + path + "': " + std::strerror(errno));
    ShotDocument d;
    d.file_ = path;
    const size_t slash = path.find_last_of('/');
    d.folder_ = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    // Only parse errors become UsageError, and the message keeps the parser's position text after
    // its bracketed tag.
    try {
        d.values_ = nlohmann::json::parse(text.str());
    } catch (const nlohmann::json::parse_error& e) {
        // "[json.exception.parse_error.101] parse error at line 3, column 5: ..." -> the part
        // after the tag.
        std::string what = e.what();
        const size_t tag = what.find("] ");
        if (tag != std::string::npos)
            what.erase(0, tag + 2);
        throw UsageError(path + ": not a JSON document: " + what);
    }
    // An array or a plain value parses but is refused, since every option is looked up by name.
    if (!d.values_.is_object()) {
        throw UsageError(path +
                         ": a shot file is a JSON object of options, as {\"input\": "
                         "\"plate.####.exr\", \"frames\": \"1001-1100\"}");
    }
    return d;
}

void ShotDocument::setFromCommandLine(const std::string& name, nlohmann::json value) {
    values_[name] = std::move(value);
    commandLine_[name] = true;
}

bool ShotDocument::fromShotFile(const std::string& name) const {
    return has(name) && commandLine_.count(name) == 0;
}

std::string ShotDocument::where(const std::string& name,
                                const nlohmann::json::json_pointer& part) const {
    if (fromShotFile(name)) {
        // A shot-file value under "offset" with part /1/0 gives "shot.json: /offset/1/0".
        const std::string pointer = (nlohmann::json::json_pointer("/" + name) / part).to_string();
        return file_ + ": " + pointer;
    }
    std::string w = "--" + name;
    // A key of a key list: "key 2" for /1/...
    const std::string p = part.to_string();
    // For part /1/0 the first segment "1" is all digits, so the result is "--offset key 2"; an
    // empty part or a non-numeric first segment leaves just "--offset".
    if (p.size() > 1) {
        const size_t end = p.find('/', 1);
        const std::string index =
            p.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        if (!index.empty() && index.find_first_not_of("0123456789") == std::string::npos)
            w += " key " + std::to_string(std::stoll(index) + 1);
    }
    return w;
}

std::string ShotDocument::fileName(const std::string& name, const std::string& value) const {
    // Only relative names taken from a shot file change: with the file at "jobs/a.json",
    // "plate.exr" becomes "jobs/plate.exr", while command-line names, absolute names, "" and "-"
    // are returned as given.
    if (!fromShotFile(name) || value.empty() || value.front() == '/' || value == "-")
        return value;
    return folder_ + value;
}

}  // namespace mst
