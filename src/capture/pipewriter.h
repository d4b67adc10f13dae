// Writes to a pipe on a thread of its own, so that a process reading two
// pipes (ffmpeg's pictures and sound) can never stall the capture on the one
// it is not reading at the moment.
#pragma once

#include <csignal>
#include <cstddef>

struct PipeWriter;

// Takes ownership of fd. Push blocks while more than maxQueued bytes wait
// (0: never blocks), and gives up when *signals changes meanwhile (a count
// of the signals that ask the program to stop).
PipeWriter* pipeWriterStart(int fd, size_t maxQueued, const volatile sig_atomic_t* signals);

enum PipePush {
    PIPE_QUEUED,
    PIPE_FAILED,  // a write to the pipe has failed
    PIPE_GAVE_UP, // a signal came while the reader took nothing
};

// Queues a copy of the bytes.
PipePush pipeWriterPush(PipeWriter* writer, const void* data, size_t bytes);

// Never blocks: what is queued is still written, then the thread closes the
// pipe, so the reader sees each of its inputs end on its own.
void pipeWriterEnd(PipeWriter* writer);

// Waits for the thread (call once the reader is gone or has read all, as a
// blocked write otherwise waits with it) and frees the writer. Returns 0
// when any write failed.
int pipeWriterJoin(PipeWriter* writer);
