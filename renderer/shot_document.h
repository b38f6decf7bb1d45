// A shot as given: JSON values under the option names (without their dashes), from a shot
// file, the command line or both, each remembering where it came from so a bad value is
// reported there ("shot.json: /offset/1/0", "--offset key 2").
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace mst {

class ShotDocument {
  public:
    // The values of a shot file: a JSON object. File names in it that are not absolute are
    // taken from the shot file's folder. Throws RunError when it cannot be read, UsageError
    // when it is not a JSON object.
    static ShotDocument fromFile(const std::string& path);

    // Sets `name` from the command line, over a shot file's value.
    void setFromCommandLine(const std::string& name, nlohmann::json value);

    const nlohmann::json& values() const { return values_; }
    bool has(const std::string& name) const { return values_.contains(name); }
    const nlohmann::json& at(const std::string& name) const { return values_.at(name); }
    // True when the value came from the shot file.
    bool fromShotFile(const std::string& name) const;

    // Where `name`'s value (or the part of it at `part`) came from, for messages.
    std::string where(const std::string& name, const nlohmann::json::json_pointer& part =
                                                   nlohmann::json::json_pointer()) const;
    // A file name given under `name`, as the program opens it.
    std::string fileName(const std::string& name, const std::string& value) const;
    // The shot file, "" for none.
    const std::string& file() const { return file_; }

  private:
    nlohmann::json values_ = nlohmann::json::object();
    std::map<std::string, bool> commandLine_;  // names set on the command line
    std::string file_;
    std::string folder_;  // the shot file's, with a trailing slash; "" for the working folder
};

}  // namespace mst
