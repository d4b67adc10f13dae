#include "capture/capture.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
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
#include "capture/fastforward.h"
#include "capture/mp4check.h"
#include "capture/options.h"
#include "capture/plan.h"
#include "capture/pngfile.h"
#include "capture/progress.h"
#include "capture/soundtrack.h"
#include "capture/video.h"
#include "capture/videopath.h"
#include "capture/wav.h"
#include "effects/chess.h"
#include "frame_target.h"
#include "frameloop.h"
#include "glimmerfall/raytrace.h"
#include "globals.h"
#include "main2.h"
#include "music/player.h"

static const char* const PROGRAM = "glimmerfall-capture";

// Counts SIGINT, SIGTERM and SIGHUP (a closed terminal); the frame loop's
// close check reads it, so the frame in hand is finished and every file is
// closed properly, and every wait on ffmpeg gives up when it changes.
static volatile sig_atomic_t stopSignals = 0;

static void onStopSignal(int)
{
    stopSignals = stopSignals + 1;
}

// The clock reading of the frame in hand: the host's clock, which the
// frame-rate figures of the chess view and gambit read. Main thread only.
static float frameSeconds = 0;

static double frameClock(void)
{
    return frameSeconds;
}

// A file as written, to tell at the end whether it is still the one there.
struct FileId {
    std::string path;
    dev_t dev;
    ino_t ino;
};

// ---------------------------------------------------------------------------
// The state of one capture, shared by the frame loop's platform calls.
// ---------------------------------------------------------------------------
struct Capture {
    const CaptureOptions* options;
    const CapturePlan* plan;
    std::string folder; // options->out with a trailing slash

    int64_t frame;       // the frame being made; -1 before the first
    int64_t made;        // frames drawn
    FastForward ff;      // the effects that sit out the frames before the first written
    vector* queue;
    int64_t lastWritten; // -1 while none is
    std::vector<FileId> written; // the frames whole on disk when written
    std::vector<uint8_t> pixels;
    // Where the frames are drawn and read: the hidden window at the demo's
    // size, a frame of the size asked for otherwise.
    FrameTarget target;
    GLenum readBuffer;

    Soundtrack* sound;
    WavFile wav;
    VideoPipe video;
    bool hasVideo;
    int64_t videoFrames; // pictures handed to the encoder
    bool videoWhole;     // the video checked whole on disk at the end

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
    std::string line = progressLine(c->frame + 1, c->plan->last + 1, secondsSince(c->began));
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
    if (stopSignals || c->failed || c->frame + 1 > c->plan->last)
        return 1;
    c->frame++;
    if (c->frame == c->plan->first)
        fastForwardEnd(&c->ff, c->queue);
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
    const int width = c->options->width, height = c->options->height;
    glReadBuffer(c->readBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, c->pixels.data());
    // The effects own the rest of the pixel-store state; put back the default.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);

    std::string path = c->folder + frameFileName(fileNumber(*c->plan, c->frame));
    std::string why;
    if (!writeRgbPng(path.c_str(), c->pixels.data(), width, height, &why)) {
        fail(c, "cannot write " + path + ": " + why);
        return;
    }
    struct stat info;
    if (lstat(path.c_str(), &info) == 0)
        c->written.push_back(FileId{path, info.st_dev, info.st_ino});
    c->lastWritten = c->frame;
    // The encoder gets a picture's sound before the picture, so it never
    // waits for sound while the capture waits for it to take pictures.
    if (!soundtrackKeepTo(c->sound, frameSample(c->frame + 1, c->options->fps)) || !c->hasVideo)
        return;
    if (videoFrame(&c->video, c->pixels.data(), c->pixels.size()) == PIPE_FAILED)
        fail(c, "ffmpeg stopped taking frames");
    else
        c->videoFrames++;
}

