/*
 * Checks the mesh code's vector helpers against values worked out by hand, then that the global
 * loader starts out empty. Angles are compared with a tolerance because they come from rounded
 * arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "obj.h"

namespace {

using objl::Vector3;

TEST(MeshVectors, CrossDotMagnitudeAngle)
{
    Vector3 x = {1, 0, 0}, y = {0, 1, 0};
    Vector3 z = objl::CrossV3(x, y);
    EXPECT_EQ(z.X, 0);
    EXPECT_EQ(z.Y, 0);
    EXPECT_EQ(z.Z, 1);
    EXPECT_EQ(objl::DotV3({1, 2, 3}, {4, 5, 6}), 32);
    EXPECT_EQ(objl::MagnitudeV3({3, 4, 0}), 5);
    EXPECT_NEAR(objl::AngleBetweenV3(x, y), M_PI / 2, 1e-6);
    EXPECT_NEAR(objl::AngleBetweenV3(x, {1, 1, 0}), M_PI / 4, 1e-6);
}

TEST(MeshVectors, InTriangleBordersCountAsInside)
{
    const Vector3 a = {0, 0, 0}, b = {1, 0, 0}, c = {0, 1, 0};
    // The slanted edge is x + y = 1: (0.5, 0.5) lies on it and counts as inside, while (0.6, 0.6)
    // adds up to 1.2 and is outside.
    const struct {
        Vector3 p;
        bool inside;
    } cases[] = {
        {{0.25f, 0.25f, 0}, true}, {{0, 0, 0}, true},     {{0.5f, 0.5f, 0}, true},
        {{0.6f, 0.6f, 0}, false},  {{-0.1f, 0.2f, 0}, false}, {{0.5f, -0.01f, 0}, false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(objl::inTriangle(k.p, a, b, c), k.inside) << k.p.X << "," << k.p.Y;
}

TEST(MeshVectors, TheGlobalLoaderHoldsNothing)
{
    EXPECT_TRUE(loader.LoadedMeshes.empty());
    EXPECT_TRUE(loader.LoadedVertices.empty());
}

} // namespace
