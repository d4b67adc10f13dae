// Effects that carry state for the life of the process, put back as
// start-up leaves it, so that the player can run them again afresh (a
// looped list, or one effect twice) while the demo, which runs each at most
// once, keeps their own rules.
#pragma once

// The spotlight scene built again from the authored floor and ball, the
// ball at rest and no earlier call counted.
void restartSpotlight(void);
