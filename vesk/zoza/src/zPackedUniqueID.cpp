#include "zPackedUniqueID.h"

#include "zCritical.h"

#include <cstring>

zPackedUniqueID::zPackedUniqueID(int requested)
    : map(nullptr), size(0), growth(requested > 0 ? requested : 1), count(0), lock(zCritical::Factory(1)) {}

zPackedUniqueID::~zPackedUniqueID() {
    delete[] map;
    delete lock;
}

int zPackedUniqueID::BorrowID() {
    lock->Begin();
    int id = -1;
    if (count < size) {
        for (int i = 0; i < size; ++i) {
            if (map[i] == 0) {
                id = i;
                break;
            }
        }
    }
    if (id < 0) {
        int newSize = size + growth;
        unsigned char* grown = new unsigned char[newSize];
        if (size > 0) std::memcpy(grown, map, size);
        std::memset(grown + size, 0, growth);
        delete[] map;
        map = grown;
        id = size;
        size = newSize;
    }
    map[id] = 1;
    count.fetch_add(1, std::memory_order_relaxed);
    lock->End();
    return id;
}

void zPackedUniqueID::ReturnID(int id) {
    lock->Begin();
    if (id >= 0 && id < size) {
        map[id] = 0;
        count.fetch_sub(1, std::memory_order_relaxed);
    }
    lock->End();
}

int zPackedUniqueID::CurrentCount() const {
    return count.load(std::memory_order_relaxed);
}
