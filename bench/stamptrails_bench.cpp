// Frame-render benchmark: reference scenes through both of stamptrails' engines (the plug-in's
// entry point on the stand-in host, and the render core called directly with one thread and
// with every core), side by side with Cairo drawing the same stamps, and the scaling of the
// frame time with footprint pixels and instance count. Prints tables; run it on an otherwise
// idle machine.
//
//   mst_bench              all tables
//   mst_bench --quick      fewer repetitions
//   mst_bench --memory     peak resident size of one 3840 x 2160 float frame (run alone)
//   mst_bench --peers      only S1 beside Cairo
//   mst_bench --scene N --depth D [--engine direct|plugin] [--threads T] [--frames F]
//                          only scene N (1-4) in depth D (8, 16, float) through one engine
//                          (direct with one thread unless told), F frames (default 7), e.g.
//                          under a profiler; prints the frame's footprint pixels
//   mst_bench --checksum   a hash of every scene's frame in every depth: an optimisation that
//                          changes no output bit leaves these lines unchanged (the direct
//                          engine's frame must give the plug-in engine's hash)
#include <cairo.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <thread>

#include "core/path_walk.h"
#include "core/render_frame.h"
#include "core/stamp_rasteriser.h"
#include "host/entry_point.h"
#include "renderer/direct_engine.h"
#include "renderer/plugin_engine.h"
#include "renderer/svg_path.h"
#include "standin_host/recording_render_host.h"
#include "standin_host/standin_host.h"

namespace mst {
namespace {

constexpr int32_t FRAME_W = 1920;
constexpr int32_t FRAME_H = 1080;
constexpr uint32_t MASK_ID = 1;

int gRepetitions = 7;
int gOnlyScene = 0;                // 1-based; 0 for all
const char* gOnlyDepth = nullptr;  // "8", "16" or "float"; null for all
EngineKind gOnlyEngine = EngineKind::Direct;
int32_t gOnlyThreads = 1;

int32_t allThreads() {
    return std::max<int32_t>(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
}

// A deterministic colourful source: hue bands crossed with a vertical ramp.
Pixel8 sourcePixel(int32_t x, int32_t y, int32_t w, int32_t h) {
    const double t = static_cast<double>(x) / w;
    const double u = static_cast<double>(y) / h;
    const double r = 0.5 + 0.5 * std::sin(6.2831853 * t * 3.0);
    const double g = 0.5 + 0.5 * std::sin(6.2831853 * (t * 3.0 + 0.33));
    const double b = 0.5 + 0.5 * std::sin(6.2831853 * (t * 3.0 + 0.67));
    const double k = 0.35 + 0.65 * u;
    return {255, static_cast<uint8_t>(255 * r * k), static_cast<uint8_t>(255 * g * k),
            static_cast<uint8_t>(255 * b * k)};
}

OwnedImage makeSource(PixelDepth depth, int32_t w, int32_t h) {
    OwnedImage image(depth, w, h);
    fillFrom8(image, [w, h](int32_t x, int32_t y) { return sourcePixel(x, y, w, h); });
    return image;
}

struct BenchScene {
    const char* name;
    PanelValues values;
    bool layer;
};

PanelValues s1() {
    PanelValues v;
    v.path = MASK_ID;
    v.number = 1000;
    v.width = 100;
    v.edgeThickness = 1;
    v.shape = ShapeKind::Circle;
    v.edgeMode = EdgeMode::Lightness;
    v.background = BackgroundMode::OnOriginal;
    return v;
}

std::vector<BenchScene> scenes() {
    BenchScene a{"S1 circles", s1(), false};
    BenchScene b{"S2 hexagons", s1(), false};
    b.values.number = 10000;
    b.values.width = 24;
    b.values.shape = ShapeKind::Polygon;
    b.values.sides = 6;
    BenchScene c{"S3 layer", s1(), true};
    c.values.shape = ShapeKind::Layer;
    c.values.width = 160;
    c.values.number = 200;
    c.values.blendMode = BlendMode::Overlay;
    c.values.colorOpacity = 70;
    BenchScene d{"S4 one big", s1(), false};
    d.values.number = 1;
    d.values.width = 2000;
    d.values.edgeThickness = 20;
    d.values.inner = 30;
    d.values.shape = ShapeKind::Polygon;
    d.values.sides = 7;
    return {a, b, c, d};
}

// The tables' depth column, as the README quotes them.
const char* depthLabel(PixelDepth d) {
    return d == PixelDepth::Depth8 ? "8-bit" : d == PixelDepth::Depth16 ? "16-bit" : "float";
}

const char* depthArgument(PixelDepth d) {
    return d == PixelDepth::Depth8 ? "8" : d == PixelDepth::Depth16 ? "16" : "float";
}

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double medianSeconds(int repetitions, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double>(t1 - t0).count());
    }
    return medianOf(times);
}

// The frame's instances and footprint, from the render core's own walk on a plain host.
struct InstanceSet {
    std::vector<StampInstance> instances;
    double footprint = 0;  // sum of (2 hx + 1)(2 hy + 1)
    Stamp stamp;
};

class CollectingSink final : public InstanceSink {
  public:
    CollectingSink(InstanceSet& set, const Stamp& stamp, const MathFunctions& math)
        : set_(set), stamp_(stamp), math_(math) {}
    void beginInstances(int32_t&) override {}
    void drawInstance(const StampInstance& instance, int32_t&) override {
        const SplatGeometry g = splatGeometry(instance, stamp_, math_);
        set_.instances.push_back(instance);
        set_.footprint += (2.0 * g.hx + 1) * (2.0 * g.hy + 1);
    }

