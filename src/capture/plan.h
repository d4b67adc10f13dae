// Which frames a capture steps and writes, and where each one's time and
// sound begin. Frame n is drawn at n / fps seconds of timeline time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/options.h"

// The clock reading of frame n, straight from n so no error accumulates.
float frameTime(int64_t frame, int fps);

// The first audio sample (at SAMPLERATE) inside frame n.
int64_t frameSample(int64_t frame, int fps);

// The first frame whose time is at or after seconds, and the last whose time
// is at or before it (-1 when none is).
int64_t firstFrameAtOrAfter(double seconds, int fps);
int64_t lastFrameAtOrBefore(double seconds, int fps);

// How many frames the queue of effects lasts at fps, stepped exactly as the
// frame loop steps it (switch frames included), without drawing anything.
int64_t timelineFrames(const std::vector<Effect*>& effects, int fps);

struct CapturePlan {
    int64_t total = 0;          // frames the queue lasts
    int64_t first = 0;          // first frame written
    int64_t last = -1;          // last frame written; nothing is stepped past it
    std::vector<int64_t> picks; // --at: the frames written, ascending; else empty
};

// Turns the options into the frames to write for a queue of total frames.
// Returns 1, or 0 with the reason when no frame or a pick lies outside.
int planCapture(const CaptureOptions& options, int64_t total, CapturePlan* plan, std::string* error);

// Whether frame n is written, and under which number: the frame number
// itself for picks, else the count from the first written frame.
bool isWritten(const CapturePlan& plan, int64_t frame);
int64_t fileNumber(const CapturePlan& plan, int64_t frame);

// "frame-000042.png"
std::string frameFileName(int64_t number);
