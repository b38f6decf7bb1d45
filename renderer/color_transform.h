// Colour conversion between named colour spaces through OpenImageIO's OpenColorIO support:
// its built-in configuration (linear, sRGB, Rec709, ...), or a studio's configuration when
// $OCIO names one.
#pragma once

#include <memory>
#include <string>

#include "standin_host/owned_image.h"

namespace mst {

// The space the effect renders in when a file's values are converted on the way in or out.
constexpr const char* WORKING_COLOR_SPACE = "linear";

class ColorTransform {
  public:
    // A conversion from `from` to `to`. Throws UsageError, naming `option` and listing the
    // known spaces, for a name the configuration does not know.
    ColorTransform(const std::string& from, const std::string& to, const std::string& option);
    ~ColorTransform();
    ColorTransform(const ColorTransform&) = delete;
    ColorTransform& operator=(const ColorTransform&) = delete;

    // The picture's colour converted, alpha untouched, in the same depth (integer depths go
    // through float and are rounded back). Straight colour in, straight colour out.
    OwnedImage apply(const OwnedImage& image) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mst
