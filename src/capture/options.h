// The capture tool's command line.
#pragma once

#include <string>
#include <vector>

#include "capture/video.h"
#include "effect.h"

struct CaptureOptions {
    std::string out;              // folder for the frames and audio.wav
    std::vector<Effect*> effects; // the queue, front first
    int fps = 60;                 // frames per second of timeline time
    bool hasFrom = false;
    double from = 0; // seconds
    bool hasTo = false;
    double to = 0;          // seconds
    std::vector<double> at; // seconds, in the order given
    std::string video;      // MP4 path, or empty
    VideoEncoding encoding; // --crf and --preset
    bool encodingGiven = false;
    bool overwrite = false; // remove an earlier capture's files from out first
    bool help = false;
    bool version = false;
};

// Parses the arguments after the program name. Returns 0, or 2 with the
// reason in *error for anything the tool cannot run with.
int parseCaptureOptions(int argc, const char* const* argv, CaptureOptions* options, std::string* error);

// The usage text, one option a line, ending with a line feed.
std::string captureUsage(void);
