#include "moReplayManifest.h"

#include "zCritical.h"
#include "zList.h"

zList<moReplayManifest*>* moReplayManifest::s_registry = nullptr;
zCritical* moReplayManifest::s_registryLock = nullptr;

void moReplayManifest::Startup() {
    if (!s_registryLock) s_registryLock = zCritical::Factory(0);
    if (!s_registry) s_registry = new zList<moReplayManifest*>();
}

void moReplayManifest::Shutdown() {
    if (s_registryLock) s_registryLock->Begin();
    // The registry's entries go; the manifests are not released here.
    if (s_registry) {
        s_registry->RemoveAll();
        delete s_registry;
        s_registry = nullptr;
    }
    if (s_registryLock) {
        s_registryLock->End();
        delete s_registryLock;
        s_registryLock = nullptr;
    }
}
