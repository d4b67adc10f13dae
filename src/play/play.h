// The live player: any effects of the library, in a list of the user's
// choosing and as often as wanted, in a fullscreen or sized window, with the
// demo's music, start-up, frame loop and effects.
#pragma once

struct GLFWwindow;

// The command line, start-up and the frame loop. Returns 0 when the list has
// run out or the window was closed, -1 on Escape, 1 when no window can be
// made and 2 for bad arguments.
int playMain(int argc, char** argv);

// Makes the chess view steerable in `window`: the cursor is captured and
// hidden, and movement arrives as relative motion, so the view's re-centring
// of the cursor needs no pointer warp to land (none does without a window
// manager or focus) and the view stays still while nothing moves. The view
// counts movement from wherever the cursor is now. *focusChanges counts the
// window's changes of focus from here on (the window's user pointer points
// at it).
void steerWithPointer(GLFWwindow* window, int* focusChanges);

// Once a frame, before the effect runs. When the window gains or loses the
// focus GLFW releases or captures the cursor and moves it itself; the view
// counts none of that as movement.
void steadyAfterFocusChange(GLFWwindow* window, int* focusChanges);
