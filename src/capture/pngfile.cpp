#include "capture/pngfile.h"

#include <png.h>

#include <cerrno>
#include <cstring>

int writeRgbPng(const char* path, const uint8_t* rowsBottomFirst, int width, int height, std::string* error)
{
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
    // On failure libpng removes what it had written of the file.
    if (png_image_write_to_file(&image, path, 0, rowsBottomFirst, stride, nullptr))
        return 1;
    *error = errno ? strerror(errno) : image.message;
    png_image_free(&image);
    return 0;
}
