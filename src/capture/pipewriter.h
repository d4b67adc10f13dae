// Writes to a pipe on a thread of its own, so that a process reading two
// pipes (ffmpeg's pictures and sound) can never stall the capture on the one
// it is not reading at the moment.
#pragma once

#include <cstddef>

struct PipeWriter;

// Takes ownership of fd. Push blocks while more than maxQueued bytes wait
// (0: never blocks).
PipeWriter* pipeWriterStart(int fd, size_t maxQueued);

// Queues a copy of the bytes. Returns 0 once a write to the pipe has failed.
int pipeWriterPush(PipeWriter* writer, const void* data, size_t bytes);

// Writes out what is queued, closes the pipe, ends the thread and frees the
// writer. Returns 0 when any write failed.
int pipeWriterClose(PipeWriter* writer);
