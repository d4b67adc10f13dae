// The gambit effect: a chess set of 116 240 triangles (at its own level of
// detail, gambit_pieces.h) playing a short game, every piece moving, traced
// whole every frame with nothing kept between frames: lit by a point light
// whose shadows and a mirror board are ray traced (gambit_light.h), or by
// the chess view's flat head-light.
// The eye flies a scripted path around the board; in a window that takes
// input (the host's input set), the chess view's controls take over once the
// pointer moves or a movement key is held. An overlay in the demo's bitmap
// font gives the lighting, the triangle count and the frame rate (unless the
// host's hud is off), at the font's own pixel size in the window's corner.
// The image is the host's imageWidth x imageHeight, shown scaled to the
// window; its buffers are made again when that size changes.
#pragma once

#include <cstdint>

#include "effect.h"
#include "effects/chess.h"
#include "effects/gambit_steering.h"
#include "raytrace/fast/dacrt_camera.h"

void gambitf(EffectFrame f);

// The set's level of detail from the next call on (GAMBIT_SEGMENTS until
// then): for measuring the effect at other triangle counts.
void setGambitDetail(int segments);

// The steering of gambitf's calls so far.
GambitSteering gambitSteeringNow(void);

// The overlay's lines, as drawn: the triangle count, the frame rate, and
// above them which lighting is on.
void gambitOverlayLines(size_t triangles, int rate, char* first, char* second, size_t size);
const char* gambitLightingLine(bool lighting);

// Shadows and the mirror board (on, as the effect starts) or the flat
// head-light of the plain chess view; in a window that takes input (the
// host's input set), each press of L switches them.
void setGambitLighting(bool on);
bool gambitLighting(void);

// A switch that flips on each press of a key: `down` is the key now,
// *held what it was at the last call (updated here).
bool toggledByPress(bool down, bool* held, bool value);
