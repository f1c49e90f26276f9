#pragma once

#include "xCUnknown.h"
#include "zMetricsXI.h"

// The metrics of one open document, tagged with its basket id. No
// application-wide event log is kept, so events are accepted and dropped;
// the answer is the event's value. Reference counted: the document holds
// one reference, each renderer that keeps the interface another.
class gxEventDocLog : public zMetricsXI, public xCUnknown {
public:
    explicit gxEventDocLog(int basketID);

    XCUNKNOWN_FORWARD_IUNKNOWN
    int Concrete_QueryInterface(const char* name, void** out) override;

    int Event(int kind, int value, float amount) override;
    int BasketID() const { return fBasketID; }

protected:
    // Deleted by the release of the last reference only.
    ~gxEventDocLog() override;

private:
    const int fBasketID;
};
