#include "foundation/fdData.h"

#include <atomic>
#include <cstring>
#include <new>

struct fdData {
    mutable std::atomic<int> refs{1};
    long length = 0;
    unsigned char* bytes = nullptr;
};

fdDataRef fdDataCreate(const unsigned char* bytes, long length) {
    if (length < 0 || (length > 0 && !bytes)) return nullptr;
    fdData* data = new (std::nothrow) fdData;
    if (!data) return nullptr;
    if (length > 0) {
        data->bytes = new (std::nothrow) unsigned char[static_cast<size_t>(length)];
        if (!data->bytes) {
            delete data;
            return nullptr;
        }
        std::memcpy(data->bytes, bytes, static_cast<size_t>(length));
        data->length = length;
    }
    return data;
}

long fdDataGetLength(fdDataRef data) {
    return data ? data->length : 0;
}

const unsigned char* fdDataGetBytePtr(fdDataRef data) {
    return data ? data->bytes : nullptr;
}

fdDataRef fdDataRetain(fdDataRef data) {
    if (data) data->refs.fetch_add(1, std::memory_order_relaxed);
    return data;
}

void fdDataRelease(fdDataRef data) {
    if (!data || data->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    delete[] data->bytes;
    delete data;
}
