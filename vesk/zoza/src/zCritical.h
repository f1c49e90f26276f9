#pragma once

// A critical section that its owning thread may enter again. Made only by
// zCritical::Factory; the caller owns and deletes it.
class zCritical {
public:
    // The argument is kept for callers that pass it; it has no effect.
    static zCritical* Factory(char mode);

    virtual ~zCritical();
    virtual void Begin() = 0;
    virtual void End() = 0;

protected:
    explicit zCritical(char mode) : fMode(mode) {}
    zCritical(const zCritical&) = delete;
    zCritical& operator=(const zCritical&) = delete;

    char fMode;
};
