#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/pngfile.h"
#include "support/capture_support.h"
#include "support/music_support.h"

namespace {

// OpenGL hands rows over bottom first; the file must hold the top row first.
TEST(CapturePng, RowsAreWrittenTopFirst)
{
    const int width = 3;
    const int height = 2;
    const uint8_t bottomFirst[] = {
        1, 2, 3, 4, 5, 6, 7, 8, 9,             // bottom row
        10, 11, 12, 13, 14, 15, 250, 251, 252, // top row
    };
    std::string path = captureScratch("png") + "/small.png";
    std::string error;
    ASSERT_EQ(writeRgbPng(path.c_str(), bottomFirst, width, height, &error), 1) << error;
    Rgb back = readPng(path);
    ASSERT_EQ(back.width, width);
    ASSERT_EQ(back.height, height);
    const std::vector<uint8_t> topFirst = {10, 11, 12, 13, 14, 15, 250, 251, 252, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(back.pixels, topFirst);
}

// A file-size limit of 0 bytes for this process while in scope, SIGXFSZ
// ignored so that writes fail with EFBIG; both put back after.
struct NoRoomForFiles {
    struct rlimit before;
    void (*handler)(int);
    NoRoomForFiles()
    {
        getrlimit(RLIMIT_FSIZE, &before);
        handler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit none = {0, before.rlim_max};
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoRoomForFiles()
    {
        setrlimit(RLIMIT_FSIZE, &before);
        signal(SIGXFSZ, handler);
    }
};

TEST(CapturePng, FailureLeavesNoFileAndSaysWhy)
{
    const uint8_t pixel[3] = {1, 2, 3};
    std::string error;
    std::string missing = captureScratch("png-fail") + "/no/such/folder/frame.png";
    EXPECT_EQ(writeRgbPng(missing.c_str(), pixel, 1, 1, &error), 0);
    EXPECT_FALSE(error.empty());

    // No room: every write fails once the file is open (a file-size limit
    // of 0 bytes, which the capture meets as a full disk).
    std::string full = captureScratch("png-full") + "/frame.png";
    error.clear();
    {
        NoRoomForFiles guard;
        EXPECT_EQ(writeRgbPng(full.c_str(), pixel, 1, 1, &error), 0);
    }
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(full)));

    // A link is not written through: the file it names stays as it was.
    std::string elsewhere = captureScratch("png-link") + "/kept";
    writeFile(elsewhere, {'k'});
    std::string link = captureScratch("png-link-folder") + "/frame.png";
    std::filesystem::create_symlink(elsewhere, link);
    error.clear();
    EXPECT_EQ(writeRgbPng(link.c_str(), pixel, 1, 1, &error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readFile(elsewhere), std::vector<uint8_t>{'k'});

    // A FIFO nobody reads: refused at once, and left where it was.
    std::string fifo = captureScratch("png-fifo") + "/frame.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    error.clear();
    alarm(60); // a writer that waits for a reader ends the test process
    EXPECT_EQ(writeRgbPng(fifo.c_str(), pixel, 1, 1, &error), 0);
    alarm(0);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

} // namespace
