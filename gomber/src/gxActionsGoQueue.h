#pragma once

#include "gxMasterLayer.h"
#include "zAutoCritical.h"
#include "zCritical.h"

#include <vector>

class gxActions;

// Gos queued on the basket's worker thread and not yet run; the action
// layer owns them until they run or it goes away.
struct gxActions_GoQueue {
    struct Item {
        gxActions* actions;
        gx_master_layer layer;
        bool allLayers;
        int transition;
        long long duration;
    };

    gxActions_GoQueue() : lock(zCritical::Factory(1)) {}
    ~gxActions_GoQueue() {
        for (Item* item : waiting)
            delete item;
        delete lock;
    }
    gxActions_GoQueue(const gxActions_GoQueue&) = delete;
    gxActions_GoQueue& operator=(const gxActions_GoQueue&) = delete;

    // Takes a queued item off the waiting list to run it: false when it was
    // freed meanwhile.
    bool Take(Item* item) {
        zAutoCritical hold(lock);
        for (auto at = waiting.begin(); at != waiting.end(); ++at)
            if (*at == item) {
                waiting.erase(at);
                return true;
            }
        return false;
    }

    zCritical* lock;
    std::vector<Item*> waiting;
};
