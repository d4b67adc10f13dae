#include "capture/video.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "capture/pipewriter.h"
#include "music/player.h"

// Enough pictures in flight for ffmpeg to probe and start its input threads
// while the capture goes on producing sound: a few, and all those whose
// sound makes up ffmpeg's first packet of raw sound, which it must have
// read before it reads on from the pictures (at high frame rates that is
// many pictures). The sound of each picture is queued before the picture.
static const size_t FRAMES_QUEUED = 8;
static const size_t SOUND_PACKET_SAMPLES = 1024;
// After a stop signal, how long ffmpeg may go on encoding what it was given
// before it is told to stop; and how long it may take to stop before it is
// killed (it does not hear SIGTERM while it waits on a pipe).
static const double FINISH_GRACE_SECONDS = 30;
static const double KILL_GRACE_SECONDS = 3;

bool onPath(const char* program)
{
    const char* path = getenv("PATH");
    if (!path)
        return false;
    std::string dirs = path;
    size_t start = 0;
    for (;;) {
        size_t colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (dir.empty())
            dir = ".";
        std::string candidate = dir + "/" + program;
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return true;
        if (colon == std::string::npos)
            return false;
        start = colon + 1;
    }
}

const char* const X264_PRESETS[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",   "medium",
                                     "slow",      "slower",    "veryslow", "placebo", nullptr};

int videoStart(VideoPipe* video, const char* path, int width, int height, int fps, bool overwrite,
               const VideoEncoding& encoding, const volatile sig_atomic_t* signals, std::string* error)
{
    *video = VideoPipe{-1, nullptr, nullptr, signals, false};
    int frames[2];
    int sound[2];
    if (pipe2(frames, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe for ffmpeg: ") + strerror(errno);
        return 0;
    }
    if (pipe2(sound, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe for ffmpeg: ") + strerror(errno);
        close(frames[0]);
        close(frames[1]);
        return 0;
    }

    std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::string rate = std::to_string(fps);
    std::string crf = std::to_string(encoding.crf);
    const char* argv[] = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", overwrite ? "-y" : "-n",
        // Each input is read on its own thread with room to queue ahead, so
        // the pipe that is not being written never stalls the other one.
        "-thread_queue_size", "64", "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size.c_str(),
        "-framerate", rate.c_str(), "-i", "pipe:0",
        "-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0", "-f", "s16le", "-ar", "48000", "-ac", "2", "-i", "pipe:3",
        // OpenGL's rows run bottom first.
        "-vf", "vflip", "-c:v", "libx264", "-preset", encoding.preset.c_str(), "-crf", crf.c_str(), "-pix_fmt", "yuv420p",
        "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4", path, nullptr};

    pid_t pid = fork();
    if (pid < 0) {
        *error = std::string("cannot start ffmpeg: ") + strerror(errno);
        close(frames[0]);
        close(frames[1]);
        close(sound[0]);
        close(sound[1]);
        return 0;
    }
    if (pid == 0) {
        setpgid(0, 0);
        // dup2 clears close-on-exec on the copies, and only on them; a pipe
        // that already sits on descriptor 3 keeps it unless told.
        if (dup2(frames[0], 0) < 0)
            _exit(127);
        if (sound[0] == 3 ? fcntl(3, F_SETFD, 0) < 0 : dup2(sound[0], 3) < 0)
            _exit(127);
        execvp("ffmpeg", (char* const*)argv);
        _exit(127);
    }
    close(frames[0]);
    close(sound[0]);
    video->pid = pid;
    // Sound is never held back: ffmpeg may want seconds of it before it
    // reads the next picture.
    size_t queued = FRAMES_QUEUED + (SOUND_PACKET_SAMPLES * (size_t)fps + SAMPLERATE - 1) / SAMPLERATE;
    video->frames = pipeWriterStart(frames[1], queued * (size_t)width * height * 3, signals);
    video->sound = pipeWriterStart(sound[1], 0, signals);
    return 1;
}

PipePush videoFrame(VideoPipe* video, const uint8_t* rgb, size_t bytes)
{
    if (!video->frames)
        return PIPE_FAILED;
    PipePush pushed = pipeWriterPush(video->frames, rgb, bytes);
    if (pushed == PIPE_GAVE_UP)
        video->stuck = true;
    return pushed;
}

int videoSound(VideoPipe* video, const int16_t* interleaved, size_t frames)
{
    // s16le on the pipe, as on every host this builds for.
    return video->sound && pipeWriterPush(video->sound, interleaved, frames * 4) == PIPE_QUEUED;
}

static double secondsSince(const timespec& start)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) * 1e-9;
}

// Waits for ffmpeg to exit, telling it to stop (SIGTERM, then SIGKILL) when
// the wait has to give up. Returns its wait status.
static int waitForEncoder(VideoPipe* video)
{
    const sig_atomic_t heard = *video->signals;
    timespec began, told;
    clock_gettime(CLOCK_MONOTONIC, &began);
    bool stopping = false;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(video->pid, &status, WNOHANG);
        if (done == video->pid || (done < 0 && errno != EINTR))
            return done < 0 ? -1 : status;
        bool giveUp = video->stuck || *video->signals != heard ||
                      (heard && secondsSince(began) > FINISH_GRACE_SECONDS);
        if (giveUp && !stopping) {
            kill(-video->pid, SIGTERM);
            clock_gettime(CLOCK_MONOTONIC, &told);
            stopping = true;
        }
        if (stopping && secondsSince(told) > KILL_GRACE_SECONDS)
            kill(-video->pid, SIGKILL);
        usleep(20000);
    }
}

int videoFinish(VideoPipe* video, std::string* error)
{
    // Each input ends on its own once its queue is written, so ffmpeg never
    // waits on one while the other is held open.
    if (video->frames)
        pipeWriterEnd(video->frames);
    if (video->sound)
        pipeWriterEnd(video->sound);
    int status = video->pid > 0 ? waitForEncoder(video) : -1;
    // ffmpeg is gone: a write still in progress fails at once.
    if (video->frames)
        pipeWriterJoin(video->frames);
    if (video->sound)
        pipeWriterJoin(video->sound);
    video->frames = video->sound = nullptr;
    video->pid = -1;
    if (status < 0) {
        *error = std::string("cannot wait for ffmpeg: ") + strerror(errno);
        return 0;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return 1;
    if (WIFEXITED(status))
        *error = "ffmpeg failed with exit status " + std::to_string(WEXITSTATUS(status));
    else
        *error = "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status));
    return 0;
}
