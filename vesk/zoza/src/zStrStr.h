#pragma once

#include <memory>

class zBonsai;
class zCritical;

// A small locked dictionary from strings to strings; it owns copies of both.
class zStrStr {
public:
    zStrStr();
    ~zStrStr();
    zStrStr(const zStrStr&) = delete;
    zStrStr& operator=(const zStrStr&) = delete;

    // 0 when added; -1 when the key exists (the stored value stays) or when
    // key or value is missing.
    int Add(const char* key, const char* value);
    // The dictionary's own value (valid while the dictionary lives), or def.
    const char* Lookup(const char* key, const char* def);
    void DEBUG_Print();

private:
    std::unique_ptr<zBonsai> fTree;
    std::unique_ptr<zCritical> fLock;
};
