/*
 * Hands renderMain the arguments after the program name and returns its status.
 */
#include "cli/args.h"
#include "render/render.h"

int main(int argc, char** argv)
{
    keepStandardDescriptorsOpen();
    return renderMain(argc - 1, argv + 1);
}
