#include "zPackedUniqueID.h"

#include "zCritical.h"

#include <cstring>

zPackedUniqueID::zPackedUniqueID(int requested)
    : fMap(nullptr), fSize(0), fGrowth(requested > 0 ? requested : 1), fCount(0),
      fLock(zCritical::Factory(1)) {}

zPackedUniqueID::~zPackedUniqueID() {
    delete[] fMap;
    delete fLock;
}

int zPackedUniqueID::BorrowID() {
    fLock->Begin();
    int id = -1;
    if (fCount < fSize) {
        for (int i = 0; i < fSize; ++i) {
            if (fMap[i] == 0) {
                id = i;
                break;
            }
        }
    }
    if (id < 0) {
        int newSize = fSize + fGrowth;
        unsigned char* grown = new unsigned char[newSize];
        if (fSize > 0) std::memcpy(grown, fMap, fSize);
        std::memset(grown + fSize, 0, fGrowth);
        delete[] fMap;
        fMap = grown;
        id = fSize;
        fSize = newSize;
    }
    fMap[id] = 1;
    fCount.fetch_add(1, std::memory_order_relaxed);
    fLock->End();
    return id;
}

void zPackedUniqueID::ReturnID(int id) {
    fLock->Begin();
    if (id >= 0 && id < fSize) {
        fMap[id] = 0;
        fCount.fetch_sub(1, std::memory_order_relaxed);
    }
    fLock->End();
}

int zPackedUniqueID::CurrentCount() const {
    return fCount.load(std::memory_order_relaxed);
}
