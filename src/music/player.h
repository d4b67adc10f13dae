// The module player thread and the cue table that turns module positions into
// brightness impulses.
#pragma once

#include <map>

// pattern -> row -> flag. Only with cuelock held. Heap-allocated and never
// destroyed, so the detached player can use it until the process is gone.
extern std::map<int, std::map<int, int>>& effectsforpattern;

// The player thread body: plays "song.mptm" from the working directory once.
void thread(void);

// Marks the default cue positions. The caller holds cuelock.
void fillDefaultCues(void);
