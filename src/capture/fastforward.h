// A capture that starts later than the timeline does: the frames before its
// first are stepped (the clock, the music's cues and the stars move on as
// they would) but only the effects that keep state across their calls draw
// them; the others stand in as effects of the same length that draw nothing.
#pragma once

#include <vector>

#include "effect.h"
#include "vector.h"

struct FastForward {
    const std::vector<Effect*>* list; // the effects asked for
    std::vector<Effect> standIns;     // one per entry of the list
    std::vector<Effect*> queued;      // what start-up queues
    bool active;                      // stand-ins may still be queued
};

// The effects to queue for list: when skipping, a stand-in for every entry
// that keeps no state; otherwise list itself. ff must stay where it is while
// anything queued is in use.
void fastForwardStart(FastForward* ff, const std::vector<Effect*>& list, bool skipping);

// Whether the front of queue stands in for an effect (so nothing is drawn).
bool frontStandsIn(const FastForward* ff, vector* queue);

// Puts the effects asked for back in place of the stand-ins still queued.
void fastForwardEnd(FastForward* ff, vector* queue);
