// Model files the render command reads or refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "render/model.h"
#include "render/obj_text.h"

namespace {

const std::string TRIANGLE = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

struct Text {
    std::string text;
    const char* error; // null: accepted
};

TEST(RenderObjText, AcceptsModelsAndNamesTheLineAtFault)
{
    // Corners count from 1, or back from the newest vertex when negative: with four vertices -4 is
    // the first, with three it is refused. A face may name only vertices already read, so one
    // placed ahead of them finds 0 defined. 1e39 is refused because a float ends near 3.4e38. The
    // zero byte is added as a string of length one because a plain literal would be cut off there.
    // The overlong line is MAX_OBJ_LINE + 2 bytes, and being a comment does not exempt it.
    const Text cases[] = {
        {TRIANGLE + "f 1 2 3\n", nullptr},
        {"# a comment\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0 1\r\nvt 0 0\r\nf 1/1 2/1 3/1\r\n", nullptr},
        {TRIANGLE + "v 1 1 0\nf -4//1 -3//1 -2//1 -1//1\n", nullptr},
        {TRIANGLE + "f 1 2 3", nullptr}, // no line feed at the end
        {"v 1e-3 -2.5E+2 +.5\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", nullptr},
        {"", "is empty"},
        {"\x89PNG\r\n\x1a\n" + std::string(1, '\0') + "IHDR", "is not an OBJ model (it holds binary data)"},
        {"hello\nworld\n", "holds no faces (not an OBJ model?)"},
        {TRIANGLE, "holds no faces (not an OBJ model?)"},
        {TRIANGLE + "f 1 2 9\n", "line 4: face corner '9' names no vertex of the 3 defined before it"},
        {TRIANGLE + "f -4 1 2\n", "line 4: face corner '-4' names no vertex of the 3 defined before it"},
        {TRIANGLE + "f 0 1 2\n", "line 4: face corner '0' names no vertex of the 3 defined before it"},
        {TRIANGLE + "f 1 2 x\n", "line 4: face corner 'x' names no vertex of the 3 defined before it"},
        {TRIANGLE + "f 1 2 /3\n", "line 4: face corner '/3' names no vertex of the 3 defined before it"},
        {TRIANGLE + "f 1 2 99999999999999999999999\n",
         "line 4: face corner '99999999999999999999999' names no vertex of the 3 defined before it"},
        {"f 1 2 3\n" + TRIANGLE, "line 1: face corner '1' names no vertex of the 0 defined before it"},
        {TRIANGLE + "f 1 2\n", "line 4: a face needs three corners"},
        {TRIANGLE + "f\n", "line 4: a face needs three corners"},
        {"v 0 0\n", "line 1: a vertex needs three coordinates"},
        {"v 0 nan 0\n", "line 1: vertex coordinate 'nan' is not a finite number"},
        {"v 0 0 inf\n", "line 1: vertex coordinate 'inf' is not a finite number"},
        {"v 0 1e39 0\n", "line 1: vertex coordinate '1e39' is not a finite number"},
        {"v 0x10 0 0\n", "line 1: vertex coordinate '0x10' is not a finite number"},
        {"v 1.2.3 0 0\n", "line 1: vertex coordinate '1.2.3' is not a finite number"},
        {"# long\n# " + std::string(MAX_OBJ_LINE, 'x') + "\n" + TRIANGLE + "f 1 2 3\n",
         "line 2: longer than 65536 bytes"},
    };
    for (const Text& c : cases) {
        // Cut short because one case holds a line of more than 65536 bytes.
        SCOPED_TRACE(c.text.substr(0, 60));
        ObjCounts counts;
        std::string error;
        EXPECT_EQ(checkObjText(c.text, &counts, &error), c.error == nullptr);
        if (c.error) {
            EXPECT_EQ(error, c.error);
        }
    }
}

// A folder of its own for the files a test writes.
struct TempFolder {
    std::string path;
    TempFolder()
    {
        char name[] = "/tmp/render-model-test-XXXXXX";
        // mkdtemp fills in the X's in place, so name must be a writable array; path keeps a copy
        // after name is gone.
        path = mkdtemp(name);
    }
    ~TempFolder() { EXPECT_EQ(system(("rm -rf '" + path + "'").c_str()), 0); }
    std::string write(const std::string& name, const std::string& text) const
    {
        // The stream is a temporary, closed and flushed at the end of this statement, so the file
        // is complete before its path is returned.
        std::ofstream(path + "/" + name, std::ios::binary) << text;
        return path + "/" + name;
    }
};

TEST(RenderModel, ReadsAQuadAsTwoTrianglesScaledByAPowerOfTwo)
{
    TempFolder folder;
    const std::string path = folder.write("quad.obj", "mtllib missing.mtl\nv 0 0 0\nv 1 0 0\nv 1 0 0.5\nv 0 0 0.5\n"
                                                      "usemtl none\nf 1 2 3 4\n");
    RenderModel m;
    std::string error;
    ASSERT_TRUE(readObjModel(path, &m, &error)) << error;
    // Two triangles of three corners with three coordinates each: 2 * 3 * 3 = 18 floats.
    ASSERT_EQ(m.triangles.size(), 18u);
    EXPECT_EQ(m.scale, 64); // an extent of 1 becomes 64
    EXPECT_EQ(m.hi.x, 64);
    EXPECT_EQ(m.hi.z, 32);
    // The quad lies in the plane y = 0: one side may be zero as long as another has length.
    EXPECT_EQ(m.lo.y, 0);
    EXPECT_EQ(m.hi.y, 0);
}

TEST(RenderModel, ScalingKeepsTheShapeBitForBit)
{
    // Sides of extent, extent / 2 and extent / 4 away from the origin.
    const struct {
        float extent;
        // The power of two that brings the longest side into [64, 128): 100 is there already, 128
        // halves to 64, 0.0029296875 * 32768 = 96, and 1e30, about 1.58 * 2^99, becomes about 101.
        double scale;
    } cases[] = {{1, 64}, {100, 1}, {128, 0.5}, {0.0029296875f, 32768}, {1e30f, std::ldexp(1.0, 6 - 99)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extent);
        const float e = c.extent;
        const std::vector<float> original = {0.25f * e, -0.5f * e,  0.75f * e,  1.25f * e, 0.25f * e,
                                             0.75f * e, 0.5f * e,   0.125f * e, 0.5f * e};
        RenderModel m;
        m.triangles = original;
        std::string error;
        ASSERT_TRUE(scaleModel(&m, &error)) << error;
        EXPECT_EQ(m.scale, c.scale);
        // Scaling by a power of two changes only a float's exponent, so the results must be equal,
        // not just near. The product is formed in double, which holds it exactly.
        for (size_t i = 0; i < original.size(); i++)
            EXPECT_EQ((double)m.triangles[i], original[i] * c.scale) << i;
        // x is the longest side: 1.25e - 0.25e = e.
        const float side = m.hi.x - m.lo.x;
        EXPECT_TRUE(side >= 64 && side < 128) << side;
    }
}

TEST(RenderModel, RefusesModelsThatCannotBeScaled)
{
    // In the second case the longest side is 1e-3, which needs a scale of 65536 to reach 65.5, but
    // 3e38 times that is beyond the range of a float.
    const struct {
        std::vector<float> triangles;
        const char* error;
    } cases[] = {
        {{1, 2, 3, 1, 2, 3, 1, 2, 3}, "the model has no size: every corner lies on one point"},
        {{3e38f, 0, 0, 3e38f, 1e-3f, 0, 3e38f, 0, 1e-3f},
         "the model lies too far from the origin for its size to be traced"},
    };
    for (const auto& c : cases) {
        RenderModel m;
        m.triangles = c.triangles;
        std::string error;
        EXPECT_FALSE(scaleModel(&m, &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(RenderModel, RefusesWhatIsNotARegularFileWithoutWaiting)
{
    TempFolder folder;
    const std::string fifo = folder.path + "/fifo.obj";
    // Opening a pipe for reading normally blocks until a writer comes, and none does here, so a
    // reader that simply opened it would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The first four are refused for what the path is; /dev/zero would never come to an end if
    // read. The last two are regular files refused for their content, one by the text check and
    // one by the scaling.
    const struct {
        std::string path;
        const char* error;
    } cases[] = {
        {folder.path + "/missing.obj", "No such file or directory"},
        {folder.path, "is a folder, not a model file"},
        {fifo, "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
        {folder.write("empty.obj", ""), "is empty"},
        {folder.write("dot.obj", "v 1 1 1\nf 1 1 1\n"), "the model has no size: every corner lies on one point"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RenderModel m;
        std::string error;
        EXPECT_FALSE(readObjModel(c.path, &m, &error));
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
