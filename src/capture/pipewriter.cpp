/*
 * Passes byte buffers from a caller to a file descriptor through a queue that one thread empties.
 * A push copies its bytes in and may wait for room; the thread writes them in order. One mutex
 * guards the shared state, and one condition variable carries changes both ways. Ending lets the
 * thread finish the queue and close the descriptor; joining also frees the writer, so it must be
 * the last call.
 */
#include "capture/pipewriter.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// How often a wait for room looks at the signal count: a signal handler
// cannot wake a condition variable.
static const std::chrono::milliseconds SIGNAL_POLL(50);

struct PipeWriter {
    int fd;
    size_t maxQueued;
    const volatile sig_atomic_t* signals;
    std::mutex lock; // guards everything below
    std::condition_variable changed;
    std::deque<std::vector<uint8_t>> queue;
    std::vector<std::vector<uint8_t>> spare; // written buffers, kept for reuse
    // Bytes not yet written, including the buffer the thread is writing now.
    size_t queued = 0;
    bool closing = false;
    bool failed = false;
    std::thread thread;
};

static int writeAll(int fd, const uint8_t* at, size_t bytes)
{
    while (bytes > 0) {
        ssize_t n = write(fd, at, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        at += n;
        bytes -= (size_t)n;
    }
    return 1;
}

static void drain(PipeWriter* w)
{
    std::unique_lock<std::mutex> hold(w->lock);
    for (;;) {
        w->changed.wait(hold, [w] { return !w->queue.empty() || w->closing; });
        // Closing alone does not stop the thread: it leaves only once the queue is empty.
        if (w->queue.empty())
            break;
        std::vector<uint8_t> buffer = std::move(w->queue.front());
        w->queue.pop_front();
        bool failed = w->failed;
        // The lock is free during the write, so a blocked pipe does not block a push that has
        // room.
        hold.unlock();
        // After a failure the rest is dropped, but still taken off the queue
        // so that nobody waits for room.
        int ok = failed || writeAll(w->fd, buffer.data(), buffer.size());
        hold.lock();
        if (!ok)
            w->failed = true;
        w->queued -= buffer.size();
        w->spare.push_back(std::move(buffer));
        w->changed.notify_all();
    }
    close(w->fd);
}

PipeWriter* pipeWriterStart(int fd, size_t maxQueued, const volatile sig_atomic_t* signals)
{
    PipeWriter* w = new PipeWriter;
    w->fd = fd;
    w->maxQueued = maxQueued;
    w->signals = signals;
    // Started last, because drain reads the fields set above.
    w->thread = std::thread(drain, w);
    return w;
}

PipePush pipeWriterPush(PipeWriter* w, const void* data, size_t bytes)
{
    std::unique_lock<std::mutex> hold(w->lock);
    // Only a signal that arrives during this call makes it give up, not one counted earlier.
    const sig_atomic_t heard = *w->signals;
    // The limit is tested before adding: with a limit of 100 and 90 queued, a push of 50 goes in
    // and makes 140, and the next one waits. A buffer larger than the limit thus still gets
    // through.
    while (w->maxQueued && w->queued > w->maxQueued && !w->failed) {
        if (*w->signals != heard)
            return PIPE_GAVE_UP;
        w->changed.wait_for(hold, SIGNAL_POLL);
    }
    if (w->failed)
        return PIPE_FAILED;
    std::vector<uint8_t> buffer;
    if (!w->spare.empty()) {
        buffer = std::move(w->spare.back());
        w->spare.pop_back();
    }
    buffer.assign((const uint8_t*)data, (const uint8_t*)data + bytes);
    w->queue.push_back(std::move(buffer));
    w->queued += bytes;
    w->changed.notify_all();
    return PIPE_QUEUED;
}

void pipeWriterEnd(PipeWriter* w)
{
    std::lock_guard<std::mutex> hold(w->lock);
    w->closing = true;
    w->changed.notify_all();
}

int pipeWriterJoin(PipeWriter* w)
{
    pipeWriterEnd(w);
    w->thread.join();
    // Needs no lock, as the thread has ended.
    int ok = !w->failed;
    delete w;
    return ok;
}
