/*
 * Stands in for the player's audio output and renders the same module independently for
 * comparison. The sink's three callbacks get the Recording through ctx and note every accepted
 * open, write and close in it, so the Recording must outlive the sink. fall and the cue table are
 * shared with the player and are touched only under cuelock. renderReference bypasses the player,
 * and the helpers after it compare or search its result.
 */
#include "support/music_support.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "globals.h"

namespace {

int recordingOpen(void* ctx)
{
    Recording* r = (Recording*)ctx;
    // A refused open is not counted in opens.
    if (r->refuseOpen)
        return 0;
    r->opens++;
    return 1;
}

int recordingWrite(void* ctx, const int16_t* const* buffers, size_t count)
{
    Recording* r = (Recording*)ctx;
    if (r->closes)
        r->writesAfterClose++;
    // A chunk is taken whole or not at all: with a cap of 5000 and chunks of 2000, the third write
    // would reach 6000, so it fails and frames stays at 4000.
    if (r->frames + count > r->frameCap) {
        r->capReached = 1;
        return 0;
    }
    {
        // The lock is held only for this reading, so the sample loop below does not keep other
        // users of cuelock waiting.
        std::lock_guard<std::mutex> hold(cuelock);
        r->fallBeforeWrite.push_back(fall);
    }
    for (size_t i = 0; i < count; i++) {
        for (int channel = 0; channel < 2; channel++) {
            // Held as an int because the magnitude of -32768 is 32768, which an int16_t cannot
            // hold.
            int sample = buffers[channel][i];
            if (abs(sample) > r->peak)
                r->peak = abs(sample);
            if (r->keepSamples)
                r->interleaved.push_back((int16_t)sample);
        }
    }
    r->frames += count;
    return 1;
}

void recordingClose(void* ctx)
{
    ((Recording*)ctx)->closes++;
}

} // namespace

AudioSink recordingSink(Recording* recording)
{
    return AudioSink{recording, recordingOpen, recordingWrite, recordingClose};
}

std::vector<float> fallAfterEachChunk(const Recording& recording, float finalFall)
{
    std::vector<float> after;
    // Starts at 1 because the first reading was taken before any recorded chunk was finished.
    // Readings a, b, c with finalFall d give b, c, d.
    for (size_t i = 1; i < recording.fallBeforeWrite.size(); i++)
        after.push_back(recording.fallBeforeWrite[i]);
    if (!recording.fallBeforeWrite.empty())
        after.push_back(finalFall);
    return after;
}

Reference renderReference(const std::vector<uint8_t>& bytes)
{
    Reference reference;
    openmpt_module* mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr);
    if (!mod)
        return reference;
    reference.loaded = 1;
    // These two settings and the chunk size of 2000 must match the player's, or samples and
    // positions no longer line up with a recording.
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, 100);
    std::vector<int16_t> left(2000);
    std::vector<int16_t> right(2000);
    for (;;) {
        size_t count = openmpt_module_read_stereo(mod, 48000, 2000, left.data(), right.data());
        if (count == 0)
            break;
        for (size_t i = 0; i < count; i++) {
            reference.interleaved.push_back(left[i]);
            reference.interleaved.push_back(right[i]);
        }
        // One position per chunk, read after it was rendered, so entry i describes the state after
        // chunk i, counting from 0.
        reference.positions.push_back(
            {openmpt_module_get_current_pattern(mod), openmpt_module_get_current_row(mod)});
    }
    openmpt_module_destroy(mod);
    return reference;
}

int maxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    int largest = 0;
    // Only the common length is compared; a missing tail goes unnoticed unless the caller compares
    // the sizes too.
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        largest = std::max(largest, abs((int)a[i] - (int)b[i]));
    return largest;
}

int firstChunkAt(const Reference& reference, Position position)
{
    for (size_t i = 0; i < reference.positions.size(); i++)
        if (reference.positions[i] == position)
            return (int)i;
    return -1;
}

void resetCues(void)
{
    std::lock_guard<std::mutex> hold(cuelock);
    effectsforpattern.clear();
    fall = 0;
}

std::string songPath(void)
{
    return std::string(GLIMMERFALL_SOURCE_DIR) + "/assets/song.mptm";
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!file)
        return bytes;
    uint8_t block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    fclose(file);
    return bytes;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return;
    // An empty vector's data() may be null, which fwrite must not be given
    // even for no bytes.
    if (!bytes.empty())
        fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

std::string scratchFolder(const std::string& name)
{
    std::filesystem::path path = std::filesystem::path(GLIMMERFALL_BINARY_DIR) / "music-scratch" / name;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    std::filesystem::create_directories(path, ignored);
    return path.string();
}
