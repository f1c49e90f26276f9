#pragma once

template <class T> class zList;
class zCritical;

// A replay recording's manifest. Every user of one manifest path shares one
// object through a process-wide registry, made at library boot.
class moReplayManifest {
public:
    // Creates the registry of open manifests and its lock.
    static void Startup();
    // Empties and deletes the registry, then deletes its lock.
    static void Shutdown();

private:
    static zList<moReplayManifest*>* s_registry;
    static zCritical* s_registryLock;
};
