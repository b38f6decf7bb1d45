// Path files as users hand them over: plain path data, with a byte-order mark, or an SVG
// document; binary data and documents without a path are refused with what to pass.
#include <gtest/gtest.h>

#include "renderer/errors.h"
#include "renderer/path_file.h"

namespace mst::test {
namespace {

TEST(PathFile, TakesPlainDataMarkedDataAndTheFirstPathOfAnSvgDocument) {
    const std::pair<const char*, const char*> cases[] = {
        {"M 0 0 L 10 10", "M 0 0 L 10 10"},
        {"\xEF\xBB\xBFM 1 2 L 3 4\n", "M 1 2 L 3 4\n"},
        {"<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">\n"
         "  <pathology/><path id=\"mask\" fill=\"none\" d=\"M 5 5 C 10 0 20 0 25 5\"/>\n"
         "  <path d=\"M 9 9 L 1 1\"/>\n</svg>\n",
         "M 5 5 C 10 0 20 0 25 5"},
        {"\xEF\xBB\xBF<svg><path d='M0,0 L4,4'></path></svg>", "M0,0 L4,4"},
    };
    for (const auto& [text, data] : cases) {
        EXPECT_EQ(pathDataFromFileText(text, "mask.svg"), data) << text;
    }
}

TEST(PathFile, RefusesBinaryDataAndDocumentsWithoutAPath) {
    const std::pair<std::string, const char*> cases[] = {
        {std::string("M 0 0 L 5 5\0 L 9 9", 18), "holds a NUL byte"},
        {"<svg><rect width=\"4\" height=\"4\"/></svg>", "without a <path d=\"...\"> element"},
        {"<svg><path id=\"x\"/></svg>", "without a <path d=\"...\"> element"},
    };
    for (const auto& [text, message] : cases) {
        try {
            pathDataFromFileText(text, "mask.svg");
            ADD_FAILURE() << "no error for " << text;
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("--path-file 'mask.svg'"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace mst::test
