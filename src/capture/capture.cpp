#include "capture/capture.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "capture/earlier.h"
#include "capture/mp4check.h"
#include "capture/options.h"
#include "capture/plan.h"
#include "capture/pngfile.h"
#include "capture/progress.h"
#include "capture/soundtrack.h"
#include "capture/video.h"
#include "capture/wav.h"
#include "effects/chess.h"
#include "frameloop.h"
#include "globals.h"
#include "main2.h"
#include "music/player.h"

static const char* const PROGRAM = "glimmerfall-capture";

// Set by SIGINT and SIGTERM; the frame loop's close check reads it, so the
// frame in hand is finished and every file is closed properly.
static volatile sig_atomic_t interrupted = 0;

static void onInterrupt(int)
{
    interrupted = 1;
}

// The clock reading of the frame in hand, for effects that read a clock of
// their own (the chess view's frame rate). Main thread only.
static float frameSeconds = 0;

static double frameClock(void)
{
    return frameSeconds;
}

// ---------------------------------------------------------------------------
// The state of one capture, shared by the frame loop's platform calls.
// ---------------------------------------------------------------------------
struct Capture {
    const CaptureOptions* options;
    const CapturePlan* plan;
    std::string folder; // options->out with a trailing slash

    int64_t frame;       // the frame being made; -1 before the first
    int64_t made;        // frames stepped
    int64_t written;     // frames whole on disk
    int64_t lastWritten; // -1 while none is
    std::vector<uint8_t> pixels;

    Soundtrack* sound;
    WavFile wav;
    VideoPipe video;
    bool hasVideo;
    bool videoExisted; // the video's path before ffmpeg started, as found
    struct stat videoBefore;

    // Each file that could not be written, one message each; any stops the
    // capture.
    bool failed;
    std::vector<std::string> failures;

    bool terminal; // standard error shows a progress bar
    std::chrono::steady_clock::time_point began;
    std::chrono::steady_clock::time_point shown;
};

static double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

static void fail(Capture* c, const std::string& why)
{
    c->failed = true;
    for (const std::string& known : c->failures)
        if (known == why)
            return;
    c->failures.push_back(why);
}

static int keepSamples(void* ctx, const int16_t* interleaved, size_t frames)
{
    Capture* c = (Capture*)ctx;
    // Reported once the file is closed, together with what is left of it.
    if (!wavWrite(&c->wav, interleaved, frames)) {
        c->failed = true;
        return 0;
    }
    // Without the encoder the capture stops, but the WAV still gets the
    // sound of every frame already written.
    if (c->hasVideo && !videoSound(&c->video, interleaved, frames))
        fail(c, "ffmpeg stopped taking sound");
    return 1;
}

static void showProgress(Capture* c, bool last)
{
    if (!c->terminal)
        return;
    auto now = std::chrono::steady_clock::now();
    if (!last && std::chrono::duration<double>(now - c->shown).count() < 0.1)
        return;
    c->shown = now;
    std::string line = progressLine(c->made, c->plan->last + 1, secondsSince(c->began));
    fprintf(stderr, "\r%s%s", line.c_str(), last ? "\n" : "");
    fflush(stderr);
}

// ---------------------------------------------------------------------------
// The frame loop's platform calls: a clock that advances one frame per loop
// iteration, a hidden window that is read back before every swap.
// ---------------------------------------------------------------------------

// Runs first in each iteration, before the fade step, so this frame's cues
// are already in fall when the fade step reads it.
static int captureShouldClose(void* ctx)
{
    Capture* c = (Capture*)ctx;
    if (interrupted || c->failed || c->frame + 1 > c->plan->last)
        return 1;
    c->frame++;
    frameSeconds = frameTime(c->frame, c->options->fps);
    if (!soundtrackBefore(c->sound, c->frame, c->options->fps))
        return 1;
    return 0;
}

static float captureClock(void* ctx)
{
    Capture* c = (Capture*)ctx;
    return frameTime(c->frame < 0 ? 0 : c->frame, c->options->fps);
}

static void captureClear(void*)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// A hidden window has no keyboard.
static int captureEscape(void*)
{
    return 0;
}

static void captureReportError(void* ctx)
{
    Capture* c = (Capture*)ctx;
    GLenum error = glGetError();
    if (error != 0)
        fprintf(stderr, "%s: OpenGL error %d in frame %lld\n", PROGRAM, (int)error, (long long)c->frame);
}

