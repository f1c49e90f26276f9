#include "bRSTA.h"

#include "bShotUtils.h"
#include "bTheaterShow.h"
#include "moMediaRecord.h"
#include "roPositionSettings.h"
#include "roSceneList.h"
#include "roTheater.h"
#include "soVectors.h"
#include "zFloatPoint.h"
#include "zPoint.h"
#include "zRecord.h"
#include "zRect.h"
#include "zTable.h"

#include <cmath>

namespace {

constexpr unsigned kTrackBegin = z4CC("trkB");
constexpr unsigned kTrackPoint = z4CC("trkP");
constexpr unsigned kModifiers = z4CC("mods");
constexpr int kConstrain = 2;
constexpr int kScale = 4;
constexpr int kRotate = 8;

constexpr float kWidth = roPositionSettings::kFrameWidth;   // 7.2
constexpr float kHeight = roPositionSettings::kFrameHeight; // 4.8

zPoint truncated(float x, float y) {
    return zPoint(static_cast<int>(x), static_cast<int>(y));
}

// Fits the channel to its media after a change, when the layer's scene has
// vectors for the channel and the channel's renderer gives its format.
void refit(bTheaterShow& show, bShot::Layer& layer, bShot::Channel& channel, roSceneList* scenes,
           roPositionSettings& settings) {
    int width = 0, height = 0;
    if (!bShotUtils::GetChannelMediaSize(show, channel, &width, &height)) return;
    const int sceneID = layer.SceneID();
    if (sceneID == 0 || !scenes) return;
    so_vectors vectors;
    if (scenes->GetSceneVectors(sceneID, channel.ChannelID() - 1, vectors) != 0) return;
    bShot::RenderInfo info;
    moMediaRecord format;
    if (channel.VideoInfo(info, 0) != 0 || show.OutputFormatFor(info, format) != 0) return;
    int w1 = format.AsInt32(kMoWidth, 0);
    int h1 = format.AsInt32(kMoHeight, 0);
    float aspect = show.OutputAspectRatio();
    format.AlignChannelAndCanvasCoordinates(w1, h1, width, height, aspect);
    settings.RecalculateActualFromUser(width, height, aspect, &vectors);
}

} // namespace

int bRSTA::DoTrackingForChannel(const zRect& view, bTheaterShow& show, bShot::Layer& layer,
                                bShot::Channel& channel, roSceneList* scenes, const zRecord& tracking,
                                zPoint& rotationAnchor, zPoint& scaleAnchor, float& scaleAspect,
                                zPoint& positionAnchor) {
    const float w = static_cast<float>(view.right + 1 - view.left);
    const float h = static_cast<float>(view.bottom + 1 - view.top);
    zTableAutoLockWrite lock(show.Theater().Table());
    roPositionSettings settings;
    if (channel.AssignToPositionSettings(settings) != 0) return -1;
    // A view without area gives no sensible anchors or moves.
    if (w <= 0 || h <= 0) return 0;

    if (tracking.ExistsID(kTrackBegin)) {
        const zPoint c = tracking.AsPoint(kTrackBegin, zPoint());
        const zFloatPoint p = settings.GetPosition();
        const zFloatPoint r = settings.GetRotation();
        const zFloatPoint s = settings.GetUserScale();
        const float cx = static_cast<float>(c.x), cy = static_cast<float>(c.y);
        positionAnchor = truncated(cx - p.x * w / kWidth, cy - p.y * h / -kHeight);
        scaleAspect = s.y != 0.0f ? s.x / s.y : 1.0f;
        scaleAnchor = truncated(cx - (s.x - 1.0f) * w / kWidth, cy - (s.y - 1.0f) * h / kHeight);
        rotationAnchor = truncated(cx + w * r.y / kWidth, cy + h * r.x / kHeight);
        return 0;
    }
    if (!tracking.ExistsID(kTrackPoint)) return 0;

    const zPoint m = tracking.AsPoint(kTrackPoint, zPoint());
    const int modifiers = tracking.AsInt32(kModifiers, 0);
    const bool constrain = (modifiers & kConstrain) != 0;
    if (modifiers & kRotate) {
        float a = static_cast<float>(m.y - rotationAnchor.y) * kHeight / h;
        float b = static_cast<float>(m.x - rotationAnchor.x) * kWidth / w;
        if (constrain) {
            if (std::fabs(a) > std::fabs(b))
                b = 0.0f;
            else
                a = 0.0f;
        }
        settings.SetRotation(zFloatPoint(-a, -b));
    } else if (modifiers & kScale) {
        float sy = static_cast<float>(m.y - scaleAnchor.y) * kHeight / h + 1.0f;
        if (sy < 0.0f) sy = 0.0f;
        float sx = scaleAspect * sy;
        if (constrain) {
            sx = static_cast<float>(m.x - scaleAnchor.x) * kWidth / w + 1.0f;
            if (sx < 0.0f) sx = 0.0f;
        }
        settings.SetUserScale(zFloatPoint(sx, sy));
    } else {
        float px = static_cast<float>(m.x - positionAnchor.x) * kWidth / w;
        float py = static_cast<float>(m.y - positionAnchor.y) * kHeight / h;
        if (constrain) {
            if (std::fabs(px) > std::fabs(py))
                py = 0.0f;
            else
                px = 0.0f;
        }
        settings.SetPosition(zFloatPoint(px, -py));
    }
    refit(show, layer, channel, scenes, settings);
    return 0;
}

int bRSTA::DeviceAspectRatioChanged(bTheaterShow& show, bShot::Layer&, bShot::Channel& channel, float) {
    zTableAutoLockWrite lock(show.Theater().Table());
    roPositionSettings settings;
    if (channel.AssignToPositionSettings(settings) != 0) return -1;
    int width = 0, height = 0;
    if (bShotUtils::GetChannelMediaSize(show, channel, &width, &height))
        settings.RecalculateActualFromUser(width, height, show.OutputAspectRatio(), nullptr);
    return 0;
}
