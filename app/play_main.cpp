#include <cstdio>
#include <cstdlib>

#include "cli/args.h"
#include "play/play.h"

int main(int argc, char** argv)
{
    keepStandardDescriptorsOpen();
    int status = playMain(argc, argv);
    // As the demo: no static destructors under the detached music player.
    fflush(stdout);
    fflush(stderr);
    std::quick_exit(status);
}