  private:
    InstanceSet& set_;
    const Stamp& stamp_;
    const MathFunctions& math_;
};

InstanceSet collectInstances(const BenchScene& scene, const FrameParams& params) {
    RecordingRenderHost plain(PixelDepth::Depth8, FRAME_W, FRAME_H);
    plain.params = params;
    plain.path = makeCirclePath(FRAME_W / 2.0, FRAME_H / 2.0, 400);
    InstanceSet set;
    StampSize size = scene.layer
                         ? StampSize{161, 161}
                         : shapeStampSize(params.stampWidth, params.edgeThickness, standardMath());
    set.stamp.halfWidth = size.width / 2;
    set.stamp.halfHeight = size.height / 2;
    CollectingSink sink(set, set.stamp, standardMath());
    FrameHoldings held(plain);
    int32_t err = 0;
    walkPathInstances(params, plain, sink, held, err);
    return set;
}

// How a scene's frames are drawn: the plug-in engine, or the direct engine on some threads.
struct EngineChoice {
    EngineKind kind;
    int32_t threads;
};
constexpr EngineChoice PLUGIN{EngineKind::Plugin, 1};
constexpr EngineChoice DIRECT_ONE{EngineKind::Direct, 1};

// One scene set up for an engine, ready to render frame after frame.
class SceneRun {
  public:
    SceneRun(const BenchScene& scene, PixelDepth depth, EngineChoice engine)
        : input_(makeSource(depth, FRAME_W, FRAME_H)),
          path_(maskPathOf(*makeCirclePath(FRAME_W / 2.0, FRAME_H / 2.0, 400))),
          engine_(engine.kind == EngineKind::Plugin ? makePluginEngine()
                                                    : makeDirectEngine(engine.threads)) {
        if (scene.layer)
            layer_ = makeSource(depth, 256, 256);
        request_.input = &input_;
        request_.layer = layer_ ? &*layer_ : nullptr;
        request_.path = &path_;
        request_.params = panelParamDefs(EntryPointFunc, scene.values);
        RawParamValues raw;
        raw.path = MASK_ID;
        raw.number = scene.values.number;
        raw.length = 100 * 65536;
        raw.time = 50 * 65536;
        raw.width = scene.values.width;
        raw.edgeThickness = scene.values.edgeThickness;
        raw.shape = popupValue(scene.values.shape);
        raw.sides = scene.values.sides;
        raw.inner = static_cast<int32_t>(scene.values.inner * 65536);
        instances_ = collectInstances(scene, buildFrameParams(raw, 1, 1, nullptr));
    }

    // Seconds for one frame through the engine.
    double frameSeconds() {
        return medianSeconds(1, [&] { output_ = engine_->render(request_, nullptr); });
    }
    const InstanceSet& instances() const { return instances_; }
    // The last frame rendered.
    OwnedImage& output() { return output_; }

