// Running the live player as a person does, in the background: its window
// watched through the X server, its exit awaited with a deadline.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct PlayerProcess {
    pid_t pid = -1;
    int status = -1;    // once it has ended: exit status, or 128 + signal
    std::string folder; // working folder, holding out.txt and err.txt
};

// Starts glimmerfall-play with args in a fresh folder named after the test,
// without music (no song.mptm there).
PlayerProcess startPlayer(const std::string& name, const std::vector<std::string>& args);

// Waits up to `seconds` for the player to end and returns its exit status
// (128 + signal when killed); -1 when it was still running, and then it is
// killed.
int waitPlayer(PlayerProcess* player, double seconds);

// Whether the player is still running; notes its status once it ended.
bool playerRunning(PlayerProcess* player);

// What the player wrote so far.
std::string playerOut(const PlayerProcess& player);
std::string playerErr(const PlayerProcess& player);

// The player's window, waiting up to `seconds` for it to appear; 0 when it
// does not.
unsigned long playerWindow(PlayerProcess* player, double seconds);

// Waits up to `seconds` for the window's title to name `effect` with a
// frame-rate figure, which takes a second of frames of that effect.
bool waitForFigure(unsigned long window, const std::string& effect, double seconds);

// The effect named by a player title ("glimmerfall-play: NAME[, N fps]");
// empty for any other text.
std::string effectInTitle(const std::string& title);
