#include "zOki.h"

zOki::~zOki() {}

bool zOki::SupportsPartialKey() {
    return false;
}

bool zOki::Search(int, void const*, void const*) {
    return false;
}

void zOki::Print(int, void*) {}

void zOki::PrintIndent(int) {}

int zRecordIDVarIDObserverOki::Compare(void const* a, void const* b, int mode) {
    int c = Order(Read<int32_t>(a, offsetof(Entry, recordID)), Read<int32_t>(b, offsetof(Entry, recordID)));
    if (c) return c;
    c = Order(Read<uint32_t>(a, offsetof(Entry, variableID)), Read<uint32_t>(b, offsetof(Entry, variableID)));
    if (c || mode != kzOkiModeFull) return c;
    return Order(Read<int32_t>(a, offsetof(Entry, observerID)),
                 Read<int32_t>(b, offsetof(Entry, observerID)));
}

bool zRecordIDVarIDObserverOki::Search(int, void const* data, void const* entry) {
    if (!data || !entry) return false;
    return Read<int32_t>(data, offsetof(Entry, recordID)) ==
               Read<int32_t>(entry, offsetof(Entry, recordID)) &&
           Read<uint32_t>(data, offsetof(Entry, variableID)) ==
               Read<uint32_t>(entry, offsetof(Entry, variableID));
}

namespace {
// A missing name orders as the empty name instead of crashing strcmp.
const char* Text(const char* s) {
    return s ? s : "";
}
} // namespace

int zStringID_zOki::Compare(void const* a, void const* b, int) {
    if (fKeyMode == kzOkiStringKey)
        return strcmp(Text(Read<const char*>(a, offsetof(Entry, name))),
                      Text(Read<const char*>(b, offsetof(Entry, name))));
    return Order(Read<int32_t>(a, offsetof(Entry, id)), Read<int32_t>(b, offsetof(Entry, id)));
}

int zStrStr_zOki::Compare(void const* a, void const* b, int) {
    return strcmp(Text(Read<const char*>(a, offsetof(Entry, key))),
                  Text(Read<const char*>(b, offsetof(Entry, key))));
}
