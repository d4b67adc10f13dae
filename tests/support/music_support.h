// Shared by the music tests: a sink that records what the player does, an
// independent reference render of a module, and file helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "music/player.h"

struct Recording {
    int opens = 0;
    int closes = 0;
    int writesAfterClose = 0;
    int refuseOpen = 0;          // open fails when set
    size_t frameCap = (size_t)-1; // writes fail once this many frames were taken
    int capReached = 0;
    size_t frames = 0;
    int peak = 0;                         // largest absolute sample
    std::vector<int16_t> interleaved;     // kept only when keepSamples is set
    int keepSamples = 0;
    std::vector<float> fallBeforeWrite;   // fall seen as each chunk arrives
};

// A sink that never blocks and records into *recording. Each write reads fall
// under cuelock, so the impulse after every chunk's cue step can be rebuilt.
AudioSink recordingSink(Recording* recording);

// fall after the cue step of each chunk: the next chunk's reading, and
// finalFall for the last chunk.
std::vector<float> fallAfterEachChunk(const Recording& recording, float finalFall);

struct Position {
    int pattern;
    int row;
    bool operator==(const Position& other) const { return pattern == other.pattern && row == other.row; }
};

// The module rendered the player's way (48 kHz, chunks of 2000 frames,
// nearest-sample interpolation, full stereo separation) but loaded from
// memory, apart from the player's own loader.
struct Reference {
    int loaded = 0;
    std::vector<int16_t> interleaved;
    std::vector<Position> positions; // reported after each chunk
};
Reference renderReference(const std::vector<uint8_t>& bytes);

// libopenmpt dithers its 16-bit output with a generator seeded per module, so
// two renders of one module differ in their lowest bits.
constexpr int DITHER_TOLERANCE = 4;
int maxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b);

// Index of the first chunk after which the module reports position, or -1.
int firstChunkAt(const Reference& reference, Position position);

// Empties the cue table and zeroes fall, holding cuelock.
void resetCues(void);

std::string songPath(void);
std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A fresh empty folder under the build tree, named after the test.
std::string scratchFolder(const std::string& name);