static void writeFrame(Capture* c)
{
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, (GLsizei)xscr, (GLsizei)yscr, GL_RGB, GL_UNSIGNED_BYTE, c->pixels.data());
    // The effects own the rest of the pixel-store state; put back the default.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);

    std::string path = c->folder + frameFileName(fileNumber(*c->plan, c->frame));
    std::string why;
    if (!writeRgbPng(path.c_str(), c->pixels.data(), (int)xscr, (int)yscr, &why)) {
        fail(c, "cannot write " + path + ": " + why);
        return;
    }
    if (c->hasVideo && !videoFrame(&c->video, c->pixels.data(), c->pixels.size())) {
        fail(c, "ffmpeg stopped taking frames");
        return;
    }
    c->written++;
    c->lastWritten = c->frame;
}

static void captureSwap(void* ctx)
{
    Capture* c = (Capture*)ctx;
    if (isWritten(*c->plan, c->frame))
        writeFrame(c);
    c->made++;
    showProgress(c, false);
    glfwSwapBuffers(win);
}

static void capturePoll(void*)
{
    glfwPollEvents();
}

static FrameLoopIO captureIO(Capture* c)
{
    FrameLoopIO io = {};
    io.ctx = c;
    io.shouldClose = captureShouldClose;
    io.clock = captureClock;
    io.clear = captureClear;
    io.escapePressed = captureEscape;
    io.reportError = captureReportError;
    io.swap = captureSwap;
    io.poll = capturePoll;
    return io;
}

// ---------------------------------------------------------------------------
// The tool.
// ---------------------------------------------------------------------------
static int makeFolder(const std::string& path, std::string* why)
{
    // Every prefix in turn, as mkdir -p does.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            *why = "cannot create " + prefix + ": " + strerror(errno);
            return 0;
        }
        if (slash == std::string::npos)
            break;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        *why = "cannot create " + path + ": " + strerror(errno);
        return 0;
    }
    if (!S_ISDIR(info.st_mode)) {
        *why = "cannot create " + path + ": " + strerror(ENOTDIR);
        return 0;
    }
    return 1;
}

// ffmpeg may exit 0 although its trailer hit a full disk, so the file is
// checked as well. A video that does not play is removed rather than left
// looking like a result, but only when ffmpeg wrote it: a file ffmpeg never
// got to keeps its old contents and stays.
static void finishVideo(Capture* c)
{
    const char* path = c->options->video.c_str();
    std::string why;
    if (!videoFinish(&c->video, &why))
        fail(c, why);
    if (mp4IsWhole(path, &why))
        return;
    struct stat now;
    const struct stat& then = c->videoBefore;
    bool untouched = c->videoExisted && lstat(path, &now) == 0 && now.st_ino == then.st_ino &&
                     now.st_dev == then.st_dev && now.st_size == then.st_size &&
                     now.st_mtim.tv_sec == then.st_mtim.tv_sec && now.st_mtim.tv_nsec == then.st_mtim.tv_nsec;
    bool removed = !untouched && lstat(path, &now) == 0 && S_ISREG(now.st_mode) && unlink(path) == 0;
    fail(c, std::string("cannot write ") + path + ": " + why + (removed ? "; removed it" : ""));
}

// A start-up that fails before any frame leaves no empty soundtrack behind.
static void dropWav(WavFile* wav)
{
    wavClose(wav);
    unlink(wav->path.c_str());
}

static void installInterruptHandlers(void)
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A dead ffmpeg shows up as a failed write, not as a killed capture.
    signal(SIGPIPE, SIG_IGN);
}

