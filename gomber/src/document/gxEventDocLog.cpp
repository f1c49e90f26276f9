#include "gxEventDocLog.h"

gxEventDocLog::gxEventDocLog(int basketID) : fBasketID(basketID) {}

gxEventDocLog::~gxEventDocLog() = default;

int gxEventDocLog::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "zMetricsXI") || CompareInterfaceName(name, "xIUnknown"))
        return GetInterface(static_cast<zMetricsXI*>(this), out);
    return xCUnknown::Concrete_QueryInterface(name, out);
}

int gxEventDocLog::Event(int, int value, float) {
    return value;
}
