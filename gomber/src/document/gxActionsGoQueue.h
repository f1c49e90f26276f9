#pragma once

#include "gxMasterLayer.h"

#include <map>
#include <mutex>
#include <vector>

class gxActions;

// Gos and warm-ups of previewed shots queued on the basket's worker thread
// and not yet run; the action layer owns them until they run or it goes away.
struct gxActions_GoQueue {
    struct Item {
        gxActions* actions;
        gx_master_layer layer;
        bool allLayers;
        int transition;
        long long duration;
        // A warm-up of the shot previewed on this show layer, not a go.
        int warmShot = 0;
        int warmLayer = 0;
    };

    gxActions_GoQueue() {}
    ~gxActions_GoQueue() {
        for (Item* item : waiting)
            delete item;
    }
    gxActions_GoQueue(const gxActions_GoQueue&) = delete;
    gxActions_GoQueue& operator=(const gxActions_GoQueue&) = delete;

    // Takes a queued item off the waiting list to run it: false when it was
    // freed meanwhile.
    bool Take(Item* item) {
        std::lock_guard<std::recursive_mutex> hold(lock);
        for (auto at = waiting.begin(); at != waiting.end(); ++at)
            if (*at == item) {
                waiting.erase(at);
                return true;
            }
        return false;
    }

    std::recursive_mutex lock;
    // Held by a go from its warm-up to its transition and by a warm-up of a
    // previewed shot: the two cue the same renderers, which take one thread
    // at a time, and a warm-up must see whether a go took its shot. Taken
    // before any lock of the show.
    std::recursive_mutex warming;
    std::vector<Item*> waiting;
    // The shot warmed on each show layer while it waited in preview; its go
    // need not warm it again.
    std::map<int, int> warmed;
};
