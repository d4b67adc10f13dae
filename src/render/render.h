// glimmerfall-render: ray traces a model file to a PNG with the library's
// public interface.
#pragma once

// Runs the command on the arguments after the program name: 0 when the
// picture is written (or --help, --version answered), USAGE_STATUS for
// options or a model it cannot use, 1 when tracing or writing fails.
int renderMain(int argc, const char* const* argv);
