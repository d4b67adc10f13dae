// The module player thread and the cue table that turns module positions into
// brightness impulses.
//
// The player is split so that the loop runs against any sink (the real one is
// a blocking PortAudio stream) and so that an offline renderer can open the
// song with the player's settings and fire the same cues after its own chunks.
#pragma once

#include <libopenmpt/libopenmpt.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// pattern -> row -> flag. Only with cuelock held. Heap-allocated and never
// destroyed, so the detached player can use it until the process is gone.
extern std::map<int, std::map<int, int>>& effectsforpattern;

constexpr int SAMPLERATE = 48000; // frames per second
constexpr int BUFFERSIZE = 2000;  // frames per chunk; also the cue resolution
constexpr int interpol = 1;       // interpolation filter length (nearest sample)
constexpr int ss = 100;           // stereo separation in percent

// Where rendered chunks go. open and write return 1 on success; close is
// called exactly once after a successful open and never otherwise.
struct AudioSink {
    void* ctx;
    int (*open)(void* ctx);
    // buffers holds the left and the right channel, count frames each.
    int (*write)(void* ctx, const int16_t* const* buffers, size_t count);
    void (*close)(void* ctx);
};

// Set by the live player (the demo never sets them): while musicPaused the
// thread plays nothing and stays where the song was; while musicMuted it
// plays on in silence, the cues still firing.
extern std::atomic<bool> musicPaused;
extern std::atomic<bool> musicMuted;

// Set by the live player when its list loops: a song that has ended stays
// open and plays silence, so that a restart can start it again.
extern std::atomic<bool> musicHoldsAtEnd;

// Asks the playing thread to start the song again from its beginning, with
// the default cues marked again, before its next chunk (or at once, when the
// song has ended and holds). Any thread; the module is only ever touched by
// the thread that plays it.
void restartMusic(void);

// The player thread body: plays the song once on the default audio output,
// from the first of its places (see song_place.h) that holds one. Without an
// audio device, or without a module it can load (then with one line on
// stderr), it ends at once and raises no cue.
void thread(void);

// Opens sink, plays the first module of places that loads, and closes sink;
// with one line on stderr when none loads.
void playFirstSong(const std::vector<std::string>& places, const AudioSink* sink);

// Plays the module at path once into sink, firing the cues after each chunk,
// and again from the start on each restartMusic. Ends when the module ends
// (unless musicHoldsAtEnd), the sink fails, or the module cannot be loaded.
void playModule(const char* path, const AudioSink* sink);

// Loads the module at path through the stdio stream callbacks, with the
// player's interpolation and stereo separation. Null when the file cannot be
// opened, is not a regular file (a FIFO, a folder, a device) or holds no
// module libopenmpt reads. Never blocks on the path.
openmpt_module* openSong(const char* path);

// Called after each rendered chunk with the module's current position: a
// marked position adds 1 to fall (whatever its nonzero flag) and is cleared,
// so each cue fires once. Takes cuelock. Returns 1 when a cue fired.
int cueAt(int pattern, int row);

// Marks the default cue positions. The caller holds cuelock.
void fillDefaultCues(void);
