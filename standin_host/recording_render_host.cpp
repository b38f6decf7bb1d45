/*
 * Stands in for the render core's host: every host operation first goes through record(), which
 * appends it to the call log and may return or throw an injected failure code, and only then does
 * its work on plain in-memory images. Acquire and checkout operations bump ledger counters only
 * after record() lets them through; release and checkin operations drop the counter first and
 * record afterwards, so held() shows what the caller never gave back even when a failure is
 * injected on the way out. Paths are wrapped in RecordingPath, and stamp rows go through the
 * virtual subpixelSample once per position.
 */
#include "standin_host/recording_render_host.h"

#include <algorithm>
#include <cstring>

#include "standin_host/hls_color.h"
#include "standin_host/samplers.h"

namespace mst {

// Indexes the table by the enumerator's ordinal, so the 28 names must stay in the same order as
// the Op declaration; a new Op needs its name added at the same position.
const char* opName(Op op) {
    static const char* const NAMES[] = {
        "FrameParams",  "CheckoutInput",  "CheckoutOutput",   "AcquireWorld", "PixelFormat",
        "Copy",         "Clear",          "CheckoutLayer",    "PollAbort",    "CreateStamp",
        "AreaSample",   "CheckinLayer",   "DisposeStamp",     "CheckinPath",  "ReleaseWorld",
        "CheckoutPath", "PathIsOpen",     "PathSegmentCount", "PathPrepare",  "PathLength",
        "PathEvaluate", "PathRelease",    "AcquireColor",     "ReleaseColor", "RgbToHls",
        "HlsToRgb",     "SubpixelSample", "Progress",
    };
    return NAMES[static_cast<int>(op)];
}

namespace {

// Forwards to the caller's path, recording each operation and counting live tables.
class RecordingPath final : public PathSource {
  public:
    // Holds references only, so the host and the caller's path must outlive the wrapper.
    RecordingPath(RecordingRenderHost& host, PathSource& inner) : host_(host), inner_(inner) {}
    int32_t isOpen(bool& open) override {
        if (int32_t rc = host_.record(Op::PathIsOpen))
            return rc;
        return inner_.isOpen(open);
    }
    int32_t segmentCount(int32_t& count) override {
        if (int32_t rc = host_.record(Op::PathSegmentCount))
            return rc;
        return inner_.segmentCount(count);
    }
    int32_t prepareSegment(int32_t index, int32_t frequency, SegmentPrep& prep) override {
        if (int32_t rc = host_.record(Op::PathPrepare))
            return rc;
        const int32_t rc = inner_.prepareSegment(index, frequency, prep);
        // Only a successful prepare counts as a live segment table; a failed or injected one
        // leaves livePreps unchanged.
        if (rc == 0)
            ++host_.livePreps;
        return rc;
    }
    int32_t segmentLength(int32_t index, SegmentPrep prep, double& length) override {
        if (int32_t rc = host_.record(Op::PathLength))
            return rc;
        return inner_.segmentLength(index, prep, length);
    }
    int32_t evaluateSegment(SegmentPrep prep, int32_t index, double distance, double& x, double& y,
                            double& dx, double& dy) override {
        if (int32_t rc = host_.record(Op::PathEvaluate))
            return rc;
        return inner_.evaluateSegment(prep, index, distance, x, y, dx, dy);
    }
    int32_t releaseSegment(int32_t index, SegmentPrep prep) override {
        // Releases (and disposals) give the resource back before a failure is injected: the
        // ledger tracks whether the caller asked.
        const int32_t rc = inner_.releaseSegment(index, prep);
        // The count drops only when the inner path accepted the release, whatever code is injected
        // afterwards.
        if (rc == 0)
            --host_.livePreps;
        const int32_t injected = host_.record(Op::PathRelease);
        // An injected code wins over the inner result, so a test sees its failure even though the
        // table was already returned.
        return injected != 0 ? injected : rc;
    }

  private:
    RecordingRenderHost& host_;
    PathSource& inner_;
};

// Always returns 0; sampleArea itself yields transparent black when the layer's depth does not
// match P or the layer has no pixels.
template <class P>
int32_t areaSampleTyped(const PixelImage& layer, int32_t x, int32_t y, int32_t radius, P& out) {
    out = sampleArea<P>(layer, x, y, radius);
    return 0;
}

}  // namespace

// Input and output share the depth and size, and the pixel format query starts out reporting that
// same depth.
RecordingRenderHost::RecordingRenderHost(PixelDepth depth, int32_t width, int32_t height)
    : input(depth, width, height), output(depth, width, height), depth(depth) {}

RecordingRenderHost::~RecordingRenderHost() = default;

// The call is logged before the check, so callCount(op) already includes it. With
// failOn(Op::PollAbort, 5, 2) the first poll returns 0, the second returns 5 and the third returns
// 0 again, because the count has moved past nth. A thrown failure throws the int32_t code itself.
int32_t RecordingRenderHost::record(Op op) {
    calls.push_back(op);
    if (failure_ && failure_->op == op && callCount(op) == failure_->nth) {
        if (failure_->thrown)
            throw failure_->code;
        return failure_->code;
    }
    return 0;
}

int RecordingRenderHost::callCount(Op op) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), op));
}

