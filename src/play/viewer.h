// The live player's viewer keys: Space pauses and resumes the pictures and
// the music, M mutes and unmutes, F12 writes what the window shows to a PNG
// in the current folder; N and P (the list), H (the help) and F (fullscreen)
// are counted here and acted on in the player. Main thread, with the
// window's context current.
#pragma once

#include <string>

struct GLFWwindow;

// The keys, counted press by press as the window's events arrive: two taps
// between two frames are two presses.
enum ViewerKey { VIEW_PAUSE, VIEW_MUTE, VIEW_SHOT, VIEW_NEXT, VIEW_PREVIOUS, VIEW_HELP, VIEW_FULLSCREEN, VIEWER_KEYS };

struct ViewerKeys {
    int pending[VIEWER_KEYS] = {};
    double pausedFor = 0; // seconds the player's clock has stood still in all
};

// Counts the viewer keys' presses in window into *keys from now on.
void listenForViewerKeys(GLFWwindow* window, ViewerKeys* keys);

// Whether a press of key is pending; takes it.
bool takePress(ViewerKeys* keys, ViewerKey key);

// A file name in the current folder that does not exist yet, for a
// screenshot of `effect` at `seconds` into it: glimmerfall-play-EFFECT-S.SS.png,
// then -2, -3, ... before .png.
std::string screenshotName(const char* effect, double seconds);

// Writes what the window's buffer `buffer` (GL_FRONT or GL_BACK) holds to
// path; prints one line saying so, or why not.
void writeScreenshot(GLFWwindow* window, unsigned buffer, const std::string& path);

// Toggles the music's muting on a press of M.
void muteOnM(ViewerKeys* keys);

// A screenshot of the back buffer, before the swap, on a press of F12.
void shootOnF12(GLFWwindow* window, ViewerKeys* keys, const char* effect, double seconds);

// How a pause ended.
enum PauseEnd { PAUSE_NONE, PAUSE_RESUMED, PAUSE_CLOSED, PAUSE_ESCAPED };

// On a press of Space: holds the picture the window shows and the music
// until Space again, a close request or Escape; M and F12 still work.
PauseEnd pauseOnSpace(GLFWwindow* window, ViewerKeys* keys, const char* effect, double seconds);
