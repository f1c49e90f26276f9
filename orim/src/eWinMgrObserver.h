#pragma once

#include "zObserver.h"

class eSashData;
class eWindowManager;

// The window manager's observer of the sash table: turns each variable a
// sash writes into a window operation (title, size limits, resize, timers,
// commands, snapshots, close answers and requests). Runs on the main thread.
class eWinMgrObserver : public zObserver {
public:
    eWinMgrObserver(eWindowManager* manager, eSashData* data) : fManager(manager), fData(data) {}

    void HandleMessage(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;

private:
    eWindowManager* fManager;
    eSashData* fData;
};
