// The demo's soundtrack: instruments, patterns and order list.
#pragma once

#include "xm.h"

// Six patterns of 64 rows played once in order, 137 BPM at 6 ticks a row
// (about 42 s). Patterns 1 and 5 put a crash and a chord stab on rows 0, 12,
// 20, 32 and 44, where the demo's default cues sit.
XmModule composeSong(void);
