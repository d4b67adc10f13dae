#include <cstdio>
#include <cstdlib>

#include "play/play.h"

int main(int argc, char** argv)
{
    int status = playMain(argc, argv);
    // As the demo: no static destructors under the detached music player.
    fflush(stdout);
    fflush(stderr);
    std::quick_exit(status);
}
