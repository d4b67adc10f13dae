#include "capture/wav.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

static void put32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        at[i] = (uint8_t)(value >> (8 * i));
}

static void put16(uint8_t* at, uint16_t value)
{
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
}

static void header(uint8_t* h, uint32_t rate, uint32_t frames)
{
    const uint32_t dataBytes = frames * 4;
    put32(h, 0x46464952); // "RIFF"
    put32(h + 4, 36 + dataBytes);
    put32(h + 8, 0x45564157);  // "WAVE"
    put32(h + 12, 0x20746d66); // "fmt "
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, 2); // channels
    put32(h + 24, rate);
    put32(h + 28, rate * 4); // bytes per second
    put16(h + 32, 4);        // bytes per frame
    put16(h + 34, 16);       // bits per sample
    put32(h + 36, 0x61746164); // "data"
    put32(h + 40, dataBytes);
}

// Appends what the file system takes; *taken counts it even when the write
// fails part way. Returns 1 when all of it went in.
static int appendAll(int fd, const uint8_t* at, size_t bytes, uint64_t* taken)
{
    while (bytes > 0) {
        ssize_t n = write(fd, at, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return 0;
        }
        at += n;
        bytes -= (size_t)n;
        *taken += (uint64_t)n;
    }
    return 1;
}

static int putHeader(WavFile* wav)
{
    uint8_t h[WAV_HEADER_BYTES];
    header(h, wav->rate, wav->frames);
    ssize_t n;
    do
        n = pwrite(wav->fd, h, sizeof h, 0);
    while (n < 0 && errno == EINTR);
    if (n >= 0 && n != (ssize_t)sizeof h)
        errno = ENOSPC;
    return n == (ssize_t)sizeof h;
}

int wavOpen(WavFile* wav, const char* path, uint32_t rate)
{
    *wav = WavFile{-1, path, rate, 0, 0, 0, 0};
    // O_NONBLOCK only for the open itself: a FIFO without a reader then
    // fails at once instead of waiting for one. A link is never followed.
    wav->fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (wav->fd < 0)
        return 0;
    struct stat info;
    int error = 0;
    if (fstat(wav->fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = ESPIPE;
    else if (fcntl(wav->fd, F_SETFL, 0) != 0)
        error = errno;
    if (error) {
        close(wav->fd);
        wav->fd = -1;
        errno = error;
        return 0;
    }
    uint8_t h[WAV_HEADER_BYTES];
    header(h, rate, 0);
    if (!appendAll(wav->fd, h, sizeof h, &wav->bytes)) {
        error = errno;
        close(wav->fd);
        unlink(path);
        wav->fd = -1;
        errno = error;
        return 0;
    }
    return 1;
}

int wavWrite(WavFile* wav, const int16_t* interleaved, size_t frames)
{
    if (wav->failed || wav->fd < 0)
        return 0;
    // The RIFF sizes are 32-bit: past 4 GiB (six hours) a WAV cannot say
    // how long it is.
    if ((uint64_t)wav->frames + frames > (UINT32_MAX - 36) / 4) {
        wav->failed = 1;
        wav->error = EFBIG;
        return 0;
    }
    // Little-endian on disk whatever the host.
    uint8_t bytes[4096];
    size_t done = 0;
    while (done < frames) {
        size_t n = frames - done;
        if (n > sizeof bytes / 4)
            n = sizeof bytes / 4;
        for (size_t i = 0; i < n * 2; i++)
            put16(bytes + i * 2, (uint16_t)interleaved[done * 2 + i]);
        int ok = appendAll(wav->fd, bytes, n * 4, &wav->bytes);
        wav->frames = (uint32_t)((wav->bytes - WAV_HEADER_BYTES) / 4);
        if (!ok) {
            wav->failed = 1;
            wav->error = errno;
            return 0;
        }
        done += n;
    }
    return 1;
}

// Whether the path still names the file being written: it may have been
// removed, or the folder with it, while the capture ran.
static bool stillAtPath(const WavFile* wav)
{
    struct stat open, named;
    return fstat(wav->fd, &open) == 0 && lstat(wav->path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

WavEnd wavClose(WavFile* wav)
{
    if (wav->fd < 0)
        return WAV_REMOVED;
    if (!stillAtPath(wav)) {
        close(wav->fd);
        wav->fd = -1;
        wav->frames = 0;
        return WAV_GONE;
    }
    if (!wav->failed && !putHeader(wav)) {
        wav->failed = 1;
        wav->error = errno;
    }
    // A write that failed part way may have left half a frame: cut back to
    // the whole frames, which the header then describes. The header's bytes
    // already exist, so rewriting them needs no room.
    if (wav->failed && (ftruncate(wav->fd, (off_t)(WAV_HEADER_BYTES + (uint64_t)wav->frames * 4)) != 0 ||
                        !putHeader(wav))) {
        close(wav->fd);
        wav->fd = -1;
        unlink(wav->path.c_str());
        wav->frames = 0;
        return WAV_REMOVED;
    }
    // Where the disk only finds out at write-back, the samples' state is
    // unknown after a failed flush: nothing about the file can be promised.
    int synced = fsync(wav->fd) == 0 || errno == EINVAL || errno == EROFS;
    int error = errno;
    int closed = close(wav->fd) == 0;
    if (!closed)
        error = errno;
    wav->fd = -1;
    if (!synced || !closed) {
        if (!wav->failed)
            wav->error = error;
        wav->failed = 1;
        unlink(wav->path.c_str());
        wav->frames = 0;
        return WAV_REMOVED;
    }
    return wav->failed ? WAV_SHORT : WAV_WHOLE;
}
