// The check that a finished MP4 is whole, on crafted box layouts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "capture/mp4check.h"
#include "support/capture_support.h"
#include "support/music_support.h"

namespace {

// The size written in the header and the bytes really present are separate, so that a box can
// claim more or less than it holds. The size is stored with its highest byte first. actualBytes
// must be at least 8, or the resize would cut into the header.
std::vector<uint8_t> box(const char* type, uint32_t size, size_t actualBytes)
{
    std::vector<uint8_t> b = {(uint8_t)(size >> 24), (uint8_t)(size >> 16), (uint8_t)(size >> 8), (uint8_t)size};
    b.insert(b.end(), type, type + 4);
    b.resize(actualBytes, 0);
    return b;
}

std::vector<uint8_t> join(const std::vector<std::vector<uint8_t>>& parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A box in the 64-bit size form: size 1, then the size in 8 bytes.
std::vector<uint8_t> largeBox(const char* type, uint64_t size)
{
    std::vector<uint8_t> b = {0, 0, 0, 1};
    b.insert(b.end(), type, type + 4);
    for (int i = 7; i >= 0; i--)
        b.push_back((uint8_t)(size >> (8 * i)));
    // size counts the 16 header bytes too, so it must not be below 16.
    b.resize(size, 0);
    return b;
}

// why is a part of the expected message. An empty one matches any text, so for whole files the
// message goes unchecked.
struct Mp4Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int whole;
    const char* why;
};

TEST(CaptureMp4Check, BoxesMustTileTheFileAndHoldTheIndex)
{
    const auto ftyp = box("ftyp", 16, 16);
    const auto mdat = box("mdat", 40, 40);
    const auto moov = box("moov", 24, 24);
    std::vector<uint8_t> cut = join({ftyp, mdat, moov});
    // Takes 3 bytes off the last box: it still claims 24 bytes but 21 remain, so it runs past the
    // end of the file.
    cut.resize(cut.size() - 3);
    // The index is the moov box, accepted before or after the media data. The five stray bytes of
    // the cut header are fewer than the 8 that the smallest box header needs.
    const Mp4Case cases[] = {
        {"index last", join({ftyp, mdat, moov}), 1, ""},
        {"index first (faststart)", join({ftyp, moov, mdat}), 1, ""},
        {"64-bit media data size", join({ftyp, largeBox("mdat", 40), moov}), 1, ""},
        {"no index: the trailer did not fit", join({ftyp, mdat}), 0, "no index"},
        {"media data size still 0", join({ftyp, box("mdat", 0, 40)}), 0, "runs past"},
        {"index cut short", cut, 0, "runs past"},
        {"media data claims more than is there", join({ftyp, box("mdat", 4000, 40), moov}), 0, "runs past"},
        {"a header cut short", join({ftyp, mdat, moov, std::vector<uint8_t>(5, 0)}), 0, "box header"},
        {"no file type box", join({mdat, moov}), 0, "file type"},
        {"no media data", join({ftyp, moov}), 0, "no media data"},
        {"empty", {}, 0, "file type"},
    };
    std::string folder = captureScratch("mp4check");
    for (const Mp4Case& c : cases) {
        std::string path = folder + "/v.mp4";
        writeFile(path, c.bytes);
        std::string why;
        EXPECT_EQ(mp4IsWhole(path.c_str(), &why), c.whole) << c.name;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    }
}

TEST(CaptureMp4Check, AFifoOrAMissingFileIsNotWholeAndDoesNotBlock)
{
    std::string folder = captureScratch("mp4check-odd");
    std::string fifo = folder + "/fifo.mp4";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string why;
    EXPECT_EQ(mp4IsWhole(fifo.c_str(), &why), 0);
    EXPECT_EQ(why, "not a regular file");
    // The same string is passed again, so the exact comparison below also shows that the reason is
    // replaced and not appended to.
    EXPECT_EQ(mp4IsWhole((folder + "/missing.mp4").c_str(), &why), 0);
    EXPECT_EQ(why, "No such file or directory");
}

} // namespace
