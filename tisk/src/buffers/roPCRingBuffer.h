#pragma once

#include "zSignal.h"

#include <atomic>
#include <cstdlib>

// A single-producer, single-consumer ring of T. The writer reserves room and
// publishes units; the reader waits for units and gives the room back. No lock:
// the counts change by atomic adds, each position is moved by one side only, and
// a counting semaphore wakes a waiting reader (filled is negative while it waits).
template <class T> class roPCRingBuffer {
public:
    roPCRingBuffer() : m_signal(zSignal::Factory()) {}
    ~roPCRingBuffer() {
        std::free(m_memory);
        delete m_signal;
    }
    roPCRingBuffer(const roPCRingBuffer&) = delete;
    roPCRingBuffer& operator=(const roPCRingBuffer&) = delete;

    bool Allocate(int size) {
        std::free(m_memory);
        m_memory = size > 0 ? static_cast<T*>(std::calloc(static_cast<size_t>(size), sizeof(T))) : nullptr;
        m_size = m_memory ? size : 0;
        m_read = m_write = 0;
        m_filled = 0;
        m_reserved = 0;
        return m_memory != nullptr;
    }

    // 0, or -1 when failIfFull and the ring would fill up (so a ring of n blocks
    // holds at most n - 1).
    int LockWrite(int count, T** first, T** second, int* firstLength, int* secondLength, bool failIfFull) {
        const int reserved = m_reserved.fetch_add(count, std::memory_order_acq_rel) + count;
        if (failIfFull && reserved >= m_size) {
            m_reserved.fetch_sub(count, std::memory_order_acq_rel);
            return -1;
        }
        parts(m_write, count, first, second, firstLength, secondLength);
        return 0;
    }
    void UnlockWrite(int firstLength, int secondLength, int units) {
        m_write = secondLength > 0 ? secondLength : m_write + firstLength;
        if (m_write >= m_size) m_write -= m_size;
        if (m_filled.fetch_add(units, std::memory_order_acq_rel) < 0) m_signal->Signal();
    }
    // Waits until units are there (or Wake is called).
    void LockRead(int count, int units, T** first, T** second, int* firstLength, int* secondLength) {
        if (m_filled.fetch_sub(units, std::memory_order_acq_rel) - units < 0) m_signal->Wait();
        parts(m_read, count, first, second, firstLength, secondLength);
    }
    void UnlockRead(int firstLength, int secondLength) {
        m_read = secondLength > 0 ? secondLength : m_read + firstLength;
        if (m_read >= m_size) m_read -= m_size;
        m_reserved.fetch_sub(firstLength + secondLength, std::memory_order_acq_rel);
    }
    // Gives back room reserved by LockWrite that will not be published.
    void CancelWrite(int count) { m_reserved.fetch_sub(count, std::memory_order_acq_rel); }
    // Gives back units a reader took but did not use.
    void ReturnUnits(int units) { m_filled.fetch_add(units, std::memory_order_acq_rel); }
    // Wakes a waiting reader once.
    void Wake() { m_signal->Signal(); }

    int Filled() const { return m_filled.load(std::memory_order_acquire); }
    int Size() const { return m_size; }
    T* Memory() const { return m_memory; }

private:
    void parts(int at, int count, T** first, T** second, int* firstLength, int* secondLength) const {
        *first = m_memory ? m_memory + at : nullptr;
        if (at + count > m_size) {
            *firstLength = m_size - at;
            *secondLength = count - *firstLength;
            *second = m_memory;
        } else {
            *firstLength = count;
            *secondLength = 0;
            *second = nullptr;
        }
    }

    T* m_memory = nullptr;
    int m_size = 0;
    int m_read = 0;
    int m_write = 0;
    std::atomic<int> m_filled{0};
    std::atomic<int> m_reserved{0};
    zSignal* m_signal;
};
