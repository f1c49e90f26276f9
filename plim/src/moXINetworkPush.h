#pragma once

#include "xIUnknown.h"

class zString;

// What a network movie answers to the interface name "moXINetworkPush": the
// session description (SDP) text of the streams it pushes, once it began writing.
class moXINetworkPush : public xIUnknown {
public:
    virtual int GetSessionDescription(zString& out) = 0;
};
