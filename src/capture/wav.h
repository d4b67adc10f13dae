// A 16-bit stereo WAV file written as it grows. The header is written first
// with empty sizes and completed by wavClose. Writes go straight to the file
// (no stdio buffer), so the count of frames is what the file system took,
// and a file that ran out of room is cut back to its whole frames with a
// header that says exactly that many.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct WavFile {
    int fd;          // -1 once closed
    std::string path;
    uint32_t rate;   // frames per second
    uint32_t frames; // whole stereo frames in the file
    uint64_t bytes;  // bytes the file system took, header included
    int failed;      // a write failed; errno of the failure in error
    int error;
};

constexpr size_t WAV_HEADER_BYTES = 44;

// Creates path, which must be (or become) a regular file: a link fails with
// ELOOP, anything else with ESPIPE, since the sizes are written back at the start. Never
// blocks on a FIFO. Returns 1, or 0 with errno set and nothing left behind
// that this call created.
int wavOpen(WavFile* wav, const char* path, uint32_t rate);

// Appends frames of interleaved left, right samples. Returns 1, or 0 once a
// write has failed (later writes do nothing).
int wavWrite(WavFile* wav, const int16_t* interleaved, size_t frames);

enum WavEnd {
    WAV_WHOLE,   // every frame given is in the file
    WAV_SHORT,   // a write failed; the file holds the frames before it
    WAV_REMOVED, // the file could not be made consistent and was deleted
    WAV_GONE,    // the path no longer names the file: it was removed or replaced
};

// Writes the sizes into the header, flushes the file to its disk and closes
// it. wav->frames then counts the frames in the file (0 when removed);
// wav->error holds the errno of the first failure.
WavEnd wavClose(WavFile* wav);
