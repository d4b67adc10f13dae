// glimmerfall-capture: renders the demo's queue, or any list of its effects,
// offline at a fixed frame rate into PNG frames, a WAV soundtrack and
// optionally an MP4, stepping every frame exactly as the demo would.
#pragma once

// Exit statuses: 0 done, 1 the output or the machine failed (the X server
// included), 2 bad input (nothing rendered), 130 stopped by SIGINT, SIGTERM
// or SIGHUP (the files written so far are whole; the lines before the last
// name any that could not be finished).
int captureMain(int argc, char** argv);
