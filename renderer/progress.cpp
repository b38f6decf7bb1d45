/*
 * Shows a render's progress in one of three ways behind the Progress interface. ProgressBar
 * redraws a single carriage-return line on the console from worker reports. FrameLines prints one
 * whole line per finished or skipped frame to standard output, as plain text or JSON. Silent drops
 * everything. ProgressBar keeps one atomic fraction per worker and an atomic count of done frames,
 * so report and frameDone may come from many threads; the drawing itself is serialized by a mutex
 * that callers try but never wait on. makeProgress picks the kind from the mode.
 */
#include "renderer/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "renderer/console.h"

namespace mst {
namespace {

// Short work draws nothing: a bar that flashes for a tenth of a second is noise.
constexpr std::chrono::milliseconds FIRST_DRAW{300};
// After the first drawing, a bar is redrawn at most about ten times a second; a draw asked for
// sooner is dropped, not queued.
constexpr std::chrono::milliseconds REDRAW{100};
// The number of characters between the brackets; the filled and empty marks together always make
// this many.
constexpr int BAR_WIDTH = 30;

// Rounds to the nearest whole second and prints minutes:seconds, with the seconds in two digits:
// 125.6 s becomes 126 and is shown as 2:06. Minutes are not folded into hours, so 3725 s reads
// 62:05.
std::string clock(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

// isatty returns 1 only for a terminal, so a pipe or a file, for which it returns 0, reads as
// false.
bool stderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

// The frame and worker counts are raised to at least 1, so the per-worker array is never empty and
// the divisions by frames_ in draw and finish never divide by zero.
ProgressBar::ProgressBar(int32_t frames, int32_t workers, bool enabled)
    : frames_(std::max(frames, 1)),
      workers_(std::max(workers, 1)),
      enabled_(enabled),
      partial_(std::make_unique<std::atomic<double>[]>(static_cast<size_t>(workers_))),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {
    // Every worker starts with no partial progress on its frame.
    for (int32_t i = 0; i < workers_; ++i)
        partial_[i] = 0.0;
}

// Ends the bar's line if finish was not already called, so a render that leaves by an exception
// does not leave the cursor on the drawn bar.
ProgressBar::~ProgressBar() {
    finish(0.0);
}

// Stores this worker's fraction of its current frame, clamped to 0..1, with a total of zero or
// less counting as 0. Reports that name a worker index out of range are ignored. For example, 30
// of 120 stores 0.25, which draw then adds to the count of done frames.
void ProgressBar::report(int32_t worker, int32_t current, int32_t total) {
    if (!enabled_ || worker < 0 || worker >= workers_)
        return;
    const double f = total > 0 ? std::clamp(static_cast<double>(current) / total, 0.0, 1.0) : 0.0;
    partial_[worker] = f;
    draw(false);
}

// The done count is raised even when the bar is disabled. The worker's partial fraction goes back
// to 0 because the frame is now counted whole in done_. A draw that runs between the two steps
// counts the frame twice, and draw's min with 1.0 keeps the bar in range.
void ProgressBar::frameDone(int32_t worker, int64_t, double, const std::string&) {
    ++done_;
    if (!enabled_)
        return;
    if (worker >= 0 && worker < workers_)
        partial_[worker] = 0.0;
    draw(false);
}

// A skipped frame counts as done but draws nothing; the next report or finished frame shows it.
void ProgressBar::frameSkipped(int64_t, const std::string&) {
    ++done_;
}

// finished_ is set under the drawing lock, so no draw that takes the lock afterwards writes over
// the final line. If nothing was ever drawn, no line is printed at all. The final line counts
// whole frames only, without the partial fractions, and ends with a newline.
void ProgressBar::finish(double) {
    if (!enabled_ || finished_)
        return;
    std::lock_guard<std::mutex> lock(drawing_);
    finished_ = true;
    if (!drawn_)
        return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const int32_t done = done_;
    const std::string line = barLine(static_cast<double>(done) / frames_, done, frames_, seconds);
    std::fprintf(console(), "\r%s\n", line.c_str());
    std::fflush(console());
}

// Nothing is drawn during the first FIRST_DRAW after the start unless forced. The fraction is the
// whole frames done plus each worker's partial fraction, over the frame count: with 10 frames, 3
// done and two workers at 0.5 and 0.25, the bar shows 3.75 / 10, which is 37%.
void ProgressBar::draw(bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - start_ < FIRST_DRAW)
        return;
    // A worker that finds another drawing skips its turn rather than wait. The time of the
    // last drawing is read and written under the lock only.
    std::unique_lock<std::mutex> lock(drawing_, std::try_to_lock);
    // Skips when another thread holds the lock, once finish has run, or within REDRAW of the last
    // drawing.
    if (!lock.owns_lock() || finished_ || (!force && now - lastDraw_ < REDRAW))
        return;
    lastDraw_ = now;
    const int32_t done = done_;
    double sum = done;
    for (int32_t i = 0; i < workers_; ++i)
        sum += partial_[i];
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const std::string line = barLine(std::min(sum / frames_, 1.0), done, frames_, seconds);
    // A carriage return with no newline makes the next drawing land on top of this one, on the
    // same line.
    std::fprintf(console(), "\r%s", line.c_str());
    std::fflush(console());
    drawn_ = true;
}

// For example, fraction 0.5 with 2 of 4 frames done after 30 s gives 15 '#' and 15 '-', then '
// 50%', '  2/4 frames', '  0:30' and an estimate of 30 / 0.5 - 30 = 30 s, shown as '(about 0:30
// left)'.
std::string ProgressBar::barLine(double fraction, int32_t framesDone, int32_t frames,
                                 double seconds) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    const int filled = static_cast<int>(fraction * BAR_WIDTH);
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on a chain of string additions.
    std::string line;
    line.reserve(96);
    line.append("[");
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(BAR_WIDTH - filled), '-');
    line.append("] ");
    char percent[16];
    // %3d pads the whole percent to three places, so the text keeps its width from 0% to 100%. The
    // fraction is truncated, so 0.999 shows 99%.
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100.0));
    line += percent;
    if (frames > 1) {
        line += "  " + std::to_string(framesDone) + "/" + std::to_string(frames) + " frames";
    }
    line += "  " + clock(seconds);
    // No estimate is given below 2% done, where dividing by a tiny fraction gives a wild figure,
    // nor at 100%.
    if (fraction > 0.02 && fraction < 1.0) {
        line += " (about " + clock(seconds / fraction - seconds) + " left)";
    }
    // Trailing blanks clear what a longer previous line left behind.
    return line + "   ";
}

}  // namespace mst

