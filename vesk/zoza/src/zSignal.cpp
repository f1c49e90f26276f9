#include "zSignal.h"

#include "zSignal_dispatch_semaphore.h"

zSignal* zSignal::Factory() {
    return new zSignal_dispatch_semaphore();
}

zSignal::~zSignal() = default;
