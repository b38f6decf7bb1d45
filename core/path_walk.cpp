#include "core/path_walk.h"

#include <algorithm>

namespace mst {

namespace {

int32_t saturate32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// One prepared segment table, released on every way out. A failed release becomes the running
// code only when none was recorded before.
class PreparedSegment {
  public:
    PreparedSegment(PathSource& path, int32_t index, int32_t& err)
        : path_(path), index_(index), err_(err) {
        if (err_ == 0) {
            err_ = path_.prepareSegment(index_, ARC_LENGTH_FREQUENCY, prep_);
            made_ = err_ == 0;
        }
    }
    ~PreparedSegment() {
        if (!made_)
            return;
        try {
            const int32_t rc = path_.releaseSegment(index_, prep_);
            if (err_ == 0)
                err_ = rc;
        } catch (...) {
            // A release that throws while another code unwinds must not end the process.
        }
    }
    PreparedSegment(const PreparedSegment&) = delete;
    PreparedSegment& operator=(const PreparedSegment&) = delete;

    double length() {
        double len = 0.0;
        if (err_ == 0)
            err_ = path_.segmentLength(index_, prep_, len);
        return len;
    }
    void evaluate(double distance, StampInstance& out) {
        if (err_ == 0) {
            err_ = path_.evaluateSegment(prep_, index_, distance, out.x, out.y, out.tangentX,
                                         out.tangentY);
        }
    }

