#include "zObserver.h"

#include "zIDGenerator.h"
#include "zObserverHandler.h"

zObserver::zObserver()
    : fObserverID(static_cast<int>(zIDGenerator::Generate('o'))), fRunning(true), fOwner(nullptr) {}

zObserver::~zObserver() {}

void zObserver::RemoveFromOwner() {
    zObserverHandler* owner = Owner();
    if (!owner) return;
    owner->RemoveObserver(fObserverID);
    SetOwner(nullptr);
}
