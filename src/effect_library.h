// The effect library: every effect's record under its command-line name, and
// the demo's default timeline. The demo, the live player, the capture tool
// and their usage texts all read it here.
#pragma once

#include <string>
#include <vector>

#include "effect.h"

// Looks an effect record up by its name ("starter", "greets", ...); null when
// there is none of that name.
Effect* findEffect(const char* name);

// Whether the record is one of ours that traces at the host's image size
// (EffectHost); false for the demo's effects, which draw for a 1920 x 1080
// window, and for records not in the library.
bool drawsAtAnySize(const Effect* effect);

// The name of the index-th record of the library, in library order; null
// past the end.
const char* effectName(int index);

// What a viewer sees of the index-th record, in a line; null past the end.
const char* effectAbout(int index);

// The demo's timeline, front first.
std::vector<Effect*> defaultTimeline(void);

// The default timeline's names as --effects takes them: "a,b,c".
std::string defaultTimelineText(void);

// Whether the effect's pictures depend on its own earlier calls in this
// process (a ball's motion, a frame counter, a steered camera), so that a
// frame of it can only be made after every frame before it.
bool effectKeepsState(const Effect* effect);

// The names of those effects: "a, b, c".
std::string statefulEffectNames(void);
