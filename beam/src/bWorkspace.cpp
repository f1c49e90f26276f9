#include "bWorkspace.h"

#include "zCritical.h"
#include "zRecord.h"

bWorkspace::bWorkspace() : fRecord(new zRecord), fLock(zCritical::Factory(0)) {}

bWorkspace::~bWorkspace() {
    delete fRecord;
    delete fLock;
}

void bWorkspace::Lock() {
    fLock->Begin();
}

void bWorkspace::Unlock() {
    fLock->End();
}
