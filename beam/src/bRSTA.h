#pragma once

#include "bShot.h"

class bTheaterShow;
class roSceneList;
class zPoint;
class zRecord;
class zRect;

// Turns mouse tracks in a video view into a channel's position, scale and
// rotation, and refits channels. No state: the caller keeps the anchors from
// the start of a drag to its moves.
class bRSTA {
public:
    // A tracking record with 'trkB' starts a drag: the anchors are written
    // from the channel's settings. One with 'trkP' moves: 'mods' bit 8
    // rotates, bit 4 scales, otherwise the channel moves; bit 2 constrains.
    // The view rectangle is in pixels, edges included. 0, or -1 when the
    // channel has no position settings.
    static int DoTrackingForChannel(const zRect& view, bTheaterShow& show, bShot::Layer& layer,
                                    bShot::Channel& channel, roSceneList* scenes, const zRecord& tracking,
                                    zPoint& rotationAnchor, zPoint& scaleAnchor, float& scaleAspect,
                                    zPoint& positionAnchor);
    // Refits the channel to its media size at the show's output aspect
    // ratio (the new ratio itself is not needed). 0, or -1 without settings.
    static int DeviceAspectRatioChanged(bTheaterShow& show, bShot::Layer& layer, bShot::Channel& channel,
                                        float ratio);
};
