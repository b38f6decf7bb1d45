#include "renderer/path_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "renderer/errors.h"

namespace mst {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The value of attribute `d` in the start tag text, or npos-marked failure.
bool attributeD(const std::string& tag, std::string& value) {
    for (size_t at = tag.find('d'); at != std::string::npos; at = tag.find('d', at + 1)) {
        // The name must stand alone: "d", not the end of "id".
        if (at == 0 || !isSpace(tag[at - 1]))
            continue;
        size_t i = at + 1;
        while (i < tag.size() && isSpace(tag[i]))
            ++i;
        if (i >= tag.size() || tag[i] != '=')
            continue;
        ++i;
        while (i < tag.size() && isSpace(tag[i]))
            ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\''))
            continue;
        const char quote = tag[i];
        const size_t end = tag.find(quote, i + 1);
        if (end == std::string::npos)
            return false;
        value = tag.substr(i + 1, end - i - 1);
        return true;
    }
    return false;
}

}  // namespace

std::string pathDataFromFileText(const std::string& text, const std::string& name) {
    if (text.find('\0') != std::string::npos) {
        throw UsageError("--path-file '" + name +
                         "': holds a NUL byte; a path file is SVG path data as text (as M 0 0 "
                         "L 100 50) or an SVG document");
    }
    std::string data = text;
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0)
        data.erase(0, 3);
    size_t first = 0;
    while (first < data.size() && isSpace(data[first]))
        ++first;
    if (data.compare(first, 1, "<") != 0)
        return data;
    // An SVG (or other XML) document: the first <path> element's d.
    for (size_t at = data.find("<path", first); at != std::string::npos;
         at = data.find("<path", at + 1)) {
        const size_t after = at + 5;
        if (after < data.size() && !isSpace(data[after]) && data[after] != '/' &&
            data[after] != '>')
            continue;  // <pathology>, not <path>
        const size_t end = data.find('>', after);
        if (end == std::string::npos)
            break;
        std::string d;
        if (attributeD(data.substr(at, end - at), d))
            return d;
    }
    throw UsageError("--path-file '" + name +
                     "': an XML or SVG document without a <path d=\"...\"> element; give a file "
                     "of SVG path data, or an SVG document with a path in it");
}

std::string readPathFile(const std::string& path) {
    FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        throw RunError("cannot open '" + path + "': " + std::strerror(errno));
    std::string text;
    char buffer[4096];
    size_t got = 0;
    // A path file is small; a file of gigabytes is not one.
    constexpr size_t MAX_BYTES = size_t{64} << 20;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() <= MAX_BYTES)
        text.append(buffer, got);
    // A folder opens but does not read: reported as what it is, not as empty path data.
    const int err = std::ferror(file) ? errno : 0;
    if (file != stdin)
        std::fclose(file);
    if (err != 0)
        throw RunError("cannot read '" + path + "': " + std::strerror(err));
    if (text.size() > MAX_BYTES)
        throw UsageError("--path-file '" + path + "': more than 64 MiB; not a path file");
    return pathDataFromFileText(text, path);
}

}  // namespace mst