  private:
    OwnedImage input_;
    std::optional<OwnedImage> layer_;
    MaskPath path_;
    FrameRequest request_;
    std::unique_ptr<FrameEngine> engine_;
    OwnedImage output_;
    InstanceSet instances_;
};

// --- Cairo peers ----------------------------------------------------------------------------

// The S1 stamp, made once by the render core and premultiplied for Cairo.
cairo_surface_t* stampSurface(const FrameParams& params) {
    const StampSize size = shapeStampSize(params.stampWidth, params.edgeThickness, standardMath());
    OwnedImage image(PixelDepth::Depth8, size.width, size.height);
    Stamp stamp{image.view(), size.width / 2, size.height / 2};
    rasteriseStamp(stamp, params, makePolygonConstants(params.polygonSides, standardMath()),
                   standardMath());
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height);
    auto* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < size.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int32_t x = 0; x < size.width; ++x) {
            const Pixel8 p = image.at<Pixel8>(x, y);
            auto pm = [&](uint8_t c) { return static_cast<uint32_t>((c * p.alpha + 127) / 255); };
            row[x] =
                (uint32_t{p.alpha} << 24) | (pm(p.red) << 16) | (pm(p.green) << 8) | pm(p.blue);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

cairo_surface_t* frameSurface() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, FRAME_W, FRAME_H);
    auto* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < FRAME_H; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int32_t x = 0; x < FRAME_W; ++x) {
            const Pixel8 p = sourcePixel(x, y, FRAME_W, FRAME_H);
            row[x] = 0xFF000000u | (uint32_t{p.red} << 16) | (uint32_t{p.green} << 8) | p.blue;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// The S1 instances drawn by Cairo onto a frame of the same source, one pass per call.
class CairoPeer {
  public:
    CairoPeer(const InstanceSet& set, cairo_surface_t* stamp)
        : set_(set), stamp_(stamp), frame_(frameSurface()), cr_(cairo_create(frame_)) {}
    ~CairoPeer() {
        cairo_destroy(cr_);
        cairo_surface_destroy(frame_);
    }
    CairoPeer(const CairoPeer&) = delete;
    CairoPeer& operator=(const CairoPeer&) = delete;

    // Each stamp as a rotated, bilinearly filtered ARGB32 source painted with OVER.
    double rotatedPaintSeconds() {
        return medianSeconds(1, [&] {
            for (const StampInstance& i : set_.instances) {
                cairo_save(cr_);
                cairo_translate(cr_, std::trunc(i.x), std::trunc(i.y));
                cairo_rotate(cr_, i.angle);
                cairo_set_source_surface(cr_, stamp_, -set_.stamp.halfWidth,
                                         -set_.stamp.halfHeight);
                cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_BILINEAR);
                cairo_paint(cr_);
                cairo_restore(cr_);
            }
            cairo_surface_flush(frame_);
        });
    }

    // Each stamp as a vector circle: a fill in the sampled colour and a 1-pixel stroke.
    double vectorCirclesSeconds(double radius) {
        cairo_set_line_width(cr_, 1.0);
        return medianSeconds(1, [&] {
            for (const StampInstance& i : set_.instances) {
                const int32_t cx = std::clamp(static_cast<int32_t>(i.x), 0, FRAME_W - 1);
                const int32_t cy = std::clamp(static_cast<int32_t>(i.y), 0, FRAME_H - 1);
                const Pixel8 p = sourcePixel(cx, cy, FRAME_W, FRAME_H);
                cairo_new_path(cr_);
                cairo_arc(cr_, std::trunc(i.x), std::trunc(i.y), radius, 0, 2 * M_PI);
                cairo_set_source_rgb(cr_, p.red / 255.0, p.green / 255.0, p.blue / 255.0);
                cairo_fill_preserve(cr_);
                cairo_set_source_rgb(cr_, 0, 0, 0);
                cairo_stroke(cr_);
            }
            cairo_surface_flush(frame_);
        });
    }

  private:
    const InstanceSet& set_;
    cairo_surface_t* stamp_;
    cairo_surface_t* frame_;
    cairo_t* cr_;
};

// --- tables ---------------------------------------------------------------------------------

const PixelDepth DEPTHS[] = {PixelDepth::Depth8, PixelDepth::Depth16, PixelDepth::DepthFloat};

bool depthWanted(PixelDepth depth) {
    return gOnlyDepth == nullptr || std::strcmp(gOnlyDepth, depthArgument(depth)) == 0;
}

