#include "music/player.h"

#include <libopenmpt/libopenmpt_stream_callbacks_file.h>
#include <portaudio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "globals.h"
#include "music/quiet_audio.h"
#include "music/song_place.h"

std::map<int, std::map<int, int>>& effectsforpattern = *new std::map<int, std::map<int, int>>;

// One player runs per process, so the chunk buffers are static and the loop
// allocates nothing.
static int16_t left[BUFFERSIZE];
static int16_t right[BUFFERSIZE];
static const int16_t* const buffers[2] = {left, right};

// The name the player's lines on stderr begin with.
static const char* const PLAYER_NAME = "glimmerfall";

// ---------------------------------------------------------------------------
// The blocking PortAudio sink. Every failure leaves PortAudio terminated, so
// a machine without sound just ends the player.
// ---------------------------------------------------------------------------
static int openDefaultStream(PaStream** stream)
{
    if (Pa_Initialize() != paNoError)
        return 0;
    if (Pa_OpenDefaultStream(stream, 0, 2, paInt16 | paNonInterleaved, SAMPLERATE, 0, nullptr, nullptr) !=
        paNoError) {
        Pa_Terminate();
        return 0;
    }
    if (Pa_StartStream(*stream) != paNoError) {
        Pa_CloseStream(*stream);
        Pa_Terminate();
        return 0;
    }
    return 1;
}

static int portAudioOpen(void* ctx)
{
    quietAudioLibraries();
    int opened = openDefaultStream((PaStream**)ctx);
    restoreAudioLibraries();
    if (!opened)
        fprintf(stderr, "%s: no sound output device could be opened; playing without sound\n", PLAYER_NAME);
    return opened;
}

static int portAudioWrite(void* ctx, const int16_t* const* channels, size_t count)
{
    PaStream* stream = *(PaStream**)ctx;
    PaError error = Pa_WriteStream(stream, channels, (unsigned long)count);
    // An underflow only means the device ran dry for a moment; the frames
    // were still taken.
    return error == paNoError || error == paOutputUnderflowed;
}

static void portAudioClose(void* ctx)
{
    PaStream* stream = *(PaStream**)ctx;
    Pa_StopStream(stream);
    Pa_CloseStream(stream);
    Pa_Terminate();
}

// ---------------------------------------------------------------------------
// Loading, cues and the loop.
// ---------------------------------------------------------------------------
openmpt_module* openSong(const char* path)
{
    // Opened without waiting, so a FIFO of that name cannot hold the player
    // (or the capture) before it has started; only a regular file is a song.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return nullptr;
    }
    openmpt_module* mod = openmpt_module_create2(openmpt_stream_get_file_callbacks(), file, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
    // The module keeps everything it needs.
    fclose(file);
    if (mod) {
        openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, interpol);
        openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, ss);
    }
    return mod;
}

int cueAt(int pattern, int row)
{
    std::lock_guard<std::mutex> hold(cuelock);
    // find, not operator[]: positions without a mark stay out of the table,
    // so the loop allocates nothing on the way.
    auto rows = effectsforpattern.find(pattern);
    if (rows == effectsforpattern.end())
        return 0;
    auto flag = rows->second.find(row);
    if (flag == rows->second.end() || flag->second == 0)
        return 0;
    flag->second = 0;
    fall += 1;
    return 1;
}

std::atomic<bool> musicPaused{false};
std::atomic<bool> musicMuted{false};
std::atomic<bool> musicHoldsAtEnd{false};

// Raised by restartMusic, taken by the playing thread.
static std::atomic<bool> restartAsked{false};

void restartMusic(void)
{
    restartAsked = true;
}

// How long a paused player sleeps between looks at the flag.
static const std::chrono::milliseconds PAUSE_POLL{10};

// Back to the song's first row with every default cue to fire again, as on
// the song's first pass.
static void takeRestart(openmpt_module* mod)
{
    if (!restartAsked.exchange(false))
        return;
    openmpt_module_set_position_seconds(mod, 0);
    std::lock_guard<std::mutex> hold(cuelock);
    fillDefaultCues();
}

// The next chunk into the buffers: the song's, or silence once a song that
// holds at its end has ended. Returns the frames it holds, 0 at the end.
static size_t nextChunk(openmpt_module* mod, bool* songChunk)
{
    size_t count = openmpt_module_read_stereo(mod, SAMPLERATE, BUFFERSIZE, left, right);
    *songChunk = count > 0;
    if (count > 0 || !musicHoldsAtEnd)
        return count;
    // The sink paces the silence as it paces the song.
    std::fill(left, left + BUFFERSIZE, 0);
    std::fill(right, right + BUFFERSIZE, 0);
    return BUFFERSIZE;
}

// Plays an opened module to its end into an opened sink, then lets it go.
static void playOpened(openmpt_module* mod, const AudioSink* sink)
{
    for (;;) {
        while (musicPaused)
            std::this_thread::sleep_for(PAUSE_POLL);
        takeRestart(mod);
        bool songChunk;
        size_t count = nextChunk(mod, &songChunk);
        if (count == 0)
            break;
        if (musicMuted) {
            std::fill(left, left + count, 0);
            std::fill(right, right + count, 0);
        }
        // A sink that refuses frames would otherwise let the module race
        // through its cues at decoding speed.
        if (!sink->write(sink->ctx, buffers, count))
            break;
        if (songChunk)
            cueAt(openmpt_module_get_current_pattern(mod), openmpt_module_get_current_row(mod));
    }
    openmpt_module_destroy(mod);
}

void playModule(const char* path, const AudioSink* sink)
{
    if (!sink->open(sink->ctx))
        return;
    openmpt_module* mod = openSong(path);
    if (mod)
        playOpened(mod, sink);
    sink->close(sink->ctx);
}

void playFirstSong(const std::vector<std::string>& places, const AudioSink* sink)
{
    if (!sink->open(sink->ctx))
        return;
    std::string found;
    openmpt_module* mod = openFirstSong(places, &found);
    if (mod)
        playOpened(mod, sink);
    else
        fputs(noSongLine(PLAYER_NAME, songDataFolder()).c_str(), stderr);
    sink->close(sink->ctx);
}

void thread(void)
{
    PaStream* stream = nullptr;
    const AudioSink sink = {&stream, portAudioOpen, portAudioWrite, portAudioClose};
    playFirstSong(songPlaces(SONG_FILE, songDataFolder(), programFolder()), &sink);
}

void fillDefaultCues(void)
{
    static const int rows[] = {0, 12, 20, 32, 44};
    for (int pattern : {1, 5})
        for (int row : rows)
            effectsforpattern[pattern][row] = 1;
}