int captureMain(int argc, char** argv)
{
    // First, so that Ctrl-C is heard while anything below waits on a file,
    // the display or the encoder.
    installInterruptHandlers();
    CaptureOptions options;
    std::string why;
    int status = parseCaptureOptions(argc - 1, argv + 1, &options, &why);
    if (options.help) {
        fputs(captureUsage().c_str(), stdout);
        return 0;
    }
    if (status != 0) {
        fprintf(stderr, "%s: %s\n(%s --help lists the options)\n", PROGRAM, why.c_str(), PROGRAM);
        return status;
    }
    if (!options.video.empty() && !onPath("ffmpeg")) {
        fprintf(stderr, "%s: --video needs ffmpeg, which is not installed (apt-get install ffmpeg)\n", PROGRAM);
        return 2;
    }
    // ffmpeg would wait for ever on a FIFO's reader, and the capture with it.
    struct stat videoTarget;
    if (!options.video.empty() && stat(options.video.c_str(), &videoTarget) == 0 && !S_ISREG(videoTarget.st_mode)) {
        fprintf(stderr, "%s: --video %s is not a regular file\n", PROGRAM, options.video.c_str());
        return 2;
    }
    CapturePlan plan;
    if (!planCapture(options, timelineFrames(options.effects, options.fps), &plan, &why)) {
        fprintf(stderr, "%s: %s\n", PROGRAM, why.c_str());
        return 2;
    }

    Capture c = {};
    c.options = &options;
    c.plan = &plan;
    c.folder = options.out + (options.out.back() == '/' ? "" : "/");
    c.frame = -1;
    c.lastWritten = -1;
    // New frames beside old ones would look like one capture.
    std::vector<std::string> earlier = earlierOutput(options.out);
    if (!earlier.empty() && !options.overwrite) {
        fprintf(stderr, "%s: %s holds an earlier capture (%s); --overwrite removes those files first\n", PROGRAM,
                options.out.c_str(), describeEarlierOutput(earlier).c_str());
        return 2;
    }
    if (!makeFolder(options.out, &why) || !removeEarlierOutput(options.out, earlier, &why)) {
        fprintf(stderr, "%s: %s\n", PROGRAM, why.c_str());
        return 1;
    }
    std::string wavPath = c.folder + "audio.wav";
    if (!wavOpen(&c.wav, wavPath.c_str(), SAMPLERATE)) {
        fprintf(stderr, "%s: cannot write %s: %s\n", PROGRAM, wavPath.c_str(),
                errno == ESPIPE ? "not a regular file" : strerror(errno));
        return 1;
    }

    openmpt_module* mod = openSong("song.mptm");
    if (!mod)
        fprintf(stderr, "%s: warning: no song.mptm that can be played in the working directory; the audio is silent\n",
                PROGRAM);
    static Soundtrack sound;
    soundtrackInit(&sound, mod, frameSample(plan.first, options.fps), SampleSink{&c, keepSamples});
    c.sound = &sound;

    chessclock = frameClock;
    FrameLoopIO io = captureIO(&c);
    vector queue;
    uint8_t* fb = nullptr;
    float time = 0;
    // freeglut would take options such as -display from the capture's own
    // arguments.
    static char name[] = "glimmerfall-capture";
    static char* glutArgv[] = {name, nullptr};
    const char* failure =
        startDemo(1, glutArgv, options.effects.data(), (int)options.effects.size(), WINDOW_HIDDEN, &io, &queue, &fb, &time);
    if (failure) {
        fprintf(stderr, "%s: %s\n", PROGRAM, failure);
        dropWav(&c.wav);
        soundtrackFree(&sound);
        return 1;
    }
    {
        std::lock_guard<std::mutex> hold(cuelock);
        fillDefaultCues();
    }
    c.pixels.resize(xscr * yscr * 3);

    if (!options.video.empty()) {
        c.videoExisted = lstat(options.video.c_str(), &c.videoBefore) == 0;
        if (!videoStart(&c.video, options.video.c_str(), (int)xscr, (int)yscr, options.fps, &why)) {
            fprintf(stderr, "%s: %s\n", PROGRAM, why.c_str());
            dropWav(&c.wav);
            soundtrackFree(&sound);
            return 1;
        }
        c.hasVideo = true;
    }

    c.terminal = isatty(STDERR_FILENO);
    c.began = c.shown = std::chrono::steady_clock::now();
    runFrameLoop(&queue, fb, time, &io, stdout);
    showProgress(&c, true);
    double seconds = secondsSince(c.began);

    // The sound runs to the end of the last frame written, whatever stopped
    // the capture.
    if (c.lastWritten >= 0)
        soundtrackFinish(&sound, frameSample(c.lastWritten + 1, options.fps));
    soundtrackFree(&sound);
    WavEnd wavEnd = wavClose(&c.wav);
    if (wavEnd != WAV_WHOLE)
        fail(&c, "cannot write " + wavPath + ": " + strerror(c.wav.error) +
                     (wavEnd == WAV_REMOVED ? "; removed it" : ""));
    if (c.hasVideo)
        finishVideo(&c);

    for (const std::string& message : c.failures)
        fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
    std::string summary =
        summaryLine(c.written, wavEnd == WAV_REMOVED ? -1 : (double)c.wav.frames / SAMPLERATE, options.out, c.made,
                    seconds);
    fprintf(stderr, "%s: %s%s\n", PROGRAM, interrupted ? "interrupted: " : "", summary.c_str());
    if (c.failed)
        return 1;
    return interrupted ? 130 : 0;
}
