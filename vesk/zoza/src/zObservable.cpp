#include "zObservable.h"

#include "zObserverHandler.h"
#include "zRecord.h"

zObservable::~zObservable() {
    fObservers.RemoveAll();
}

int zObservable::Observe(int observerID) {
    fObservers.Append(observerID);
    return 0;
}

int zObservable::StopObserving(int observerID) {
    auto* entry = fObservers.FindEntry(observerID);
    if (!entry) return -1;
    fObservers.RemoveEntry(entry);
    return 0;
}

int zObservable::Notify(int what, char const* variableName, int value, zRecord* message) {
    zRecord* made = message ? nullptr : new zRecord;
    zRecord* record = message ? message : made;
    record->SetInt32(zRecord::kWhatID, what, 0);
    if (variableName) record->SetInt32(variableName, value, 0);
    for (int id : fObservers)
        zObserverHandler::PostNotification(id, new zRecord(*record), 0);
    delete made;
    return 0;
}
