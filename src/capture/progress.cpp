/*
 * Turns the counts and timings handed in into finished lines of text. Nothing is printed and no
 * state is kept, so the functions can be called in any order.
 */
#include "capture/progress.h"

#include <cstdio>

static const int BAR = 20;

std::string progressLine(int64_t done, int64_t total, double seconds)
{
    // Rounds down, so the bar is full only once done reaches total: 250 of 1000 gives 250 * 20 /
    // 1000 = 5 marks. An empty total shows a full bar. done must stay within 0 and total, or one
    // of the two string lengths below goes negative.
    int filled = total > 0 ? (int)(done * BAR / total) : BAR;
    std::string bar(filled, '#');
    bar += std::string(BAR - filled, '.');
    double rate = seconds > 0 ? done / seconds : 0;
    char left[32] = "--:-- left";
    if (rate > 0) {
        // Rounded to the nearest second: 750 frames left at 12.5 a second make 60, shown as 1:00.
        long remaining = (long)((total - done) / rate + 0.5);
        snprintf(left, sizeof left, "%ld:%02ld left", remaining / 60, remaining % 60);
    }
    char line[160];
    snprintf(line, sizeof line, "[%s] %*lld/%lld frames  %.1f frames/s  %s", bar.c_str(),
             (int)std::to_string(total).size(), (long long)done, (long long)total, rate, left);
    return line;
}

std::string summaryLine(int64_t written, double audioSeconds, const std::string& out, int64_t made, double seconds)
{
    char audio[64] = "no audio";
    if (audioSeconds >= 0)
        snprintf(audio, sizeof audio, "%.3f s of audio", audioSeconds);
    char line[512];
    snprintf(line, sizeof line, "wrote %lld frame%s and %s to %s; made %lld frames in %.1f s (%.2f frames/s)",
             (long long)written, written == 1 ? "" : "s", audio, out.c_str(), (long long)made, seconds,
             seconds > 0 ? made / seconds : 0.0);
    return line;
}

std::string videoLine(const std::string& path, double seconds, int width, int height, int64_t bytes)
{
    char line[512];
    snprintf(line, sizeof line, "video %s: %.3f s, %dx%d, %lld bytes (%.1f MiB)", path.c_str(), seconds, width,
             height, (long long)bytes, bytes / 1048576.0);
    return line;
}