namespace mst {
namespace {

// A line per frame on standard output, for logs and farm managers; each line is written whole.
class FrameLines : public Progress {
  public:
    FrameLines(int32_t frames, bool json) : frames_(frames), json_(json) {}
    // Effect reports within a frame are ignored; only whole frames are printed.
    void report(int32_t, int32_t, int32_t) override {}
    void frameDone(int32_t, int64_t frame, double seconds, const std::string& file) override {
        line(frame, seconds, file, false);
    }
    void frameSkipped(int64_t frame, const std::string& file) override {
        line(frame, 0.0, file, true);
    }
    // Prints one summary line. The rendered count is derived as done minus skipped, both taken
    // from the counters that line keeps, while the frames figure is the count given at
    // construction.
    void finish(double seconds) override {
        std::lock_guard<std::mutex> lock(lock_);
        char text[512];
        if (json_) {
            std::snprintf(text, sizeof text,
                          "{\"summary\":true,\"frames\":%d,\"rendered\":%d,\"skipped\":%d,"
                          "\"seconds\":%.3f}\n",
                          frames_, done_ - skipped_, skipped_, seconds);
        } else {
            std::snprintf(text, sizeof text,
                          "done: %d frames (%d rendered, %d skipped) in %.2f s\n", frames_,
                          done_ - skipped_, skipped_, seconds);
        }
        std::fputs(text, stdout);
        std::fflush(stdout);
    }

  private:
    // The lock holds both the counter updates and the write, so lines from different workers never
    // interleave, and the done figure rises by one from each printed line to the next.
    void line(int64_t frame, double seconds, const std::string& file, bool skipped) {
        std::lock_guard<std::mutex> lock(lock_);
        ++done_;
        skipped_ += skipped ? 1 : 0;
        std::string text;
        char head[160];
        if (json_) {
            std::snprintf(head, sizeof head, "{\"frame\":%lld,\"done\":%d,\"total\":%d,",
                          static_cast<long long>(frame), done_, frames_);
            text = head;
            if (skipped) {
                text += "\"skipped\":true,";
            } else {
                std::snprintf(head, sizeof head, "\"seconds\":%.3f,", seconds);
                text += head;
            }
            text += "\"file\":" + jsonString(file) + "}\n";
        } else if (skipped) {
            std::snprintf(head, sizeof head,
                          "frame %lld skipped (%d/%d): ", static_cast<long long>(frame), done_,
                          frames_);
            text = head + file + " is there\n";
        } else {
            std::snprintf(head, sizeof head, "frame %lld done (%d/%d) %.2f s\n",
                          static_cast<long long>(frame), done_, frames_, seconds);
            text = head;
        }
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }

    static std::string jsonString(const std::string& s) {
        std::string out = "\"";
        for (unsigned char c : s) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else {
                out += static_cast<char>(c);
            }
        }
        return out + "\"";
    }

    int32_t frames_;
    bool json_;
    std::mutex lock_;
    int32_t done_ = 0;
    int32_t skipped_ = 0;
};

// Used for ProgressMode::None; every call does nothing.
class Silent : public Progress {
  public:
    void report(int32_t, int32_t, int32_t) override {}
    void frameDone(int32_t, int64_t, double, const std::string&) override {}
    void frameSkipped(int64_t, const std::string&) override {}
    void finish(double) override {}
};

}  // namespace

// Only the bar uses the worker count. A bar made here is always enabled, so checking for a
// terminal is left to the caller. Any mode the switch does not return for falls through to Silent.
std::unique_ptr<Progress> makeProgress(ProgressMode mode, int32_t frames, int32_t workers) {
    switch (mode) {
        case ProgressMode::Bar:
            return std::make_unique<ProgressBar>(frames, workers, true);
        case ProgressMode::Plain:
            return std::make_unique<FrameLines>(frames, false);
        case ProgressMode::Json:
            return std::make_unique<FrameLines>(frames, true);
        case ProgressMode::None:
            break;
    }
    return std::make_unique<Silent>();
}

}  // namespace mst
