#include "zErrCodeManager.h"

int zErrCodeManager::RegisterCodeRange(int, int, char const*) {
    return 0;
}

void zErrCodeManager::FreeMemory() {}
