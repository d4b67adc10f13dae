// The lit gambit frame's colours and light, shared by its plain shading and
// its vector kernels so that both give the same bytes.
#pragma once

#include "raytrace/geometry.h"

// Colours in linear light: the board's squares and its edge in two woods,
// the two sides' pieces, the sky from its horizon up and the ground below.
const vec3 LIGHT_SQUARE = {{0.80f, 0.72f, 0.58f, 0}};
const vec3 DARK_SQUARE = {{0.22f, 0.13f, 0.07f, 0}};
const vec3 BOARD_EDGE = {{0.30f, 0.18f, 0.10f, 0}};
const vec3 RED_PIECE = {{0.78f, 0.09f, 0.07f, 0}};
const vec3 BLUE_PIECE = {{0.09f, 0.24f, 0.82f, 0}};
const vec3 SKY_HORIZON = {{0.60f, 0.66f, 0.78f, 0}};
const vec3 SKY_ZENITH = {{0.10f, 0.17f, 0.40f, 0}};
const vec3 GROUND = {{0.05f, 0.05f, 0.07f, 0}};
// The sky below the horizon starts at this share of the horizon's colour
// and reaches the ground's at a quarter of the way down.
const float HORIZON_BELOW = 0.4f;
const float SKY_FALL = 4;
// Light that reaches every surface, shadowed or not; the pieces' highlight
// and its sharpness; the board's reflectance facing the eye and its rise
// towards grazing.
const float AMBIENT = 0.2f;
const float HIGHLIGHT = 0.5f;
const int HIGHLIGHT_SQUARINGS = 5; // the highlight is (n . h) to the 32nd
const float BOARD_MIRROR = 0.3f;
const float BOARD_GRAZING = 0.6f;

// The light: above the board and to one side, so that the pieces' shadows
// fall across the squares beside them.
const vec3 GAMBIT_LIGHT = {{-10.0f, 26.0f, -12.0f, 0.0f}};

// A point's or a direction's mirror image in the polished board, whose top
// is y = 0: the mirror rays start at the eye's and go along the eye's
// directions'.
inline vec3 mirrorImage(vec3 v)
{
    return vec_make(v.x, -v.y, v.z);
}

// Linear light goes to the display's gamma through a table of this many
// steps (and one more for 1).
const int GAMMA_STEPS = 4096;
