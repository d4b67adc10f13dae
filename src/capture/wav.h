// A 16-bit stereo WAV file written as it grows. The header is written first
// with empty sizes and completed by wavClose, so whatever way the writer
// leaves, closing gives a whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct WavFile {
    FILE* file;
    uint32_t rate;   // frames per second
    uint32_t frames; // stereo frames written so far
    int failed;      // a write failed; errno of the failure in error
    int error;
};

constexpr size_t WAV_HEADER_BYTES = 44;

// Creates path. Returns 1, or 0 with errno set.
int wavOpen(WavFile* wav, const char* path, uint32_t rate);

// Appends frames of interleaved left, right samples. Returns 1, or 0 once a
// write has failed (later writes do nothing).
int wavWrite(WavFile* wav, const int16_t* interleaved, size_t frames);

// Writes the sizes into the header and closes. Returns 1, or 0 when anything
// failed on the way (errno set).
int wavClose(WavFile* wav);
