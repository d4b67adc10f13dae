#include <cstdio>
#include <cstdlib>

#include "cli/args.h"
#include "capture/capture.h"

int main(int argc, char** argv)
{
    keepStandardDescriptorsOpen();
    int status = captureMain(argc, argv);
    // As the demo: no static destructors under whatever the libraries left
    // running.
    fflush(stdout);
    fflush(stderr);
    std::quick_exit(status);
}
