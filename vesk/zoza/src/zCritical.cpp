#include "zCritical.h"

#include "zCritical_pthread.h"

zCritical* zCritical::Factory(char mode) {
    return new zCritical_pthread(mode);
}

zCritical::~zCritical() = default;