// One scene through one engine, for a profiler: the frame's footprint, then the frames' times.
void singleRun() {
    const BenchScene scene = scenes()[static_cast<size_t>(gOnlyScene - 1)];
    for (PixelDepth depth : DEPTHS) {
        if (!depthWanted(depth))
            continue;
        SceneRun run(scene, depth, EngineChoice{gOnlyEngine, gOnlyThreads});
        std::vector<double> times;
        for (int i = 0; i < gRepetitions; ++i)
            times.push_back(run.frameSeconds());
        std::printf("%s %s, %s engine, %d thread(s): %.0f footprint pixels, median %.2f ms\n",
                    scene.name, depthLabel(depth),
                    gOnlyEngine == EngineKind::Plugin ? "plug-in" : "direct", gOnlyThreads,
                    run.instances().footprint, medianOf(times) * 1e3);
    }
}

// Every scene through the plug-in engine and the direct engine with one thread and with every
// core, the three taking turns repetition by repetition.
void sceneTable() {
    const int32_t all = allThreads();
    std::printf(
        "\nScenes, %d x %d, median of %d alternating frames: plug-in engine, direct engine on 1 "
        "and on %d threads\n",
        FRAME_W, FRAME_H, gRepetitions, all);
    std::printf("%-12s %-7s %9s %10s %10s %10s %12s %9s %9s\n", "scene", "depth", "instances",
                "plugin ms", "direct1 ms", "directN ms", "direct1 Mpx/s", "plug/dir1", "dir1/dirN");
    for (const BenchScene& scene : scenes()) {
        for (PixelDepth depth : DEPTHS) {
            SceneRun plugin(scene, depth, PLUGIN);
            SceneRun one(scene, depth, DIRECT_ONE);
            SceneRun many(scene, depth, EngineChoice{EngineKind::Direct, all});
            const int reps =
                scene.values.number >= 10000 ? std::max(3, gRepetitions / 2) : gRepetitions;
            std::vector<double> p, d1, dn, pRatio, nRatio;
            for (int i = 0; i < reps; ++i) {
                p.push_back(plugin.frameSeconds());
                d1.push_back(one.frameSeconds());
                dn.push_back(many.frameSeconds());
                pRatio.push_back(p.back() / d1.back());
                nRatio.push_back(d1.back() / dn.back());
            }
            const double footprint = one.instances().footprint;
            std::printf("%-12s %-7s %9zu %10.2f %10.2f %10.2f %12.1f %9.2f %9.2f\n", scene.name,
                        depthLabel(depth), one.instances().instances.size(), medianOf(p) * 1e3,
                        medianOf(d1) * 1e3, medianOf(dn) * 1e3, footprint / medianOf(d1) / 1e6,
                        medianOf(pRatio), medianOf(nRatio));
        }
    }
    std::printf(
        "(plug/dir1: how many times faster the direct engine is on one thread; dir1/dirN: "
        "how many times faster on %d threads than on one)\n",
        all);
}

// Our frames and the two Cairo passes take turns, repetition by repetition, and each ratio is
// the median of the per-repetition ratios: a machine whose speed drifts during the run (a
// shared or throttled one) then moves both sides of every ratio alike.
void peerTable() {
    const BenchScene s = scenes()[0];
    const int32_t all = allThreads();
    std::printf(
        "\nS1 beside Cairo (same instances, same stamp), %d alternating repetitions, medians\n",
        gRepetitions);
    std::printf("%-7s %9s %9s %9s %9s %9s | %9s %9s %9s %9s %9s\n", "depth", "plugin", "direct1",
                "directN", "cairo img", "cairo vec", "img/dir1", "vec/dir1", "img/plug",
                "dir1/dirN", "");
    RawParamValues raw;
    raw.width = 100;
    raw.edgeThickness = 1;
    raw.shape = popupValue(ShapeKind::Circle);
    const FrameParams params = buildFrameParams(raw, 1, 1, nullptr);
    cairo_surface_t* stamp = stampSurface(params);
    for (PixelDepth depth : DEPTHS) {
        SceneRun plugin(s, depth, PLUGIN);
        SceneRun one(s, depth, DIRECT_ONE);
        SceneRun many(s, depth, EngineChoice{EngineKind::Direct, all});
        CairoPeer peer(one.instances(), stamp);
        std::vector<double> p, d1, dn, image, vector, imageRatio, vectorRatio, pluginRatio,
            threadRatio;
        for (int i = 0; i < gRepetitions; ++i) {
            p.push_back(plugin.frameSeconds() * 1e3);
            d1.push_back(one.frameSeconds() * 1e3);
            dn.push_back(many.frameSeconds() * 1e3);
            image.push_back(peer.rotatedPaintSeconds() * 1e3);
            vector.push_back(peer.vectorCirclesSeconds(50.0) * 1e3);
            imageRatio.push_back(image.back() / d1.back());
            vectorRatio.push_back(vector.back() / d1.back());
            pluginRatio.push_back(image.back() / p.back());
            threadRatio.push_back(d1.back() / dn.back());
        }
        std::printf("%-7s %9.2f %9.2f %9.2f %9.2f %9.2f | %9.2f %9.2f %9.2f %9.2f\n",
                    depthLabel(depth), medianOf(p), medianOf(d1), medianOf(dn), medianOf(image),
                    medianOf(vector), medianOf(imageRatio), medianOf(vectorRatio),
                    medianOf(pluginRatio), medianOf(threadRatio));
    }
    std::printf(
        "(times in ms; directN on %d threads. Ratios are speed-ups: img/dir1 = Cairo's rotated "
        "paint time / the direct engine's on one thread, above 1 is faster than Cairo; dir1/dirN "
        "= one thread's time / %d threads')\n",
        all, all);
    cairo_surface_destroy(stamp);
}