static void captureSwap(void* ctx)
{
    Capture* c = (Capture*)ctx;
    // A frame no effect drew is neither shown nor counted.
    if (frontStandsIn(&c->ff, c->queue))
        return;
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

// The demo's window and clearing; the capture's clock, frames and host.
static FrameLoopIO captureIO(Capture* c, const EffectHost* host)
{
    FrameLoopIO io = demoIO;
    io.ctx = c;
    io.shouldClose = captureShouldClose;
    io.clock = captureClock;
    io.escapePressed = captureEscape;
    io.reportError = captureReportError;
    io.swap = captureSwap;
    io.poll = capturePoll;
    io.host = host;
    return io;
}

// ---------------------------------------------------------------------------
// Start-up: the options, the folder, the files, the window and the encoder.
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

static void installSignalHandlers(void)
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // A dead ffmpeg shows up as a failed write, not as a killed capture; a
    // file-size limit as a write failing with EFBIG, as a full disk does
    // (ffmpeg inherits that too).
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

// The options and everything that can be checked before any file is
// touched. Returns 0, or the exit status with its line printed.
static int readOptions(int argc, char** argv, CaptureOptions* options, CapturePlan* plan)
{
    std::string why;
    int status = parseCaptureOptions(argc - 1, argv + 1, options, &why);
    if (options->help) {
        fputs(captureUsage().c_str(), stdout);
        return -1;
    }
    if (options->version) {
        printf("%s %s\n", PROGRAM, gfVersion());
        return -1;
    }
    if (status != 0) {
        fprintf(stderr, "%s: %s (%s --help lists the options)\n", PROGRAM, why.c_str(), PROGRAM);
        return status;
    }
    if (!options->video.empty() && !onPath("ffmpeg")) {
        fprintf(stderr, "%s: --video needs ffmpeg, which is not installed (apt-get install ffmpeg)\n", PROGRAM);
        return 2;
    }
    if (!options->video.empty() && (status = checkVideoPath(options->video, options->overwrite, &why)) != 0) {
        fprintf(stderr, "%s: %s\n", PROGRAM, why.c_str());
        return status;
    }
    if (!planCapture(*options, timelineFrames(options->effects, options->fps), plan, &why)) {
        fprintf(stderr, "%s: %s\n", PROGRAM, why.c_str());
        return 2;
    }
    return 0;
}

// The output folder made and cleared of an earlier capture (new frames
// beside old ones would look like one capture), and audio.wav opened.
// Returns 0, or the exit status with its line printed.
static int openOutput(const CaptureOptions& options, Capture* c)
{
    std::string why;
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
    std::string wavPath = c->folder + "audio.wav";
    if (!wavOpen(&c->wav, wavPath.c_str(), SAMPLERATE)) {
        fprintf(stderr, "%s: cannot write %s: %s\n", PROGRAM, wavPath.c_str(),
                errno == ESPIPE ? "not a regular file" : strerror(errno));
        return 1;
    }
    return 0;
}

// Frames of another size than the hidden window's are drawn off it, and the
// effects told that size. Returns null, or why that cannot be.
static const char* drawAtTheSizeAskedFor(Capture* c, EffectHost* host)
{
    const int width = c->options->width, height = c->options->height;
    c->readBuffer = GL_BACK;
    if (width == (int)host->width && height == (int)host->height)
        return nullptr;
    if (!makeFrameTarget(&c->target, width, height))
        return "cannot make a frame of that size off the window (OpenGL framebuffer objects)";
    drawIntoFrameTarget(&c->target);
    c->readBuffer = GL_COLOR_ATTACHMENT0;
    host->width = (size_t)width;
    host->height = (size_t)height;
    return nullptr;
}

// The hidden window with the effects queued, and the encoder. Returns 0, or
// 1 with its line printed and no empty soundtrack left behind.
static int startRendering(Capture* c, vector* queue, uint8_t** fb, float* time, FrameLoopIO* io, EffectHost* host)
{
    const CaptureOptions& options = *c->options;
    // freeglut would take options such as -display from the capture's own
    // arguments.
    static char name[] = "glimmerfall-capture";
    static char* glutArgv[] = {name, nullptr};
    std::string why;
    fastForwardStart(&c->ff, options.effects, c->plan->first > 0);
    c->queue = queue;
    const char* failure = startDemo(1, glutArgv, c->ff.queued.data(), (int)c->ff.queued.size(), WINDOW_HIDDEN, io,
                                    queue, fb, time);
    if (!failure)
        failure = drawAtTheSizeAskedFor(c, host);
    if (!failure && !options.video.empty() &&
        !videoStart(&c->video, options.video.c_str(), options.width, options.height, options.fps, options.overwrite,
                    options.encoding, &stopSignals, &why))
        failure = why.c_str();
    if (failure) {
        fprintf(stderr, "%s: %s\n", PROGRAM, failure);
        wavClose(&c->wav);
        unlink(c->wav.path.c_str());
        return 1;
    }
    c->hasVideo = !options.video.empty();
    {
        std::lock_guard<std::mutex> hold(cuelock);
        fillDefaultCues();
    }
    c->pixels.resize((size_t)options.width * options.height * 3);
    return 0;
}


// ---------------------------------------------------------------------------
// The end: the files finished and what is on disk said in one line.
// ---------------------------------------------------------------------------

// ffmpeg may exit 0 although its trailer hit a full disk, so the file is
// checked as well. A video that does not play is removed rather than left
// looking like a result; the path was free (or --overwrite) at the start, so
// whatever is there now is ffmpeg's.
static void finishVideo(Capture* c)
{
    const char* path = c->options->video.c_str();
    std::string why;
    bool finished = videoFinish(&c->video, &why);
    std::string check;
    if (finished && mp4IsWhole(path, &check)) {
        c->videoWhole = true;
        return;
    }
    if (finished)
        why = check;
    struct stat now;
    bool removed = lstat(path, &now) == 0 && S_ISREG(now.st_mode) && unlink(path) == 0;
    fail(c, std::string("cannot write ") + path + ": " + why + (removed ? "; removed it" : ""));
}

// The frames written that are still the files there: some may have been
// removed, or the folder with them, while the capture ran.
static int64_t framesOnDisk(Capture* c)
{
    int64_t there = 0;
    for (const FileId& file : c->written) {
        struct stat info;
        there += lstat(file.path.c_str(), &info) == 0 && info.st_dev == file.dev && info.st_ino == file.ino;
    }
    int64_t gone = (int64_t)c->written.size() - there;
    if (gone)
        fail(c, std::to_string(gone) + " of the frames written are no longer in " + c->options->out);
    return there;
}

// The video's closing line, once it is known to be whole on disk.
static void sayVideo(Capture* c)
{
    struct stat info;
    if (!c->videoWhole || stat(c->options->video.c_str(), &info) != 0)
        return;
    const double seconds = (double)c->videoFrames / c->options->fps;
    const std::string line =
        videoLine(c->options->video, seconds, c->options->width, c->options->height, (int64_t)info.st_size);
    fprintf(stderr, "%s: %s\n", PROGRAM, line.c_str());
}

static int finishCapture(Capture* c)
{
    showProgress(c, true);
    double seconds = secondsSince(c->began);
    // The sound runs to the end of the last frame written, whatever stopped
    // the capture.
    if (c->lastWritten >= 0)
        soundtrackKeepTo(c->sound, frameSample(c->lastWritten + 1, c->options->fps));
    soundtrackFree(c->sound);
    WavEnd wavEnd = wavClose(&c->wav);
    if (wavEnd == WAV_GONE)
        fail(c, c->wav.path + " was removed or replaced during the capture");
    else if (wavEnd != WAV_WHOLE)
        fail(c, "cannot write " + c->wav.path + ": " + strerror(c->wav.error) +
                    (wavEnd == WAV_REMOVED ? "; removed it" : ""));
    if (c->hasVideo)
        finishVideo(c);
    int64_t frames = framesOnDisk(c);

    for (const std::string& message : c->failures)
        fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
    bool noAudio = wavEnd == WAV_REMOVED || wavEnd == WAV_GONE;
    std::string summary =
        summaryLine(frames, noAudio ? -1 : (double)c->wav.frames / SAMPLERATE, c->options->out, c->made, seconds);
    fprintf(stderr, "%s: %s%s\n", PROGRAM, stopSignals ? "interrupted: " : "", summary.c_str());
    sayVideo(c);
    // A stop signal says why anything is missing.
    if (stopSignals)
        return 130;
    return c->failed ? 1 : 0;
}

// The capture under way, for the X server's going away, which Xlib reports
// to this handler and then ends the process.
static Capture* running = nullptr;

static int onDisplayLost(Display*)
{
    fail(running, "the X server went away after frame " + std::to_string(running->frame));
    int status = finishCapture(running);
    fflush(stdout);
    fflush(stderr);
    _exit(status == 130 ? 130 : 1);
}

int captureMain(int argc, char** argv)
{
    // First, so that Ctrl-C is heard while anything below waits on a file,
    // the display or the encoder.
    installSignalHandlers();
    CaptureOptions options;
    CapturePlan plan;
    int status = readOptions(argc, argv, &options, &plan);
    if (status != 0)
        return status < 0 ? 0 : status;

    Capture c = {};
    c.options = &options;
    c.plan = &plan;
    c.folder = options.out + (options.out.back() == '/' ? "" : "/");
    c.frame = -1;
    c.lastWritten = -1;
    if ((status = openOutput(options, &c)) != 0)
        return status;
    openmpt_module* mod = openSong("song.mptm");
    if (!mod)
        fprintf(stderr, "%s: warning: no song.mptm that can be played in the working directory; the audio is silent\n",
                PROGRAM);
    static Soundtrack sound;
    soundtrackInit(&sound, mod, frameSample(plan.first, options.fps), SampleSink{&c, keepSamples});
    c.sound = &sound;

    EffectHost host = demoHost;
    host.clock = frameClock;
    host.imageWidth = (size_t)options.width;
    host.imageHeight = (size_t)options.height;
    host.hud = options.hud;
    FrameLoopIO io = captureIO(&c, &host);
    vector queue;
    uint8_t* fb = nullptr;
    float time = 0;
    if (startRendering(&c, &queue, &fb, &time, &io, &host) != 0) {
        soundtrackFree(&sound);
        return 1;
    }
    running = &c;
    XSetIOErrorHandler(onDisplayLost);
    c.terminal = isatty(STDERR_FILENO);
    c.began = c.shown = std::chrono::steady_clock::now();
    runFrameLoop(&queue, fb, time, &io, stdout);
    return finishCapture(&c);
}
