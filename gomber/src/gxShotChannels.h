#pragma once

#include "bShot.h"

// Calls visit(channel) for every channel of every layer of the shot, in
// order, until it answers false. The caller holds the show's lock.
template <class Visit> void gxForEachShotChannel(bShot& shot, Visit&& visit) {
    const int layers = shot.LayerCount();
    for (int l = 0; l < layers; ++l) {
        bShot::Layer layer;
        if (shot.LayerByIndex(layer, l) != 0) continue;
        const int channels = layer.ChannelCount();
        for (int c = 0; c < channels; ++c) {
            bShot::Channel channel;
            if (layer.IterateChannel(channel, c) != 0) continue;
            if (!visit(channel)) return;
        }
    }
}