// FNV-1a over the frame's bytes, row by row within the image's width.
uint64_t frameHash(OwnedImage& image) {
    uint64_t h = 1469598103934665603ull;
    const PixelImage v = image.view();
    const size_t rowLength = static_cast<size_t>(v.width) * static_cast<size_t>(pixelSize(v.depth));
    for (int32_t y = 0; y < v.height; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(v.row<Pixel8>(0)) +
                          static_cast<size_t>(y) * static_cast<size_t>(v.pixelsPerRow) *
                              static_cast<size_t>(pixelSize(v.depth));
        for (size_t i = 0; i < rowLength; ++i) {
            h = (h ^ row[i]) * 1099511628211ull;
        }
    }
    return h;
}

// The plug-in engine's hash of each frame; the direct engine must give the same.
int checksumTable() {
    int differing = 0;
    for (const BenchScene& scene : scenes()) {
        for (PixelDepth depth : DEPTHS) {
            SceneRun plugin(scene, depth, PLUGIN);
            SceneRun direct(scene, depth, EngineChoice{EngineKind::Direct, allThreads()});
            plugin.frameSeconds();
            direct.frameSeconds();
            const uint64_t hash = frameHash(plugin.output());
            std::printf("%-12s %-7s %016llx\n", scene.name, depthLabel(depth),
                        static_cast<unsigned long long>(hash));
            if (frameHash(direct.output()) != hash) {
                std::printf("  the direct engine's frame differs: %016llx\n",
                            static_cast<unsigned long long>(frameHash(direct.output())));
                ++differing;
            }
        }
    }
    return differing == 0 ? 0 : 1;
}

void scalingTable() {
    std::printf(
        "\nS1 scaling, 8-bit, direct engine on one thread: time = a * footprint + b * instances "
        "+ c\n");
    std::printf("%8s %8s %14s %10s\n", "Number", "Width", "footprint Mpx", "frame ms");
    std::vector<std::array<double, 3>> rows;  // footprint, instances, seconds
    for (int32_t number : {100, 1000, 10000}) {
        for (double width : {25.0, 100.0, 400.0}) {
            BenchScene s = scenes()[0];
            s.values.number = number;
            s.values.width = width;
            // The largest rows take seconds a frame: one is enough there.
            const bool heavy = number * width * width > 1e8;
            SceneRun run(s, PixelDepth::Depth8, DIRECT_ONE);
            std::vector<double> times;
            for (int i = 0; i < (heavy ? 1 : std::max(3, gRepetitions / 2)); ++i)
                times.push_back(run.frameSeconds());
            const double seconds = medianOf(times);
            const InstanceSet& set = run.instances();
            rows.push_back({set.footprint, static_cast<double>(set.instances.size()), seconds});
            std::printf("%8d %8.0f %14.2f %10.2f\n", number, width, set.footprint / 1e6,
                        seconds * 1e3);
        }
    }
    // Least squares on (footprint, instances, 1) by the normal equations, each row weighted by
    // 1 / time so that relative errors count: the rows span four orders of magnitude.
    double m[3][4] = {};
    for (const auto& r : rows) {
        const double w = 1.0 / r[2];
        const double x[3] = {r[0] * w, r[1] * w, w};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                m[i][j] += x[i] * x[j];
            m[i][3] += x[i] * r[2] * w;
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int k = i + 1; k < 3; ++k) {
            const double f = m[k][i] / m[i][i];
            for (int j = i; j < 4; ++j)
                m[k][j] -= f * m[i][j];
        }
    }
    double coef[3];
    for (int i = 2; i >= 0; --i) {
        double s = m[i][3];
        for (int j = i + 1; j < 3; ++j)
            s -= m[i][j] * coef[j];
        coef[i] = s / m[i][i];
    }
    double worst = 0;
    for (const auto& r : rows) {
        const double fit = coef[0] * r[0] + coef[1] * r[1] + coef[2];
        worst = std::max(worst, std::fabs(fit - r[2]) / r[2]);
    }
    std::printf(
        "fit: %.3f ns per footprint pixel, %.0f ns per instance, %.2f ms per frame; "
        "worst relative residual %.1f %%\n",
        coef[0] * 1e9, coef[1] * 1e9, coef[2] * 1e3, worst * 100);
}

