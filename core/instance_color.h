// Instance colouring: the frame's colour state and each instance's centre and edge colour.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "core/frame_holdings.h"
#include "core/frame_params.h"
#include "core/render_host.h"
#include "pixel/blend_operators.h"
#include "pixel/pixel_rows.h"

namespace mst {

template <class P>
struct ColorState {
    using Channel = typename PixelTraits<P>::Channel;
    P currentEdgeColor{};
    int32_t lightFactor = 0;  // 16.16: 2^edgeLightness - 1
    BlendOperator<P> blendOperator = nullptr;
    P centerColor{};
    Channel centerAlpha{};
};

// Lightness x (2^edgeLightness - 1) in 16.16 with each factor's low 4 bits dropped, capped at
// 65536. Formed in 64 bits: a float source outside 0..1 can report a lightness past 65536 and
// the product then passes 2^31 - 1. In range the result is the 32-bit formula's; out of range
// it is held to 0..65536.
inline int32_t adjustLightness(int32_t lightness, int32_t lightFactor) {
    const int64_t product = (int64_t{lightness >> 4} * int64_t{lightFactor >> 4}) >> 8;
    return static_cast<int32_t>(std::clamp<int64_t>(product, 0, 65536));
}

// Once per frame, before the first instance. Acquires the colour service into the frame's
// holdings, which give it back.
template <class P>
ColorState<P> prepareFrameColors(const FrameParams& params, RenderHost& host,
                                 FrameHoldings& holdings, int32_t& err) {
    ColorState<P> state;
    holdings.acquireColorService(err);
    // The Edge Color parameter is always 8-bit.
    state.currentEdgeColor = convert8To<P>(params.edgeColor);
    state.lightFactor = toFixed(host.math().pow(2.0, params.edgeLightness) - 1);
    state.blendOperator = blendOperatorFor<P>(params.blendMode);
    return state;
}

// Once per instance: keeps the centre colour and, in the Lightness edge mode of shape stamps,
// makes this instance's edge colour from it through the host's HLS conversion.
template <class P>
void prepareInstanceColor(ColorState<P>& state, P center, bool layerStampActive,
                          const FrameParams& params, RenderHost& host, int32_t& err) {
    state.centerColor = center;
    state.centerAlpha = center.alpha;
    if (layerStampActive || params.edgeMode != EdgeMode::Lightness)
        return;

    using Tr = PixelTraits<P>;
    PixelFloat rgb = Tr::toFloatPixel(center);
    HlsPixel hls{};
    if (err == 0)
        err = host.rgbToHls(rgb, hls);
    hls.lightness = adjustLightness(hls.lightness, state.lightFactor);
    if (err == 0)
        err = host.hlsToRgb(hls, rgb);
    if constexpr (Tr::IS_FLOAT) {
        // The converted pixel whole, its alpha as the conversion left it.
        state.currentEdgeColor = rgb;
    } else {
        state.currentEdgeColor.red = Tr::fromReal(rgb.red);
        state.currentEdgeColor.green = Tr::fromReal(rgb.green);
        state.currentEdgeColor.blue = Tr::fromReal(rgb.blue);
    }
}

}  // namespace mst
