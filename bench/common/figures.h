// Figures of repeated runs and their rows in a CSV file: one row per engine
// (or effect), scene, thread count and pass, for every line the benchmark
// prints, so scripts/plot-bench.py can draw them.
#pragma once

#include <string>
#include <vector>

// Milliseconds of one figure over its runs: the median is the figure, the
// minimum the least disturbed run, the spread (largest - smallest) /
// median, a fraction, how far the runs disagree.
struct RepeatStats {
    int runs;
    double median, minimum, spread;
};

// `ms` holds at least one run.
RepeatStats repeatStats(std::vector<double> ms);

// The most --repeat takes: each repeat of a whole table lasts seconds.
const int MAX_REPEATS = 1000;

// A figure's row. Text fields may hold commas and quotes; they are quoted.
struct FigureRow {
    std::string bench;   // "raytrace_bench", "bench_effects"
    std::string section; // the printed table it belongs to
    std::string scene;
    long long triangles; // < 0: not known
    std::string engine;  // or the effect
    std::string pass;    // "primary", "shadow", "call"...
    int threads;
    int width, height;
    std::string setting; // what else sets the figure apart, or ""
    RepeatStats ms;      // per frame
    double buildMs;      // < 0: nothing is built
};

std::string csvHeader();
std::string csvLine(const FigureRow& row);

// The CSV file of the run, made before the first figure: a new or existing
// regular file, never through a symbolic link, a FIFO or a device. False
// with the reason (nothing written).
bool openFigures(const char* path, std::string* error);

// Appends a row when a CSV file is open; nothing otherwise.
void recordFigure(const FigureRow& row);

// Closes the file; false with the reason when a row could not be written.
bool closeFigures(std::string* error);
