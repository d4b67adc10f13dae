// What the capture tells the person waiting for it.
#pragma once

#include <cstdint>
#include <string>

// One line of the progress bar (no line feed): done of total frames made,
// frames per second over the elapsed seconds, and the time left at that
// rate, e.g. "[#####...............]   250/1000 frames  12.5 frames/s  1:00 left".
std::string progressLine(int64_t done, int64_t total, double seconds);

// The closing line: what was written where, and how fast the frames were
// made. A negative audioSeconds says there is no audio file.
std::string summaryLine(int64_t written, double audioSeconds, const std::string& out, int64_t made, double seconds);

// The video's closing line: its path, its duration in seconds, its picture
// size and its size on disk, e.g.
// "video out/demo.mp4: 12.000 s, 1920x1080, 3481204 bytes (3.3 MiB)".
std::string videoLine(const std::string& path, double seconds, int width, int height, int64_t bytes);
