#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "capture/pngfile.h"
#include "support/capture_support.h"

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

TEST(CapturePng, FailureLeavesNoFileAndSaysWhy)
{
    const uint8_t pixel[3] = {1, 2, 3};
    std::string error;
    std::string missing = captureScratch("png-fail") + "/no/such/folder/frame.png";
    EXPECT_EQ(writeRgbPng(missing.c_str(), pixel, 1, 1, &error), 0);
    EXPECT_FALSE(error.empty());

    // A full disk: every write fails once the file is open.
    std::string full = captureScratch("png-full") + "/frame.png";
    std::filesystem::create_symlink("/dev/full", full);
    error.clear();
    EXPECT_EQ(writeRgbPng(full.c_str(), pixel, 1, 1, &error), 0);
    EXPECT_NE(error.find("space"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(full)));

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
