#pragma once

#include <memory>

class zBonsai;
class zCritical;

// The process-wide registry of names and 32-bit ids. Modules register the
// names of their fixed four-character-code ids; any other name gets an id of
// the form 0x73xxxxxx the first time it is used. Every operation is locked.
class zStringID {
public:
    // The registry, made on first use. The core module's boot makes it before
    // any thread starts.
    static zStringID* Default();
    static void Startup();
    // Deletes the registry and every name it holds.
    static void Shutdown();
    // The id of a name in the process-wide registry, registered when new.
    static int ID(const char* name);

    zStringID();
    ~zStringID();
    zStringID(const zStringID&) = delete;
    zStringID& operator=(const zStringID&) = delete;

    // 0 when the pair is registered now or was already; -1 when the id or the
    // name is taken by another pair (nothing changes). The id 0 is never
    // registered (answers 0). The flag is not used.
    int Add(int id, const char* name, bool unused = false);
    // The name's id; an unknown name gets a new id, or reads 0 when lookupOnly.
    int IDForString(const char* name, bool lookupOnly);
    // The registry's own copy of the name (valid until shut-down), or def.
    const char* StringForID(int id, const char* def);
    // The next free generated id; the counter only grows.
    int generate_unique_id(const char* name);

private:
    bool has_id(int id);
    // Frees every name and id (the module's stop).
    void forget_all();

    std::unique_ptr<zBonsai> fByName;
    std::unique_ptr<zBonsai> fByID;
    std::unique_ptr<zCritical> fLock;
    unsigned fCounter = 1;
};
