/*
 * Answers what the environment offers, from its variables and from the exit status of a shell
 * lookup.
 */
#include "support/display.h"

#include <cstdlib>
#include <string>

bool ciRun(void)
{
    const char* ci = getenv("CI");
    return ci && *ci;
}

bool haveDisplay(void)
{
    const char* display = getenv("DISPLAY");
    return display && *display;
}

bool haveProgram(const char* name)
{
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}
