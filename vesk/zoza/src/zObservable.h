#pragma once

#include "zList.h"

class zRecord;

// A list of observer ids (duplicates allowed) that each receive a copy of a
// notification.
class zObservable {
public:
    zObservable() = default;
    virtual ~zObservable();
    // Appends the id. Answers 0.
    virtual int Observe(int observerID);
    // Removes the first occurrence: 0, or -1 when the id is not listed.
    virtual int StopObserving(int observerID);
    // Sets 'what' (and, with a name, that int32 variable) on the message (an
    // empty one when null) and posts a copy to every id in list order. A
    // message passed in stays the caller's. Answers 0.
    virtual int Notify(int what, char const* variableName, int value, zRecord* message);

    zObservable(const zObservable&) = delete;
    zObservable& operator=(const zObservable&) = delete;

private:
    zList<int> fObservers;
};
