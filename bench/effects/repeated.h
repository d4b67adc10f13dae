// bench_effects' --repeat and --csv: every printed line measured as often
// as asked, each of its phases (image, text, display, the whole call...)
// summed up over the repeats, and one CSV row per phase.
#pragma once

#include <string>
#include <vector>

#include "figures.h"

// How many times each line is measured (--repeat); 1 by default.
extern int lineRepeats;
// Frames measured for each figure, after two warm-up frames (--frames); 15
// by default.
extern int lineFrames;
const int MAX_LINE_FRAMES = 1000;

// Runs `measure`, which returns one figure a phase in milliseconds,
// lineRepeats times; the phases' figures over those runs.
template <class F>
std::vector<RepeatStats> repeatPhases(F measure)
{
    std::vector<std::vector<double>> runs;
    for (int r = 0; r < lineRepeats; r++) {
        const std::vector<double> ms = measure();
        runs.resize(ms.size());
        for (size_t i = 0; i < ms.size(); i++)
            runs[i].push_back(ms[i]);
    }
    std::vector<RepeatStats> stats;
    for (const std::vector<double>& phase : runs)
        stats.push_back(repeatStats(phase));
    return stats;
}

// The medians of stats, in order.
std::vector<double> medians(const std::vector<RepeatStats>& stats);

// One printed line's CSV rows, a phase each. triangles < 0: not known.
struct LineFigures {
    const char* section;
    const char* effect;
    int threads;
    long long triangles;
    std::string setting;
};
void recordLine(const LineFigures& line, const std::vector<const char*>& phases, const std::vector<RepeatStats>& stats);

// "  min 12.34 spread 5.6%": how far the repeats of a line's main figure
// disagree, for the end of the line; "" for a single run.
std::string spreadText(const RepeatStats& stats);