// Lists every nonzero counter, negative ones included, each followed by a space: one layer and one
// path still out gives "layers=1 paths=1 ".
std::string RecordingRenderHost::held() const {
    std::string s;
    auto add = [&s](int n, const char* what) {
        if (n != 0)
            s += std::string(what) + "=" + std::to_string(n) + " ";
    };
    add(worldServices, "worldServices");
    add(colorServices, "colorServices");
    add(layersOut, "layers");
    add(pathsOut, "paths");
    add(stampImages, "stampImages");
    add(livePreps, "segmentTables");
    return s;
}

const FrameParams* RecordingRenderHost::frameParams() {
    // An injected failure and hasParams == false both come back as nullptr, so the caller cannot
    // tell the code.
    if (record(Op::FrameParams) != 0 || !hasParams)
        return nullptr;
    return &params;
}

int32_t RecordingRenderHost::checkoutInput(HostImage& image) {
    if (int32_t rc = record(Op::CheckoutInput))
        return rc;
    image = input.host();
    return 0;
}

int32_t RecordingRenderHost::checkoutOutput(HostImage& image) {
    if (int32_t rc = record(Op::CheckoutOutput))
        return rc;
    image = output.host();
    return 0;
}

int32_t RecordingRenderHost::acquireWorldService() {
    if (int32_t rc = record(Op::AcquireWorld))
        return rc;
    ++worldServices;
    return 0;
}

int32_t RecordingRenderHost::releaseWorldService() {
    // Decremented before recording so the ledger counts the release even when a failure is
    // injected on it.
    --worldServices;
    return record(Op::ReleaseWorld);
}

int32_t RecordingRenderHost::inputDepth(std::optional<PixelDepth>& reported) {
    if (int32_t rc = record(Op::PixelFormat))
        return rc;
    reported = depth;
    return 0;
}

int32_t RecordingRenderHost::copyInputToOutput() {
    if (int32_t rc = record(Op::Copy))
        return rc;
    // The source row length is clipped to the output's row bytes, and only the rows both images
    // have are copied.
    const size_t rowBytes = static_cast<size_t>(input.width()) * pixelSize(input.depth());
    for (int32_t y = 0; y < std::min(input.height(), output.height()); ++y) {
        std::memcpy(
            static_cast<std::byte*>(output.data()) + static_cast<size_t>(y) * output.rowBytes(),
            static_cast<std::byte*>(input.data()) + static_cast<size_t>(y) * input.rowBytes(),
            std::min<size_t>(rowBytes, static_cast<size_t>(output.rowBytes())));
    }
    return 0;
}

int32_t RecordingRenderHost::clearOutput() {
    if (int32_t rc = record(Op::Clear))
        return rc;
    // Zeroes the whole buffer, row padding included.
    std::memset(output.data(), 0, output.bytes().size());
    return 0;
}

int32_t RecordingRenderHost::checkoutLayer(HostImage& image) {
    if (int32_t rc = record(Op::CheckoutLayer))
        return rc;
    // A missing layer still counts as checked out and hands back an empty image, so the caller
    // must check the layer in all the same.
    image = layer ? layer->host() : HostImage{};
    ++layersOut;
    return 0;
}

int32_t RecordingRenderHost::checkinLayer() {
    --layersOut;
    return record(Op::CheckinLayer);
}

int32_t RecordingRenderHost::pollAbort() {
    if (int32_t rc = record(Op::PollAbort))
        return rc;
    return abortCode;
}

int32_t RecordingRenderHost::createStampImage(PixelDepth depth, int32_t width, int32_t height,
                                              HostImage& image) {
    if (int32_t rc = record(Op::CreateStamp))
        return rc;
    // Size is checked only after the call is recorded, so a bad size still appears in the call
    // log.
    if (width <= 0 || height <= 0)
        return ERR_BAD_CALLBACK_PARAM;
    // 64-bit product so large sizes cannot overflow: 20000 × 20000 at 4 bytes a pixel is 1.6e9,
    // above the default 2^30 limit, giving ERR_OUT_OF_MEMORY.
    const int64_t bytes = int64_t{width} * height * pixelSize(depth);
    if (bytes > maxStampBytes)
        return ERR_OUT_OF_MEMORY;
    // Each stamp is held through a unique_ptr, so the HostImage handed out keeps pointing at the
    // same pixels when stamps_ grows.
    stamps_.push_back(std::make_unique<OwnedImage>(depth, width, height));
    image = stamps_.back()->host();
    ++stampImages;
    return 0;
}

int32_t RecordingRenderHost::disposeStampImage(HostImage& image) {
    // Stamps are matched by pixel pointer; an image the host never made is ignored but the call is
    // still recorded.
    auto it = std::find_if(stamps_.begin(), stamps_.end(),
                           [&](const auto& s) { return s->data() == image.data; });
    if (it != stamps_.end()) {
        // The image is moved out before the vector entry goes, so lastStamp keeps its pixels for
        // inspection.
        lastStamp = std::move(**it);
        stamps_.erase(it);
        --stampImages;
    }
    return record(Op::DisposeStamp);
}

