#pragma once

#include "bShot.h"

// Walks every channel of every layer of a shot: layers by index from 0 and,
// within a layer, its channels by index from 0; layers without channels are
// passed over. The shot must outlive the iterator.
//
//     bChannelIterator it(shot);
//     while (it._find_next()) use(it.Channel());
class bChannelIterator {
public:
    explicit bChannelIterator(bShot& shot) : fShot(shot) {}

    // Moves to the next channel, on to the next layer's first channel when the
    // current layer has no further one; false at the end, and from then on.
    bool _find_next();

    // The layer and channel reached; meaningful after _find_next answered true.
    bShot::Layer& Layer() { return fLayer; }
    bShot::Channel& Channel() { return fChannel; }
    int LayerIndex() const { return fLayerIndex; }
    int ChannelIndex() const { return fChannelIndex; }

private:
    bShot& fShot;
    bShot::Layer fLayer;
    bShot::Channel fChannel;
    int fLayerIndex = -1;
    int fChannelIndex = -1;
    bool fDone = false;
};
