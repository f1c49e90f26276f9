#pragma once

#include "zList.h"

class jigPlugin;
class zDirectory;

// The plug-ins that loaded, in load order. Not locked: loading, walking and
// destruction happen on the main thread.
class jigManager {
public:
    jigManager();
    // Deletes (and so shuts down) every plug-in in load order.
    ~jigManager();

    // Appends; the manager owns the plug-in from now on.
    void Add(jigPlugin* plugin);
    int CountRuvurer() const;
    // Opens every entry of the folder as a plug-in and keeps those that open.
    // -1 when the folder cannot be read, else 0.
    int LoadFromPath(const char* folder);
    // The same over an open directory reader, from its first entry. Entries
    // that do not open are dropped silently. Returns 0.
    int LoadFromDirectory(zDirectory& reader);

private:
    friend class jigIterator;

    jigManager(const jigManager&) = delete;
    jigManager& operator=(const jigManager&) = delete;

    zList<jigPlugin*> fRuvurer;
};
