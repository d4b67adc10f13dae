#include <cstdio>
#include <cstdlib>

#include "cli/args.h"
#include "main2.h"

int main(int argc, char** argv)
{
    keepStandardDescriptorsOpen();
    int status = demoMain(argc, argv);
    // The detached player may still be decoding: leave without running static
    // destructors (the audio and module libraries' included) underneath it.
    fflush(stdout);
    std::quick_exit(status);
}
