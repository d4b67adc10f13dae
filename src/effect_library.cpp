#include "effect_library.h"

#include <cstring>

#include "effects/chess.h"
#include "effects/gambit.h"
#include "effects/gambit_game.h"
#include "effects/greets.h"
#include "effects/intro.h"
#include "effects/spotlight.h"
#include "effects/starfield.h"

namespace {

struct LibraryEntry {
    const char* name;  // on the command line and in the player's title
    Effect effect;     // length in seconds, the drawing function
    const char* about; // what a viewer sees, for the player's list
    // Traces and shades at the host's image size; the demo's effects draw
    // for its 1920 x 1080 window alone.
    bool anySize;
};

// A new effect is one row here and its own file under effects/. The queue
// holds pointers to these records, so they outlive every frame loop.
LibraryEntry library[] = {
    {"starter", {25.4f, starterf}, "the intro: stars in perspective and four fading lines of text", false},
    {"greets", {10.0f, greetsf}, "seven greeting lines bobbing on a sine wave", false},
    {"credits", {6.5f, creditsf}, "the credits, and a farewell line in their last second", false},
    {"starfield3d", {5.0f, starfield3df}, "a regular grid of stars in perspective", false},
    {"inthespotlight", {20.0f, spotlightf}, "ray traced: a red ball bouncing on a checkered floor, under a swarm of words", false},
    {"chessgame", {1000.0f, chessf}, "ray traced, an empty scene: only its debug vectors (walk gambit instead)", false},
    {"plasma", {5.0f, plasmaf}, "draws nothing (a placeholder of the library)", false},
    {"gambit", {GAMBIT_LENGTH, gambitf}, "ray traced: a lit chess game in motion, to walk with the mouse and W, A, S, D", true},
};

// What the demo plays, front first; every name is one of the library's.
const char* const timeline[] = {"starter", "greets", "credits"};

} // namespace

Effect* findEffect(const char* name)
{
    for (LibraryEntry& entry : library)
        if (strcmp(entry.name, name) == 0)
            return &entry.effect;
    return nullptr;
}

bool drawsAtAnySize(const Effect* effect)
{
    for (const LibraryEntry& entry : library)
        if (&entry.effect == effect)
            return entry.anySize;
    return false;
}

const char* effectName(int index)
{
    if (index < 0 || index >= (int)(sizeof library / sizeof library[0]))
        return nullptr;
    return library[index].name;
}

const char* effectAbout(int index)
{
    if (index < 0 || index >= (int)(sizeof library / sizeof library[0]))
        return nullptr;
    return library[index].about;
}

std::vector<Effect*> defaultTimeline(void)
{
    std::vector<Effect*> effects;
    for (const char* name : timeline)
        effects.push_back(findEffect(name));
    return effects;
}

std::string defaultTimelineText(void)
{
    std::string text;
    for (const char* name : timeline)
        text += (text.empty() ? "" : ",") + std::string(name);
    return text;
}

namespace {

// The spotlight's ball moves by its velocity on every call; the chess view
// counts its frames for its frame-rate line, and so does gambit, whose
// steering also carries over from call to call.
const char* const statefulEffects[] = {"inthespotlight", "chessgame", "gambit"};

} // namespace

bool effectKeepsState(const Effect* effect)
{
    for (const char* name : statefulEffects)
        if (findEffect(name) == effect)
            return true;
    return false;
}

std::string statefulEffectNames(void)
{
    std::string text;
    for (const char* name : statefulEffects)
        text += std::string(text.empty() ? "" : ", ") + name;
    return text;
}