int32_t RecordingRenderHost::areaSample(const PixelImage& l, int32_t x, int32_t y, int32_t r,
                                        Pixel8& out) {
    if (int32_t rc = record(Op::AreaSample))
        return rc;
    return areaSampleTyped(l, x, y, r, out);
}
int32_t RecordingRenderHost::areaSample(const PixelImage& l, int32_t x, int32_t y, int32_t r,
                                        Pixel16& out) {
    if (int32_t rc = record(Op::AreaSample))
        return rc;
    return areaSampleTyped(l, x, y, r, out);
}
int32_t RecordingRenderHost::areaSample(const PixelImage& l, int32_t x, int32_t y, int32_t r,
                                        PixelFloat& out) {
    if (int32_t rc = record(Op::AreaSample))
        return rc;
    return areaSampleTyped(l, x, y, r, out);
}

int32_t RecordingRenderHost::subpixelSample(const PixelImage& s, int32_t u, int32_t v,
                                            Pixel8& out) {
    if (int32_t rc = record(Op::SubpixelSample))
        return rc;
    out = sampleBilinear<Pixel8>(s, u, v);
    return 0;
}
int32_t RecordingRenderHost::subpixelSample(const PixelImage& s, int32_t u, int32_t v,
                                            Pixel16& out) {
    if (int32_t rc = record(Op::SubpixelSample))
        return rc;
    out = sampleBilinear<Pixel16>(s, u, v);
    return 0;
}
int32_t RecordingRenderHost::subpixelSample(const PixelImage& s, int32_t u, int32_t v,
                                            PixelFloat& out) {
    if (int32_t rc = record(Op::SubpixelSample))
        return rc;
    out = sampleBilinear<PixelFloat>(s, u, v);
    return 0;
}

namespace {
// Stops at the first nonzero code; the samples before it are already written to out. Each position
// records one SubpixelSample, so failOn(Op::SubpixelSample, code, n) fails the nth sample counted
// across all rows.
template <class P>
int32_t sampleRow(RecordingRenderHost& host, const PixelImage& stamp, const int32_t* u,
                  const int32_t* v, int32_t count, P* out) {
    for (int32_t k = 0; k < count; ++k) {
        // The call is virtual, so a subclass override sees every sample of the row.
        if (int32_t rc = host.subpixelSample(stamp, u[k], v[k], out[k]))
            return rc;
    }
    return 0;
}
}  // namespace

int32_t RecordingRenderHost::sampleStamp(const PixelImage& s, const int32_t* u, const int32_t* v,
                                         int32_t count, Pixel8* out) {
    return sampleRow(*this, s, u, v, count, out);
}
int32_t RecordingRenderHost::sampleStamp(const PixelImage& s, const int32_t* u, const int32_t* v,
                                         int32_t count, Pixel16* out) {
    return sampleRow(*this, s, u, v, count, out);
}
int32_t RecordingRenderHost::sampleStamp(const PixelImage& s, const int32_t* u, const int32_t* v,
                                         int32_t count, PixelFloat* out) {
    return sampleRow(*this, s, u, v, count, out);
}

// The path id is ignored: every checkout hands out the one configured path. pathsOut rises even
// when no path is set and out is null, so the caller checks in either way.
int32_t RecordingRenderHost::checkoutPath(uint32_t, PathSource*& out) {
    if (int32_t rc = record(Op::CheckoutPath))
        return rc;
    ++pathsOut;
    if (path) {
        // A fresh wrapper is made on each checkout and owned by the host, replacing the previous
        // one.
        recordingPath_ = std::make_unique<RecordingPath>(*this, *path);
        out = recordingPath_.get();
    } else {
        out = nullptr;
    }
    return 0;
}

int32_t RecordingRenderHost::checkinPath(uint32_t) {
    // Decremented before recording, matching the other give-back operations.
    --pathsOut;
    return record(Op::CheckinPath);
}

int32_t RecordingRenderHost::acquireColorService() {
    if (int32_t rc = record(Op::AcquireColor))
        return rc;
    ++colorServices;
    return 0;
}

int32_t RecordingRenderHost::releaseColorService() {
    --colorServices;
    return record(Op::ReleaseColor);
}

int32_t RecordingRenderHost::rgbToHls(const PixelFloat& rgb, HlsPixel& hls) {
    if (int32_t rc = record(Op::RgbToHls))
        return rc;
    // Qualified to reach the free conversion in mst rather than this member of the same name.
    return ::mst::rgbToHls(rgb, hls);
}

int32_t RecordingRenderHost::hlsToRgb(const HlsPixel& hls, PixelFloat& rgb) {
    if (int32_t rc = record(Op::HlsToRgb))
        return rc;
    return ::mst::hlsToRgb(hls, rgb);
}

int32_t RecordingRenderHost::reportProgress(int32_t current, int32_t total) {
    if (int32_t rc = record(Op::Progress))
        return rc;
    // Each accepted report is kept in call order as (current, total).
    progress.emplace_back(current, total);
    return 0;
}

}  // namespace mst
