#include "bChannelIterator.h"

bool bChannelIterator::_find_next() {
    if (fDone) return false;
    if (fLayerIndex >= 0 && fLayer.IterateChannel(fChannel, fChannelIndex + 1) == 0) {
        ++fChannelIndex;
        return true;
    }
    for (;;) {
        if (fShot.LayerByIndex(fLayer, fLayerIndex + 1) != 0) {
            fDone = true;
            return false;
        }
        ++fLayerIndex;
        if (fLayer.IterateChannel(fChannel, 0) == 0) {
            fChannelIndex = 0;
            return true;
        }
    }
}
