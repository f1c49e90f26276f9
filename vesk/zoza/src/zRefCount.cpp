#include "zRefCount.h"

zRefCount::~zRefCount() {}

int zRefCount::AddRef() {
    return fRefCount.fetch_add(1) + 1;
}

int zRefCount::Release() {
    int count = fRefCount.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return count;
}
