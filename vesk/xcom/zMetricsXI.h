#pragma once

#include "xIUnknown.h"

// Where renderers report noteworthy events: a kind (usually a four-character
// code), a value and an amount. Handed to a renderer by its factory.
class zMetricsXI : public xIUnknown {
public:
    virtual int Event(int kind, int value, float amount) = 0;
};
