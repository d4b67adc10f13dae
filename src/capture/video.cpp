#include "capture/video.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/pipewriter.h"

// Enough pictures in flight for ffmpeg to probe and start its input threads
// while the capture goes on producing sound.
static const size_t FRAMES_QUEUED = 8;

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

int videoStart(VideoPipe* video, const char* path, int width, int height, int fps, std::string* error)
{
    *video = VideoPipe{-1, nullptr, nullptr};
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
    const char* argv[] = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
        // Each input is read on its own thread with room to queue ahead, so
        // the pipe that is not being written never stalls the other one.
        "-thread_queue_size", "64", "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size.c_str(),
        "-framerate", rate.c_str(), "-i", "pipe:0",
        "-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0", "-f", "s16le", "-ar", "48000", "-ac", "2", "-i", "pipe:3",
        // OpenGL's rows run bottom first.
        "-vf", "vflip", "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p",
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
    video->frames = pipeWriterStart(frames[1], FRAMES_QUEUED * (size_t)width * height * 3);
    video->sound = pipeWriterStart(sound[1], 0);
    return 1;
}

int videoFrame(VideoPipe* video, const uint8_t* rgb, size_t bytes)
{
    return video->frames && pipeWriterPush(video->frames, rgb, bytes);
}

int videoSound(VideoPipe* video, const int16_t* interleaved, size_t frames)
{
    // s16le on the pipe, as on every host this builds for.
    return video->sound && pipeWriterPush(video->sound, interleaved, frames * 4);
}

int videoFinish(VideoPipe* video, std::string* error)
{
    // Closing ends ffmpeg's inputs; its verdict comes from its exit status.
    if (video->frames)
        pipeWriterClose(video->frames);
    if (video->sound)
        pipeWriterClose(video->sound);
    video->frames = video->sound = nullptr;
    if (video->pid <= 0)
        return 0;
    int status = 0;
    while (waitpid(video->pid, &status, 0) < 0) {
        if (errno != EINTR) {
            *error = std::string("cannot wait for ffmpeg: ") + strerror(errno);
            return 0;
        }
    }
    video->pid = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return 1;
    if (WIFEXITED(status))
        *error = "ffmpeg failed with exit status " + std::to_string(WEXITSTATUS(status));
    else
        *error = "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status));
    return 0;
}
