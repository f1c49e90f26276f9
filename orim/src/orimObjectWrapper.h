#pragma once

#include "appkit/akTypes.h"

// The payload of the framework's custom event ("OrimCustomEvent"): a kind
// and an optional pointer of the poster's.
class orimObjectWrapper : public akObject {
public:
    orimObjectWrapper(void* userData, int kind) : UserData(userData), Kind(kind) {}
    void* UserData;
    int Kind;
};
