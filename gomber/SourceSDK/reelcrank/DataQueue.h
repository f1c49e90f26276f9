#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

// A queue of byte copies between threads. flush(true) also closes the queue: every waiter, now or
// later, gets 0 and nothing more is taken.
class DataQueue {
public:
    // False when the queue is closed.
    bool enqueue(const void* bytes, size_t size);
    // Blocks until entries are there; their number, or 0 once closed.
    size_t wait();
    // The oldest entry (the caller frees it with free()) and its size; null when empty.
    void* dequeue(size_t* size);
    void flush(bool close);
    size_t count();

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    std::deque<std::vector<unsigned char>> fEntries;
    bool fClosed = false;
};
