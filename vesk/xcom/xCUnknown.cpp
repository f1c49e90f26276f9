#include "xCUnknown.h"

#include <cstdio>
#include <cstring>

xCUnknown::~xCUnknown() {
    // Destroyed other than by the last release: someone still holds a reference.
    if (fRefCount.load() != 0) printf("xCUnknown::~xCUnknown failed 64 Bit.\n");
}

int xCUnknown::GetInterface(xIUnknown* iface, void** out) {
    if (out) {
        *out = iface;
        Concrete_AddRef();
    }
    return 0;
}

int xCUnknown::Concrete_QueryInterface(const char*, void** out) {
    if (out) *out = nullptr;
    return -1;
}

int xCUnknown::Concrete_AddRef() {
    return fRefCount.fetch_add(1) + 1;
}

int xCUnknown::Concrete_AddRefUnlessZero() {
    int count = fRefCount.load();
    while (count > 0)
        if (fRefCount.compare_exchange_weak(count, count + 1)) return count + 1;
    return 0;
}

int xCUnknown::Concrete_Release() {
    int count = fRefCount.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return count;
}

bool xCUnknown::CompareInterfaceName(const char* a, const char* b) {
    return a && b && strcmp(a, b) == 0;
}
