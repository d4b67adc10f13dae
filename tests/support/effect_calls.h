// Calling the library's effects from tests as the frame loop does.
#pragma once

// The gambit effect's length in the library: its scripted flight spans it.
float gambitLength(void);
