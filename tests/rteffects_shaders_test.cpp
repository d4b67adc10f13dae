/*
 * Calls the red, checker and blueish shaders directly with u, v and the distance t, with no
 * tracing or window involved. One test compares single colours from a table, the other walks the
 * checker pattern cell by cell over a triangle.
 */
#include <gtest/gtest.h>

#include "effects/shaders.h"

namespace {

struct ShaderCase {
    const char* what;
    vec3 (*shader)(float, float, float);
    float u, v, t;
    float r, g, b;
};

// Red and the lit checker cells fade as 1 / (1 + t), so distance 3 gives 0.25. A checker cell is
// 0.25 wide and lit when its two cell numbers add up to an odd one: (0.3, 0.1) lies in cell 1, 0.
const ShaderCase shaderCases[] = {
    {"red at the origin", red, 0, 0, 0, 1, 0, 0},
    {"red at distance 1", red, 0, 0, 1, 0.5f, 0, 0},
    {"red at distance 3", red, 0, 0, 3, 0.25f, 0, 0},
    {"red ignores u and v", red, 0.3f, 0.7f, 1, 0.5f, 0, 0},
    {"checker first cell", checker, 0.1f, 0.1f, 1, 0, 0, 0},
    {"checker second cell along u", checker, 0.3f, 0.1f, 1, 0.5f, 0.5f, 0.5f},
    {"checker second cell along v", checker, 0.1f, 0.3f, 3, 0.25f, 0.25f, 0.25f},
    {"checker diagonal cell", checker, 0.3f, 0.3f, 1, 0, 0, 0},
    {"checker cell edge belongs to the next cell", checker, 0.25f, 0, 0, 1, 1, 1},
    {"checker negative u floors down", checker, -0.1f, 0, 1, 0.5f, 0.5f, 0.5f},
    {"checker both negative", checker, -0.1f, -0.1f, 1, 0, 0, 0},
    {"checker far corner cell", checker, 0.99f, 0.01f, 0, 1, 1, 1},
    {"checker whole float beyond int range", checker, 1e30f, 0.3f, 1, 0.5f, 0.5f, 0.5f},
    {"blueish anywhere", blueish, 0.5f, 0.2f, 7, 0.01f, 0.08f, 0.433f},
    {"blueish at the origin", blueish, 0, 0, 0, 0.01f, 0.08f, 0.433f},
};

TEST(Shaders, GiveTheColourOfTheHit)
{
    for (const ShaderCase& c : shaderCases) {
        SCOPED_TRACE(c.what);
        vec3 colour = c.shader(c.u, c.v, c.t);
        EXPECT_FLOAT_EQ(colour.x, c.r);
        EXPECT_FLOAT_EQ(colour.y, c.g);
        EXPECT_FLOAT_EQ(colour.z, c.b);
        EXPECT_EQ(colour.w, 0.0f);
    }
}

// The board on a triangle: four cells along each edge, alternating, with
// the corner cell black, checked cell by cell from the cell centres.
TEST(Shaders, CheckerAlternatesOverTheTriangle)
{
    // The bound i + j < 4 keeps to the ten cells whose centres satisfy u + v <= 1.
    for (int i = 0; i < 4; i++)
        for (int j = 0; i + j < 4; j++) {
            // At distance 0 nothing fades, so a lit cell can be compared with exactly 1.
            vec3 c = checker((i + 0.5f) / 4, (j + 0.5f) / 4, 0);
            EXPECT_EQ(c.x, (i + j) % 2 ? 1.0f : 0.0f) << "cell " << i << ", " << j;
        }
}

} // namespace
