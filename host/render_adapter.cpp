/*
 * Implements the render core's host operations on top of the host's callbacks and suites for one
 * smart render. HostPathSource passes each path query to the path data suite, using the effect
 * reference and whichever outline checkoutPath attached last. HostRenderAdapter keeps the worlds
 * it checks out or creates as members: input, output, the layer parameter and the stamp. Later
 * calls such as copyInputToOutput, areaSample and sampleStamp act on those members and ignore
 * their PixelImage arguments. The world suite 2 and float color suite pointers are set only by
 * their acquire calls, so inputDepth, float stamps and the HLS conversions need those calls made
 * first.
 */
#include "host/render_adapter.h"

#include <cstdint>
#include <cstring>

#include "core/param_table.h"
#include "host/entry_point.h"
#include "host/plugin_data.h"
#include "host_api/pixel_formats.h"

namespace mst {
namespace {

// Text handed to the acquire and release helpers together with each suite request.
constexpr const char* LOAD_MESSAGE = "Couldn't load suite.";
constexpr const char* RELEASE_MESSAGE = "Couldn't release suite.";

// Copies the world's pixel pointer, size and row stride into the core's view; the pixel memory
// itself is shared, not duplicated.
HostImage imageOf(const PF_EffectWorld& world) {
    return HostImage{world.data, world.width, world.height, world.rowbytes};
}

// Whether a stamp of width x height pixels can exist in this process: its row must fit the
// world's signed 32-bit row bytes and its whole size a pointer difference (2 GiB in the 32-bit
// DLL). Formed in 64 bits, row first, so neither product can wrap. A stamp that cannot exist
// is out of memory before the host is asked; the host judges everything else.
bool stampFitsProcess(PixelDepth depth, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return true;  // not a size question: the host answers
    const uint64_t rowBytes =
        static_cast<uint64_t>(width) * static_cast<uint64_t>(pixelSize(depth));
    // With a 4-byte pixel, a width of 600,000,000 gives 2.4e9 row bytes, above INT32_MAX (about
    // 2.147e9), so the stamp is refused.
    if (rowBytes > static_cast<uint64_t>(INT32_MAX))
        return false;
    // rowBytes is at most INT32_MAX here and height is below 2^31, so the product stays under 2^62
    // and cannot wrap in 64 bits.
    return rowBytes * static_cast<uint64_t>(height) <= static_cast<uint64_t>(PTRDIFF_MAX);
}

}  // namespace

// --- path -------------------------------------------------------------------------------

int32_t HostPathSource::isOpen(bool& open) {
    // open is written only when the query succeeds, so on a failure the caller's value stands.
    PF_Boolean value = 1;
    const PF_Err err = suites_.pathDataSuite().PF_PathIsOpen(effect_, outline_, &value);
    if (err == PF_Err_NONE)
        open = value != 0;
    return err;
}

int32_t HostPathSource::segmentCount(int32_t& count) {
    return suites_.pathDataSuite().PF_PathNumSegments(effect_, outline_, &count);
}

int32_t HostPathSource::prepareSegment(int32_t index, int32_t frequency, SegmentPrep& prep) {
    PF_PathSegPrepPtr p = nullptr;
    const PF_Err err =
        suites_.pathDataSuite().PF_PathPrepareSegLength(effect_, outline_, index, frequency, &p);
    // prep receives the suite's handle even when the call fails; it stays null if the suite wrote
    // nothing.
    prep = p;
    return err;
}

int32_t HostPathSource::segmentLength(int32_t index, SegmentPrep prep, double& length) {
    // The suite takes the prep by pointer, so a local copy is passed, and any change the suite
    // makes to it does not reach the caller's prep.
    PF_PathSegPrepPtr p = prep;
    return suites_.pathDataSuite().PF_PathGetSegLength(effect_, outline_, index, &p, &length);
}

int32_t HostPathSource::evaluateSegment(SegmentPrep prep, int32_t index, double distance, double& x,
                                        double& y, double& dx, double& dy) {
    PF_PathSegPrepPtr p = prep;
    return suites_.pathDataSuite().PF_PathEvalSegLengthDeriv1(effect_, outline_, &p, index,
                                                              distance, &x, &y, &dx, &dy);
}

int32_t HostPathSource::releaseSegment(int32_t index, SegmentPrep prep) {
    PF_PathSegPrepPtr p = prep;
    return suites_.pathDataSuite().PF_PathCleanupSegLength(effect_, outline_, index, &p);
}

// --- frame --------------------------------------------------------------------------------

HostRenderAdapter::HostRenderAdapter(PF_InData* in, PF_OutData* out, PF_SmartRenderExtra* extra,
                                     SuiteCache& suites)
    : in_(in), out_(out), extra_(extra), suites_(suites), path_(suites, in->effect_ref) {
    // The host's math, so the host decides the last bits of every transcendental result.
    const PF_ANSICallbacks& ansi = in->utils->ansi;
    // Positional: the eight host callbacks fill MathFunctions in this order.
    math_ = MathFunctions{ansi.atan2, ansi.cos,  ansi.sin,   ansi.pow,
                          ansi.fmod,  ansi.ceil, ansi.floor, ansi.sqrt};
}

// Locks the handle the pre-render stored and points into its PreRenderBlock. Returns null when no
// handle was stored or the lock yields nothing.
const FrameParams* HostRenderAdapter::frameParams() {
    PF_Handle handle = extra_->input->pre_render_data;
    if (handle == nullptr)
        return nullptr;
    const void* block = suites_.handleSuite().host_lock_handle(handle);
    return block == nullptr ? nullptr : &static_cast<const PreRenderBlock*>(block)->params;
}

int32_t HostRenderAdapter::checkoutInput(HostImage& image) {
    // 0 is the checkout id the pre-render passed to checkout_layer for the effect's input.
    const PF_Err err = extra_->cb->checkout_layer_pixels(in_->effect_ref, 0, &input_);
    // A success that yields no world becomes PF_Err_BAD_CALLBACK_PARAM, because imageOf would
    // otherwise read through a null pointer.
    if (err == PF_Err_NONE && input_ == nullptr)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (err == PF_Err_NONE)
        image = imageOf(*input_);
    return err;
}

int32_t HostRenderAdapter::checkoutOutput(HostImage& image) {
    const PF_Err err = extra_->cb->checkout_output(in_->effect_ref, &output_);
    if (err == PF_Err_NONE && output_ == nullptr)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (err == PF_Err_NONE)
        image = imageOf(*output_);
    return err;
}

int32_t HostRenderAdapter::acquireWorldService() {
    const void* suite = nullptr;
    // Version 2 of the world suite. world2_ takes whatever the helper left in suite, even on
    // failure.
    const PF_Err err = acquireSuiteWithMessage(in_, out_, kPFWorldSuite, 2, LOAD_MESSAGE, &suite);
    world2_ = static_cast<const PF_WorldSuite2*>(suite);
    return err;
}

int32_t HostRenderAdapter::releaseWorldService() {
    // Cleared before the release, so nothing in this adapter keeps a suite the host has taken
    // back.
    world2_ = nullptr;
    return releaseSuiteWithMessage(in_, out_, kPFWorldSuite, 2, RELEASE_MESSAGE);
}

int32_t HostRenderAdapter::inputDepth(std::optional<PixelDepth>& depth) {
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    const PF_Err err = world2_->PF_GetPixelFormat(input_, &format);
    PixelDepth d;
    // depth stays empty when the host's format has no PixelDepth counterpart, but the host's code
    // is still returned as is, so a success can come with no depth.
    if (err == PF_Err_NONE && pixelDepthOf(format, d))
        depth = d;
    return err;
}

int32_t HostRenderAdapter::copyInputToOutput() {
    // The null rectangles make the copy cover the whole input and output.
    return in_->utils->copy(in_->effect_ref, input_, output_, nullptr, nullptr);
}

int32_t HostRenderAdapter::clearOutput() {
    // All channels zero: transparent black, filled over the whole output because no rectangle is
    // given.
    const PF_Pixel8 transparent{0, 0, 0, 0};
    return in_->utils->fill(in_->effect_ref, &transparent, nullptr, output_);
}

int32_t HostRenderAdapter::checkoutLayer(HostImage& image) {
    // Zeroed first so that a failed checkout leaves no earlier layer's world in layer_, which
    // areaBlock reads.
    std::memset(&layer_, 0, sizeof layer_);
    const PF_Err err = in_->inter.checkout_param(in_->effect_ref, LAYER, in_->current_time,
                                                 in_->time_step, in_->time_scale, &layer_);
    if (err == PF_Err_NONE)
        image = imageOf(layer_.u.ld.world);
    return err;
}

int32_t HostRenderAdapter::checkinLayer() {
    return in_->inter.checkin_param(in_->effect_ref, &layer_);
}

int32_t HostRenderAdapter::pollAbort() {
    return in_->inter.abort(in_->effect_ref);
}

int32_t HostRenderAdapter::createStampImage(PixelDepth depth, int32_t width, int32_t height,
                                            HostImage& image) {
    // stamp_ is zeroed even when the stamp is refused, so no earlier stamp's world remains in it.
    std::memset(&stamp_, 0, sizeof stamp_);
    if (!stampFitsProcess(depth, width, height))
        return PF_Err_OUT_OF_MEMORY;
    // Every stamp goes back through this service, so it is taken before a float stamp is made
    // through the other one: refused later, it would strand the stamp.
    const PF_WorldSuite1& world1 = suites_.worldSuite();
    PF_Err err;
    switch (depth) {
        case PixelDepth::Depth8:
            // 8-bit stamps: cleared pixels and no deep flag.
            err = world1.new_world(in_->effect_ref, width, height, PF_NewWorldFlag_CLEAR_PIXELS,
                                   &stamp_);
            break;
        case PixelDepth::Depth16:
            // DEEP_PIXELS makes this a 16-bit stamp through the same suite.
            err = world1.new_world(in_->effect_ref, width, height,
                                   PF_NewWorldFlag_CLEAR_PIXELS | PF_NewWorldFlag_DEEP_PIXELS,
                                   &stamp_);
            break;
        default:
            // Every other depth is made as an ARGB128 float world through world suite 2, which
            // acquireWorldService must have set. The 1 asks for cleared pixels, as the other
            // branches do.
            err = world2_->PF_NewWorld(in_->effect_ref, width, height, 1, PF_PixelFormat_ARGB128,
                                       &stamp_);
            break;
    }
    if (err == PF_Err_NONE) {
        image = imageOf(stamp_);
        // The sample block always points at stamp_, so sampleStamp reads the stamp made last; its
        // radius fields stay zero.
        std::memset(&stampBlock_, 0, sizeof stampBlock_);
        stampBlock_.src = &stamp_;
    }
    return err;
}

// Disposes through world suite 1 whatever depth made the stamp; the image argument is not used.
int32_t HostRenderAdapter::disposeStampImage(HostImage&) {
    return suites_.worldSuite().dispose_world(in_->effect_ref, &stamp_);
}

// Every area sample reads the world of layer_, so checkoutLayer must come first. The one radius
// applies to both axes.
PF_SampPB HostRenderAdapter::areaBlock(int32_t radius) {
    PF_SampPB block;
    std::memset(&block, 0, sizeof block);
    block.src = &layer_.u.ld.world;
    block.x_radius = radius;
    block.y_radius = radius;
    return block;
}

int32_t HostRenderAdapter::areaSample(const PixelImage&, int32_t x, int32_t y, int32_t radius,
                                      Pixel8& out) {
    const PF_SampPB block = areaBlock(radius);
    // The PixelImage argument is ignored: the block already names layer_'s world.
    return suites_.sampling8Suite().area_sample(in_->effect_ref, x, y, &block, &out);
}
int32_t HostRenderAdapter::areaSample(const PixelImage&, int32_t x, int32_t y, int32_t radius,
                                      Pixel16& out) {
    const PF_SampPB block = areaBlock(radius);
    return suites_.sampling16Suite().area_sample16(in_->effect_ref, x, y, &block, &out);
}
int32_t HostRenderAdapter::areaSample(const PixelImage&, int32_t x, int32_t y, int32_t radius,
                                      PixelFloat& out) {
    const PF_SampPB block = areaBlock(radius);
    return suites_.samplingFloatSuite().area_sample_float(in_->effect_ref, x, y, &block, &out);
}

namespace {

// One host sample per position, through the suite's function taken once per row. The
// positions are read from the ends of their rows by an index that counts up to 0, which is
// also the loop's test.
template <class P, class SampleFunction>
PF_Err sampleRow(SampleFunction sample, PF_ProgPtr effect, const PF_SampPB* block, const int32_t* u,
                 const int32_t* v, int32_t count, P* out) {
    const int32_t* const uEnd = u + count;
    const int32_t* const vEnd = v + count;
    P* const outEnd = out + count;
    // With count 3, k runs -3, -2, -1, reading uEnd[-3] = u[0] through u[2]. A count of 0 runs no
    // sample and returns PF_Err_NONE.
    for (ptrdiff_t k = -static_cast<ptrdiff_t>(count); k != 0; ++k) {
        // The first failing sample stops the row; outputs before it are written and later ones are
        // left untouched.
        if (const PF_Err err = sample(effect, uEnd[k], vEnd[k], block, outEnd + k))
            return err;
    }
    return PF_Err_NONE;
}

}  // namespace

int32_t HostRenderAdapter::sampleStamp(const PixelImage&, const int32_t* u, const int32_t* v,
                                       int32_t count, Pixel8* out) {
    // The suite's function is read once here and passed to sampleRow by value. u and v reach it
    // unchanged as its position arguments.
    return sampleRow(suites_.sampling8Suite().subpixel_sample, in_->effect_ref, &stampBlock_, u, v,
                     count, out);
}
int32_t HostRenderAdapter::sampleStamp(const PixelImage&, const int32_t* u, const int32_t* v,
                                       int32_t count, Pixel16* out) {
    return sampleRow(suites_.sampling16Suite().subpixel_sample16, in_->effect_ref, &stampBlock_, u,
                     v, count, out);
}
int32_t HostRenderAdapter::sampleStamp(const PixelImage&, const int32_t* u, const int32_t* v,
                                       int32_t count, PixelFloat* out) {
    return sampleRow(suites_.samplingFloatSuite().subpixel_sample_float, in_->effect_ref,
                     &stampBlock_, u, v, count, out);
}

int32_t HostRenderAdapter::checkoutPath(uint32_t pathId, PathSource*& path) {
    PF_PathOutlinePtr outline = nullptr;
    const PF_Err err = suites_.pathQuerySuite().PF_CheckoutPath(
        in_->effect_ref, pathId, in_->current_time, in_->time_step, in_->time_scale, &outline);
    // path_ takes whatever outline the query left, even on failure, and path is always set; only
    // the returned code says whether the path is usable.
    path_.attach(outline);
    path = &path_;
    return err;
}

int32_t HostRenderAdapter::checkinPath(uint32_t pathId) {
    // Checks in the outline that the last checkoutPath attached; the 0 tells the host the path was
    // not changed.
    return suites_.pathQuerySuite().PF_CheckinPath(in_->effect_ref, pathId, 0, path_.outline());
}

int32_t HostRenderAdapter::acquireColorService() {
    const void* suite = nullptr;
    const PF_Err err =
        acquireSuiteWithMessage(in_, out_, kPFColorFloatSuite, 1, LOAD_MESSAGE, &suite);
    color_ = static_cast<const PF_ColorCallbacksFloatSuite1*>(suite);
    return err;
}

int32_t HostRenderAdapter::releaseColorService() {
    color_ = nullptr;
    return releaseSuiteWithMessage(in_, out_, kPFColorFloatSuite, 1, RELEASE_MESSAGE);
}

int32_t HostRenderAdapter::rgbToHls(const PixelFloat& rgb, HlsPixel& hls) {
    PF_PixelFloat pixel = rgb;
    PF_HLS_PixelFloat value{};
    // hls is written even when the call fails, from the zero-initialized array if the suite filled
    // nothing.
    const PF_Err err = color_->RGBtoHLS(in_->effect_ref, &pixel, value);
    hls = HlsPixel{value[0], value[1], value[2]};
    return err;
}

int32_t HostRenderAdapter::hlsToRgb(const HlsPixel& hls, PixelFloat& rgb) {
    // Positional: hue, lightness and saturation fill the host's three-element array in that order.
    PF_HLS_PixelFloat value{hls.hue, hls.lightness, hls.saturation};
    return color_->HLStoRGB(in_->effect_ref, value, &rgb);
}

int32_t HostRenderAdapter::reportProgress(int32_t current, int32_t total) {
    // The host's progress callback gets current and total as given, and its code is returned
    // unchanged.
    return in_->inter.progress(in_->effect_ref, current, total);
}

}  // namespace mst
