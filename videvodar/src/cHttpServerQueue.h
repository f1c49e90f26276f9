#pragma once

#include <cstddef>
#include <deque>
#include <string>

// The reply bytes waiting for one connection's socket, in the order they were
// queued: bytes kept in memory, and ranges of open files that are read only
// as the socket takes them. Written without ever waiting for the peer.
class cHttpServerQueue {
public:
    enum : int { kDrained = 0, kBlocked = 1, kFailed = -1 };

    cHttpServerQueue() = default;
    ~cHttpServerQueue();
    cHttpServerQueue(const cHttpServerQueue&) = delete;
    cHttpServerQueue& operator=(const cHttpServerQueue&) = delete;

    void Append(const void* data, size_t length);
    // Queues `length` bytes of the file `fd` from `offset`; the queue owns
    // and closes the descriptor.
    void AppendFile(int fd, long long offset, long long length);

    bool Empty() const { return fPieces.empty(); }
    // Bytes still to be written, from memory and from files.
    unsigned long long Queued() const { return fQueued; }
    // Bytes of those held in memory.
    size_t InMemory() const { return fInMemory; }

    // Writes what the socket `descriptor` takes now: kDrained once all is
    // written, kBlocked when the socket is full, kFailed when the peer is gone
    // or a file ended before its range (the reply can never be completed).
    // `written` gets the bytes written by this call.
    int Write(int descriptor, unsigned long long* written);

private:
    struct Piece {
        std::string bytes; // memory piece: its bytes, `done` of them written
        size_t done = 0;
        int fd = -1; // file piece: the file, where to go on, what is left
        long long offset = 0;
        long long left = 0;
    };
    void pop_front();

    std::deque<Piece> fPieces;
    unsigned long long fQueued = 0;
    size_t fInMemory = 0;
};
