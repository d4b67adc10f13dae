#include "capture/pngfile.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int writeRgbPng(const char* path, const uint8_t* rowsBottomFirst, int width, int height, std::string* error)
{
    // Opened without waiting: a FIFO of that name without a reader fails at
    // once instead of holding the capture. A link is never followed, so no
    // file elsewhere is overwritten.
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 || fcntl(fd, F_SETFL, 0) != 0) {
        *error = strerror(errno);
        if (fd >= 0)
            close(fd);
        return 0;
    }
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        *error = strerror(errno);
        close(fd);
        unlink(path);
        return 0;
    }

    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)width;
    image.height = (png_uint_32)height;
    image.format = PNG_FORMAT_RGB;
    image.flags = PNG_IMAGE_FLAG_FAST;
    // A negative stride hands libpng the last row in memory, the top one,
    // first.
    png_int_32 stride = -(png_int_32)(width * 3);
    errno = 0;
    int ok = png_image_write_to_stdio(&image, file, 0, rowsBottomFirst, stride, nullptr);
    // The last bytes reach the file only when it is flushed and closed.
    if (ok && (fflush(file) != 0 || ferror(file)))
        ok = 0;
    int failure = errno;
    if (fclose(file) != 0 && ok) {
        ok = 0;
        failure = errno;
    }
    if (ok)
        return 1;
    *error = failure ? strerror(failure) : image.message;
    png_image_free(&image);
    unlink(path);
    return 0;
}