// The default engine's peak memory for one large float frame.
void memoryRun() {
    BenchScene scene{"S1 circles", s1(), false};
    OwnedImage input = makeSource(PixelDepth::DepthFloat, 3840, 2160);
    const MaskPath path = maskPathOf(*makeCirclePath(1920, 1080, 800));
    FrameRequest request;
    request.input = &input;
    request.path = &path;
    request.params = panelParamDefs(EntryPointFunc, scene.values);
    const OwnedImage output = makeDirectEngine(allThreads())->render(request, nullptr);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double images = 2.0 * 3840 * 2160 * 16 / 1048576.0;
    const double peak = usage.ru_maxrss / 1024.0;
    std::printf(
        "3840 x 2160 float frame, direct engine: peak resident %.1f MiB, input + output %.1f MiB, "
        "ratio %.2f\n",
        peak, images, peak / images);
}

}  // namespace
}  // namespace mst

int main(int argc, char** argv) {
    bool memory = false;
    bool peers = false;
    bool checksum = false;
    bool oneSceneOnly = false;  // an option that goes with --scene
    auto is = [&](int i, const char* option) {
        return std::strcmp(argv[i], option) == 0 && i + 1 < argc;
    };
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            mst::gRepetitions = 3;
        } else if (std::strcmp(argv[i], "--memory") == 0) {
            memory = true;
        } else if (std::strcmp(argv[i], "--peers") == 0) {
            peers = true;
        } else if (std::strcmp(argv[i], "--checksum") == 0) {
            checksum = true;
        } else if (is(i, "--scene") && std::strlen(argv[i + 1]) == 1 && argv[i + 1][0] >= '1' &&
                   argv[i + 1][0] <= '4') {
            mst::gOnlyScene = argv[++i][0] - '0';
        } else if (is(i, "--depth") &&
                   (std::strcmp(argv[i + 1], "8") == 0 || std::strcmp(argv[i + 1], "16") == 0 ||
                    std::strcmp(argv[i + 1], "float") == 0)) {
            mst::gOnlyDepth = argv[++i];
            oneSceneOnly = true;
        } else if (is(i, "--engine") && (std::strcmp(argv[i + 1], "direct") == 0 ||
                                         std::strcmp(argv[i + 1], "plugin") == 0)) {
            mst::gOnlyEngine =
                argv[++i][0] == 'd' ? mst::EngineKind::Direct : mst::EngineKind::Plugin;
            oneSceneOnly = true;
        } else if (is(i, "--threads") && std::atoi(argv[i + 1]) >= 1) {
            mst::gOnlyThreads = std::atoi(argv[++i]);
            oneSceneOnly = true;
        } else if (is(i, "--frames") && std::atoi(argv[i + 1]) >= 1) {
            mst::gRepetitions = std::atoi(argv[++i]);
            oneSceneOnly = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--quick] [--memory | --peers | --checksum | --scene 1-4 "
                         "[--depth 8|16|float] [--engine direct|plugin] [--threads T] "
                         "[--frames F]]\n",
                         argv[0]);
            return 2;
        }
    }
    if (mst::gOnlyScene != 0) {
        mst::singleRun();
        return 0;
    }
    if (oneSceneOnly) {
        std::fprintf(stderr, "%s: --depth, --engine, --threads and --frames go with --scene\n",
                     argv[0]);
        return 2;
    }
    if (memory) {
        mst::memoryRun();
        return 0;
    }
    if (checksum)
        return mst::checksumTable();
    if (peers) {
        mst::peerTable();
        return 0;
    }
    mst::sceneTable();
    mst::peerTable();
    mst::scalingTable();
    return 0;
}
