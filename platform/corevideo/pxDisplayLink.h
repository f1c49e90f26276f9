#pragma once

#include <cstdint>

// A display link: a thread of its own that wakes at the display's refresh,
// on absolute times of the monotonic clock (so late wake-ups do not drift),
// and calls the output callback once per refresh. When the callback runs
// late by whole periods, the missed refreshes are skipped, not replayed.
struct pxDisplayLink;
typedef pxDisplayLink* pxDisplayLinkRef;

// refreshTime: the refresh this call is for (nanoseconds of the monotonic
// clock); outputTime: the refresh after it, when what is drawn now is shown.
typedef void (*pxDisplayLinkCallback)(pxDisplayLinkRef link, int64_t refreshTime, int64_t outputTime,
                                      void* context);

// The refresh period used when none is given: 60 Hz.
constexpr int64_t pxDefaultRefreshPeriod = 1000000000 / 60;

// Nanoseconds of the monotonic clock.
int64_t pxMonotonicNanoseconds();

// periodNanoseconds 0 takes the default. pxErrInvalidArgument for a negative
// period or one below 1 ms.
int pxDisplayLinkCreate(int64_t periodNanoseconds, pxDisplayLinkRef* out);
// Stops the link first; not from its own callback.
void pxDisplayLinkRelease(pxDisplayLinkRef link);
// Only while stopped (pxErrInvalidArgument otherwise).
int pxDisplayLinkSetOutputCallback(pxDisplayLinkRef link, pxDisplayLinkCallback callback, void* context);
// pxErrInvalidArgument without a callback, or from the callback of a link
// it just stopped; 0 when already running.
int pxDisplayLinkStart(pxDisplayLinkRef link);
// No callback runs after Stop returns, except when called from the callback
// itself: then the current call is the last one.
int pxDisplayLinkStop(pxDisplayLinkRef link);
bool pxDisplayLinkIsRunning(pxDisplayLinkRef link);
int64_t pxDisplayLinkGetPeriod(pxDisplayLinkRef link);
