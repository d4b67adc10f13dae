/*
 * Judges whether an MP4 was written to its end by walking its top-level boxes, without decoding
 * any media. The file must open and be a regular one; then each box header gives the step to the
 * next box until the steps land exactly on the file size. The box types met on the way decide the
 * result.
 */
#include "capture/mp4check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

// Reads a big-endian number: the bytes 0, 0, 1, 0 give 256.
static uint64_t be(const uint8_t* p, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; i++)
        value = value << 8 | p[i];
    return value;
}

static int readAt(int fd, uint8_t* to, size_t bytes, uint64_t offset)
{
    while (bytes > 0) {
        ssize_t n = pread(fd, to, bytes, (off_t)offset);
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 bytes is the end of the file; failing on it keeps the loop from spinning if
        // the file shrinks meanwhile.
        if (n <= 0)
            return 0;
        to += n;
        bytes -= (size_t)n;
        offset += (uint64_t)n;
    }
    return 1;
}

static int walkBoxes(int fd, uint64_t fileSize, std::string* why)
{
    bool ftyp = false, moov = false, mdat = false;
    uint64_t at = 0;
    while (at < fileSize) {
        uint8_t head[16];
        if (fileSize - at < 8 || !readAt(fd, head, 8, at)) {
            *why = "it ends inside a box header";
            return 0;
        }
        uint64_t size = be(head, 4);
        uint64_t headBytes = 8;
        // Size 1 means that the real size follows the type as 64 bits, which makes the header 16
        // bytes long.
        if (size == 1) {
            if (fileSize - at < 16 || !readAt(fd, head + 8, 8, at + 8)) {
                *why = "it ends inside a box header";
                return 0;
            }
            size = be(head + 8, 8);
            headBytes = 16;
        }
        // Size 0 ("to the end of the file") is what a writer leaves until its
        // trailer fills in the real size, so it counts as cut short too.
        if (size < headBytes || size > fileSize - at) {
            *why = "a box runs past its end (the file was cut short)";
            return 0;
        }
        // The file type box counts only at offset 0, while the index and the media data may come
        // in either order.
        if (at == 0 && memcmp(head + 4, "ftyp", 4) == 0)
            ftyp = true;
        moov = moov || memcmp(head + 4, "moov", 4) == 0;
        mdat = mdat || memcmp(head + 4, "mdat", 4) == 0;
        // The size is at least 8 and at most what is left, so this moves forward each time and
        // cannot pass fileSize.
        at += size;
    }
    if (!ftyp)
        *why = "it does not start with a file type box";
    else if (!mdat)
        *why = "it holds no media data";
    else if (!moov)
        *why = "it has no index (moov)";
    return ftyp && mdat && moov;
}

int mp4IsWhole(const char* path, std::string* why)
{
    // O_NONBLOCK lets the open return on a FIFO that has no writer; the fstat below then rejects
    // it.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = strerror(errno);
        return 0;
    }
    struct stat info;
    int ok = 0;
    if (fstat(fd, &info) != 0)
        *why = strerror(errno);
    else if (!S_ISREG(info.st_mode))
        *why = "not a regular file";
    else
        ok = walkBoxes(fd, (uint64_t)info.st_size, why);
    close(fd);
    return ok;
}
