/*
 * Turns the per-phase statistics of a printed benchmark line into medians, CSV records and a short
 * text on how far its runs disagree.
 */
#include "repeated.h"

#include <cstdio>

#include "globals.h"

int lineRepeats = 1;
int lineFrames = 15;

std::vector<double> medians(const std::vector<RepeatStats>& stats)
{
    std::vector<double> m;
    for (const RepeatStats& s : stats)
        m.push_back(s.median);
    return m;
}

void recordLine(const LineFigures& line, const std::vector<const char*>& phases, const std::vector<RepeatStats>& stats)
{
    // The shorter list sets the number of rows, so a phase without statistics gets none.
    for (size_t i = 0; i < phases.size() && i < stats.size(); i++)
        recordFigure({"bench_effects", line.section, line.effect, line.triangles, line.effect, phases[i],
                      line.threads, (int)xres, (int)yres, line.setting, stats[i], -1});
}

std::string spreadText(const RepeatStats& stats)
{
    if (stats.runs < 2)
        return "";
    char text[64];
    snprintf(text, sizeof text, "  min %.2f spread %.1f%%", stats.minimum, stats.spread * 100);
    return text;
}
