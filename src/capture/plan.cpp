/*
 * Does the arithmetic between seconds, frame numbers, audio samples and file names, and decides
 * which frames a capture writes. timelineFrames counts the frames of the queue, and planCapture
 * fits the options to that total as either a run or a sorted set of picks. isWritten and
 * fileNumber then read the plan, where an empty picks means a run.
 */
#include "capture/plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frameloop.h"
#include "music/player.h"

float frameTime(int64_t frame, int fps)
{
    return (float)((double)frame / fps);
}

int64_t frameSample(int64_t frame, int fps)
{
    // Multiplying before dividing rounds each frame's sample down once, so the error does not add
    // up over the frames.
    return frame * SAMPLERATE / fps;
}

// Compared as the doubles n / fps and seconds: a time typed as a decimal and
// a frame that falls on it exactly round to the same double, so 25.3 s at 60
// fps is frame 1518 and not the one after.
int64_t firstFrameAtOrAfter(double seconds, int fps)
{
    // The floor is only a guess, which the loops correct. For 0.01 s at 60 fps it gives 0; frame 0
    // is too early, so the answer is 1.
    int64_t n = (int64_t)std::floor(seconds * fps);
    if (n < 0)
        n = 0;
    while ((double)n / fps < seconds)
        n++;
    while (n > 0 && (double)(n - 1) / fps >= seconds)
        n--;
    return n;
}

int64_t lastFrameAtOrBefore(double seconds, int fps)
{
    // Starts one above the guess and walks down: 0.99 s at 60 fps starts at 60, whose time of 1 s
    // is too late, and ends at 59. A negative time gives -1, no frame.
    int64_t n = (int64_t)std::floor(seconds * fps) + 1;
    while (n >= 0 && (double)n / fps > seconds)
        n--;
    while ((double)(n + 1) / fps <= seconds)
        n++;
    return n;
}

static void drawNothing(EffectFrame)
{
}

int64_t timelineFrames(const std::vector<Effect*>& effects, int fps)
{
    // The loop's own queue step on stand-ins of the same lengths, so the
    // count can never drift from what the frame loop does.
    std::vector<Effect> standIns;
    for (const Effect* effect : effects)
        standIns.push_back(Effect{effect->length, drawNothing});
    vector queue;
    vector_init(&queue);
    // Pointers are taken only once standIns is full, since growing it could move its elements.
    for (Effect& standIn : standIns)
        vector_add(&queue, &standIn);
    float start = frameTime(0, fps);
    int64_t frames = 0;
    while (!queueDone(&queue)) {
        queueStep(&queue, frameTime(frames, fps), &start, nullptr, nullptr);
        frames++;
    }
    vector_free(&queue);
    return frames;
}

static std::string seconds(double value)
{
    char text[32];
    snprintf(text, sizeof text, "%g s", value);
    return text;
}

int planCapture(const CaptureOptions& options, int64_t total, CapturePlan* plan, std::string* error)
{
    *plan = CapturePlan();
    plan->total = total;
    std::string ends = "the queue ends at " + seconds((double)total / options.fps) + " (" + std::to_string(total) +
                       " frames at " + std::to_string(options.fps) + " fps)";
    if (total == 0) {
        *error = "the queue holds no frame";
        return 0;
    }
    if (!options.at.empty()) {
        for (double at : options.at) {
            int64_t n = firstFrameAtOrAfter(at, options.fps);
            if (n >= total) {
                *error = "--at " + seconds(at) + ": no frame lies at or after it; " + ends;
                return 0;
            }
            plan->picks.push_back(n);
        }
        // Sorted first because unique drops only neighbours and isWritten searches by halves.
        // Duplicates do occur: --at 0.999 and --at 1 both pick frame 60 at 60 fps.
        std::sort(plan->picks.begin(), plan->picks.end());
        plan->picks.erase(std::unique(plan->picks.begin(), plan->picks.end()), plan->picks.end());
        plan->first = plan->picks.front();
        plan->last = plan->picks.back();
        return 1;
    }
    plan->first = options.hasFrom ? firstFrameAtOrAfter(options.from, options.fps) : 0;
    // A --to past the end is cut to the last frame, whereas a --from past it is refused below.
    plan->last = options.hasTo ? std::min(lastFrameAtOrBefore(options.to, options.fps), total - 1) : total - 1;
    if (plan->first >= total) {
        *error = "--from " + seconds(options.from) + ": no frame lies at or after it; " + ends;
        return 0;
    }
    // Happens when the range falls between two frames: 0.001 to 0.002 at 60 fps gives first 1 and
    // last 0.
    if (plan->first > plan->last) {
        *error = "no frame's time lies between --from " + seconds(options.from) + " and --to " +
                 seconds(options.to) + " at " + std::to_string(options.fps) + " fps";
        return 0;
    }
    return 1;
}

bool isWritten(const CapturePlan& plan, int64_t frame)
{
    if (plan.picks.empty())
        return frame >= plan.first && frame <= plan.last;
    return std::binary_search(plan.picks.begin(), plan.picks.end(), frame);
}

int64_t fileNumber(const CapturePlan& plan, int64_t frame)
{
    // A run is numbered from 0, so with first at 300 frame 300 becomes file 0; picks keep their
    // timeline numbers.
    return plan.picks.empty() ? frame - plan.first : frame;
}

std::string frameFileName(int64_t number)
{
    char name[32];
    // Six digits is a minimum: 1234567 keeps all seven, which isFrameName also accepts.
    snprintf(name, sizeof name, "frame-%06lld.png", (long long)number);
    return name;
}
