/*
 * Starts the player in a scratch folder of its own and watches it from outside, through its exit
 * status, its two output files and its window title. startPlayer comes first; playerRunning is the
 * step the waiting functions share, and it also collects the child when it ends. From then on pid
 * is -1 and status holds the result. The waits poll every 50 ms against a steady clock, so a
 * change of the system time does not affect them.
 */
#include "support/play_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/capture_support.h"
#include "support/x11_windows.h"

namespace {

const char* const TITLE = "glimmerfall-play: ";

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void nap()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

} // namespace

PlayerProcess startPlayer(const std::string& name, const std::vector<std::string>& args)
{
    PlayerProcess player;
    player.folder = captureScratch("play-" + name);
    std::vector<std::string> argv = {GLIMMERFALL_PLAY_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(&arg[0]);
    pointers.push_back(nullptr);
    std::string out = player.folder + "/out.txt";
    std::string err = player.folder + "/err.txt";

    player.pid = fork();
    if (player.pid == 0) {
        if (chdir(player.folder.c_str()) != 0)
            _exit(126);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        // The child has already changed folder, which does not matter if GLIMMERFALL_BINARY_DIR,
        // on which both names are built, is absolute. Files let the output be read while the
        // player still runs.
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    return player;
}

bool playerRunning(PlayerProcess* player)
{
    // Covers a player that was never started, one whose fork failed and one already collected.
    if (player->pid <= 0)
        return false;
    int status = 0;
    if (waitpid(player->pid, &status, WNOHANG) != player->pid)
        return true;
    // The system may reuse a collected pid, so it is forgotten at once and later calls cannot wait
    // for or kill another process.
    player->pid = -1;
    player->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

int waitPlayer(PlayerProcess* player, double seconds)
{
    auto start = std::chrono::steady_clock::now();
    while (playerRunning(player)) {
        if (secondsSince(start) > seconds) {
            // The kill is followed by a blocking waitpid so that no zombie stays behind. The -1
            // returned marks the timeout; player->status is left untouched.
            kill(player->pid, SIGKILL);
            waitpid(player->pid, nullptr, 0);
            player->pid = -1;
            return -1;
        }
        nap();
    }
    return player->status;
}

std::string playerOut(const PlayerProcess& player)
{
    return slurp(player.folder + "/out.txt");
}

std::string playerErr(const PlayerProcess& player)
{
    return slurp(player.folder + "/err.txt");
}

unsigned long playerWindow(PlayerProcess* player, double seconds)
{
    auto start = std::chrono::steady_clock::now();
    // Checking the player in each round ends the wait early when it exits before showing a window.
    while (secondsSince(start) < seconds && playerRunning(player)) {
        unsigned long id = findWindow(TITLE);
        if (id)
            return id;
        nap();
    }
    return 0;
}

std::string effectInTitle(const std::string& title)
{
    std::string prefix = TITLE;
    if (title.compare(0, prefix.size(), prefix) != 0)
        return std::string();
    // In "glimmerfall-play: gambit, 60 fps" the prefix is 18 characters long and the comma is at
    // 24, so 6 characters are taken: "gambit". Without a comma the whole rest of the title is the
    // name.
    return title.substr(prefix.size(), title.find(',') == std::string::npos ? std::string::npos
                                                                             : title.find(',') - prefix.size());
}

bool waitForFigure(unsigned long window, const std::string& effect, double seconds)
{
    auto start = std::chrono::steady_clock::now();
    while (secondsSince(start) < seconds) {
        std::string title = windowTitle(window);
        // The length is tested before size() - 4 is computed, which would wrap round for a shorter
        // title. Requiring both the name and the ending skips titles that name the effect but
        // carry no figure yet.
        if (effectInTitle(title) == effect && title.size() > 4 && title.compare(title.size() - 4, 4, " fps") == 0)
            return true;
        nap();
    }
    return false;
}
