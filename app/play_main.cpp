#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cli/args.h"
#include "play/play.h"

int main(int argc, char** argv)
{
    keepStandardDescriptorsOpen();
    // OpenMP reads its waiting policy once, when the program loads: unless
    // the caller chose one, the player starts itself again with passive
    // waiting, so that its threads sleep between a frame's parallel parts
    // instead of spinning against the display and the music. (If that
    // fails it simply runs on as it is.)
    if (!getenv("OMP_WAIT_POLICY") && setenv("OMP_WAIT_POLICY", "passive", 1) == 0)
        execv("/proc/self/exe", argv);
    int status = playMain(argc, argv);
    // As the demo: no static destructors under the detached music player.
    fflush(stdout);
    fflush(stderr);
    std::quick_exit(status);
}
