// Effects named on a command line. Every tool that takes --effects parses the
// list here, so the names, their order and the error messages are the same
// everywhere.
#pragma once

#include <string>
#include <vector>

#include "effect.h"

// Parses a comma-separated list of the library's effect names into queue
// order, front first; a name may come more than once. Returns 1, or 0 with
// the reason in *error for an unknown or empty name (the reason lists the
// valid names).
int parseEffectList(const char* text, std::vector<Effect*>* effects, std::string* error);

// The library's effect names in library order, separated by ", ".
std::string effectNames(void);

// The library's name for one of its records; null for any other record.
const char* nameOfEffect(const Effect* effect);
