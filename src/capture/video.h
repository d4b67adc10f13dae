// The MP4 encoder: ffmpeg as a child process, fed raw frames on its standard
// input and raw 16-bit stereo sound on a second pipe.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/pipewriter.h"

struct VideoPipe {
    pid_t pid;
    PipeWriter* frames; // into ffmpeg's standard input
    PipeWriter* sound;  // into ffmpeg's descriptor 3
    const volatile sig_atomic_t* signals; // the program's count of stop signals
    bool stuck; // a signal came while ffmpeg took no picture
};

// How x264 encodes the pictures: its constant rate factor (0 lossless to
// 51 worst) and its speed preset.
struct VideoEncoding {
    int crf = 18;
    std::string preset = "medium";
};

// x264's preset names, fastest first, then null.
extern const char* const X264_PRESETS[];

// Whether an executable of this name is on PATH.
bool onPath(const char* program);

// Starts ffmpeg writing an H.264/AAC MP4 to path from width x height RGB
// frames (rows bottom first) at fps, encoded as `encoding` says, and 48 kHz
// stereo sound; an existing
// file at path makes ffmpeg fail unless overwrite. ffmpeg runs in its own
// process group, so a Ctrl-C meant for the capture does not cut the file
// short. Returns 1, or 0 with the reason.
int videoStart(VideoPipe* video, const char* path, int width, int height, int fps, bool overwrite,
               const VideoEncoding& encoding, const volatile sig_atomic_t* signals, std::string* error);

// Queues a copy of a picture, waiting only while a few are already queued.
PipePush videoFrame(VideoPipe* video, const uint8_t* rgb, size_t bytes);

// Queues a copy of the sound; never waits. Returns 1, or 0 when ffmpeg is
// gone.
int videoSound(VideoPipe* video, const int16_t* interleaved, size_t frames);

// Ends both streams and waits for ffmpeg. The wait gives up on ffmpeg (it is
// told to stop, then killed) when it was stuck, when a stop signal comes
// meanwhile, or some time after one came before. Returns 1 when it finished
// the file, or 0 with the reason.
int videoFinish(VideoPipe* video, std::string* error);
