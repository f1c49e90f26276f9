#pragma once

// The mouse-tracking depth shared through the purse. While it is above zero
// the main-thread message pump delivers queued messages at once, even inside
// nested event handling.
class eTrackingState {
public:
    eTrackingState() = default;
    virtual ~eTrackingState() = default;

    void Start() { ++fDepth; }
    void Stop() { --fDepth; }
    bool IsTracking() const { return fDepth > 0; }
    int Depth() const { return fDepth; }

    // Delivers what is queued for the main thread; the base does nothing.
    virtual void RunTrackingMessageLoop() {}

private:
    int fDepth = 0;
};