  private:
    PathSource& path_;
    int32_t index_;
    int32_t& err_;
    SegmentPrep prep_ = nullptr;
    bool made_ = false;
};

}  // namespace

VisibleWindow computeVisibleWindow(int32_t stampCount, double lengthFraction, double timeFraction,
                                   const MathFunctions& math) {
    VisibleWindow w;
    w.visibleCount = truncToInt(math.floor(stampCount * lengthFraction + 0.5));
    // visibleCount + N - 1 is an int32 sum in range; widened so no input can overflow it.
    const int64_t span = int64_t{w.visibleCount} + stampCount - 1;
    const int64_t f = truncToInt(math.floor(static_cast<double>(span) * timeFraction + 0.5));
    w.firstIndex = saturate32(f + 1 - w.visibleCount);
    w.lastIndex = saturate32(f + 1);
    return w;
}

double instanceAngle(double tangentX, double tangentY, double stampAngle, int32_t fixedAngle,
                     const MathFunctions& math) {
    constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;
    constexpr double HALF_PI = 1.5707963267948966;
    if (fixedAngle != 0)
        return stampAngle * DEGREES_TO_RADIANS;
    // atan2(-tx, ty) + pi/2 is the tangent's direction up to a whole turn.
    return (math.atan2(-tangentX, tangentY) + stampAngle * DEGREES_TO_RADIANS) + HALF_PI;
}

namespace {

// The path as the walk needs it: open or closed, its segments and their summed length.
struct PathMeasure {
    bool open = true;
    int32_t segments = 0;
    double total = 0.0;
};

// Lengths are added in segment order from 0.0.
PathMeasure measurePath(PathSource& path, int32_t& err) {
    PathMeasure m;
    if (err == 0)
        err = path.isOpen(m.open);
    if (err == 0)
        err = path.segmentCount(m.segments);
    for (int32_t i = 0; i < m.segments && err == 0; ++i) {
        PreparedSegment segment(path, i, err);
        const double len = segment.length();
        if (err == 0)
            m.total += len;
    }
    return m;
}

// The distance between neighbouring stamps: an open path's stamps end at its end, a closed
// path's go once round; a single stamp lies beyond any path, so only the first is reached.
double stampSpacing(int32_t count, const PathMeasure& m) {
    if (count == 1)
        return 2.0 * m.total;
    if (m.open)
        return m.total / (static_cast<double>(count) - 1);
    return m.total / count;
}

// Where the first position lies: a segment and the distance into it. An open path starts at
// its start; a closed one at the Offset's share of the way round, counted backwards.
struct WalkStart {
    int32_t segment = 0;
    double offset = 0.0;
};

WalkStart findStart(PathSource& path, const PathMeasure& m, double offsetFraction, int32_t& err) {
    WalkStart start;
    start.offset = (1 - offsetFraction) * (m.total - START_OFFSET_MARGIN);
    if (m.open) {
        start.offset = 0.0;
        return start;
    }
    double sum = 0.0;
    for (int32_t i = 0; i < m.segments && err == 0; ++i) {
        PreparedSegment segment(path, i, err);
        const double len = segment.length();
        if (err != 0)
            break;
        sum += len;
        if (start.offset <= sum) {
            start.segment = i;
            start.offset = len - (sum - start.offset);
            break;
        }
    }
    return start;
}

// Everything the walk over the positions goes by.
struct WalkPlan {
    int32_t count = 0;
    PathMeasure measure;
    double spacing = 0.0;
    WalkStart start;
    VisibleWindow window;
};

// Positions `spacing` apart from the start; those inside the window go to the sink in index
// order, each followed by a progress report, and every pass ends with one.
void walkPositions(PathSource& path, const WalkPlan& plan, const FrameParams& params,
                   RenderHost& host, InstanceSink& sink, int32_t& err) {
    const MathFunctions& math = host.math();
    const int32_t segments = plan.measure.segments;
    // n + 1 passes: the last revisits the start segment, so positions continue across the
    // closing point, and an open path's end position is still reached.
    double position = plan.start.offset;
    int64_t reached = 0;
    bool done = false;
    for (int32_t pass = 0; pass <= segments && err == 0; ++pass) {
        int32_t seg = plan.start.segment + pass;
        if (seg >= segments)
            seg -= segments;
        {
            PreparedSegment segment(path, seg, err);
            const double len = segment.length();
            if (err != 0)
                break;

            // A position equal to the segment's length belongs to the next segment.
            while (len > position) {
                ++reached;
                if (reached < plan.window.firstIndex) {
                    position += plan.spacing;
                    continue;
                }
                if (reached > plan.window.lastIndex) {
                    done = true;
                    break;
                }
                StampInstance instance;
                instance.index = saturate32(reached);
                if (plan.measure.open && reached == plan.count) {
                    // The last stamp of an open path sits exactly at the path's end.
                    PreparedSegment last(path, segments - 1, err);
                    const double lastLength = last.length();
                    last.evaluate(lastLength, instance);
                } else {
                    segment.evaluate(position, instance);
                }
                if (err != 0)
                    return;
                instance.angle = instanceAngle(instance.tangentX, instance.tangentY,
                                               params.stampAngle, params.fixedAngle, math);
                sink.drawInstance(instance, err);
                if (err != 0)
                    return;
                position += plan.spacing;
                err = host.reportProgress(instance.index, plan.count);
                if (err != 0)
                    return;
                if (reached >= plan.count)
                    break;
            }
            position -= len;
        }  // the pass's table is released here, before the report
        if (err == 0)
            err = host.reportProgress(saturate32(reached), plan.count);
        if (reached >= plan.count || done)
            break;
    }
}

}  // namespace

void walkPathInstances(const FrameParams& params, RenderHost& host, InstanceSink& sink,
                       FrameHoldings& held, int32_t& err) {
    PathSource* path = nullptr;
    held.checkoutPath(params.pathId, path, err);
    // A host that checks out no outline for the mask leaves nothing to walk.
    if (err != 0 || path == nullptr)
        return;

    WalkPlan plan;
    plan.count = params.stampCount;
    plan.measure = measurePath(*path, err);
    plan.spacing = stampSpacing(plan.count, plan.measure);
    plan.start = findStart(*path, plan.measure, params.offsetFraction, err);
    if (err == 0)
        err = host.reportProgress(0, plan.count);
    plan.window =
        computeVisibleWindow(plan.count, params.lengthFraction, params.timeFraction, host.math());
    if (err != 0)
        return;

    sink.beginInstances(err);
    if (err != 0)
        return;
    walkPositions(*path, plan, params, host, sink, err);
}

}  // namespace mst
