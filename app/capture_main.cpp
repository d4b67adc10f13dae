#include <cstdio>
#include <cstdlib>

#include "capture/capture.h"

int main(int argc, char** argv)
{
    int status = captureMain(argc, argv);
    // As the demo: no static destructors under whatever the libraries left
    // running.
    fflush(stdout);
    fflush(stderr);
    std::quick_exit(status);
}
