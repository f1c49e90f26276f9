#include "DataQueue.h"

#include <cstdlib>
#include <cstring>

bool DataQueue::enqueue(const void* bytes, size_t size) {
    {
        std::lock_guard<std::mutex> hold(fLock);
        if (fClosed) return false;
        const auto* first = static_cast<const unsigned char*>(bytes);
        fEntries.emplace_back(first, first + (bytes ? size : 0));
    }
    fChanged.notify_all();
    return true;
}

size_t DataQueue::wait() {
    std::unique_lock<std::mutex> hold(fLock);
    fChanged.wait(hold, [&] { return fClosed || !fEntries.empty(); });
    return fClosed ? 0 : fEntries.size();
}

void* DataQueue::dequeue(size_t* size) {
    std::lock_guard<std::mutex> hold(fLock);
    if (fEntries.empty()) {
        if (size) *size = 0;
        return nullptr;
    }
    std::vector<unsigned char>& front = fEntries.front();
    void* copy = std::malloc(front.empty() ? 1 : front.size());
    if (copy && !front.empty()) std::memcpy(copy, front.data(), front.size());
    if (size) *size = copy ? front.size() : 0;
    fEntries.pop_front();
    return copy;
}

void DataQueue::flush(bool close) {
    {
        std::lock_guard<std::mutex> hold(fLock);
        fEntries.clear();
        if (close) fClosed = true;
    }
    fChanged.notify_all();
}

size_t DataQueue::count() {
    std::lock_guard<std::mutex> hold(fLock);
    return fEntries.size();
}
