// Render sessions over a show, the output aspect ratio, and fitting channel
// positions to their media and to the output's aspect ratio.
#include "bTheaterShow.h"

#include "bAssetManager.h"
#include "bRSTA.h"
#include "bShowKeys.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roEventKeys.h"
#include "roPositionSettings.h"
#include "roRenderSession.h"
#include "roRenderer.h"
#include "roSceneList.h"
#include "roTheater.h"
#include "soVectors.h"
#include "zList.h"
#include "zRecord.h"

#include <vector>

namespace {

constexpr float kShowDefaultAspectRatio = 1.5f;

class theater_write_lock {
public:
    explicit theater_write_lock(roTheater& theater) : fTheater(theater) { fTheater.LockWrite(); }
    ~theater_write_lock() { fTheater.UnlockWrite(); }
    theater_write_lock(const theater_write_lock&) = delete;
    theater_write_lock& operator=(const theater_write_lock&) = delete;

private:
    roTheater& fTheater;
};

// Calls visit(shot, layer, channel) for every channel of every archived shot.
template <class Visit> void for_each_archived_channel(bTheaterShow& show, Visit visit) {
    const int shots = show.ShotCount();
    for (int s = 0; s < shots; ++s) {
        bShot shot;
        if (show.ShotAt(s, shot) != 0) continue;
        bShot::Layer layer;
        for (int l = 0; shot.LayerByIndex(layer, l) == 0; ++l) {
            bShot::Channel channel;
            for (int c = 0; layer.IterateChannel(channel, c) == 0; ++c)
                visit(shot, layer, channel);
        }
    }
}

// A session over the live container. The live show's renderer list makes no
// renderer on a miss, and renderers idle for a while are released: the live
// shots' renderers are made again before each pass that plays the live container.
class live_session : public roRenderSession {
public:
    live_session(roBufferGroup& group, roOutputDevice& device, roTheater& theater, bTheaterShow& show,
                 roSceneList* scenes, int patronFlags)
        : roRenderSession(group, device, theater, show.RendererList(), scenes, patronFlags), fShow(show),
          fLive(theater.LiveContainer()) {}

    int PrepareRender(int renderFlags, int playingEvent) override {
        if (playingEvent == fLive || (playingEvent == 0 && PlayingEvent() == fLive))
            fShow.ResolveLiveShotRenderers();
        return roRenderSession::PrepareRender(renderFlags, playingEvent);
    }

private:
    bTheaterShow& fShow;
    int fLive;
};

} // namespace

roRenderSession* bTheaterShow::CreateSession(roBufferGroup& group, roOutputDevice& device,
                                             roSceneList* scenes, int patronFlags) {
    auto* session = new live_session(group, device, fTheater, *this, scenes, patronFlags);
    session->SetPlayingEvent(fTheater.LiveContainer());
    return session;
}

void bTheaterShow::ResolveLiveShotRenderers() {
    std::vector<int> shots;
    fTheater.LockRead();
    for (int layer = kBeMasterLayerOverlay; layer <= kBeMasterLayerLiveAudioSources; ++layer)
        if (const zRecord* container = fTheater.GetRecord(MasterLayerContainer(layer)))
            for (auto* e = container->ChildList().Head(); e; e = e->Next())
                if (e->Value()->AsInt32(kRoEventType, 0) == kRoEventGroup)
                    shots.push_back(e->Value()->RecordID());
    fTheater.UnlockRead();
    // Only misses are made, without the write lock: this runs before every
    // pass of the programme.
    roRendererList& list = RendererList();
    for (int id : shots) {
        bShot shot;
        if (GetShotForID(id, shot) != 0) continue;
        bShot::Layer layer;
        for (int l = 0; shot.LayerByIndex(layer, l) == 0; ++l) {
            bShot::Channel channel;
            for (int c = 0; layer.IterateChannel(channel, c) == 0; ++c) {
                const int asset = channel.AssetID();
                if (asset == 0) continue;
                bShot::RenderInfo info;
                for (int n = 0; channel.IterateInfo(n, info) == 0; ++n) {
                    const int rendererID = info.SourceID();
                    if (rendererID == 0 || list.BorrowRenderer(rendererID, nullptr)) continue;
                    const int count = fAssets.CountRendererForAsset(asset);
                    for (int i = 0; i < count; ++i)
                        if (fAssets.GetIDForAssetRenderer(asset, i) == rendererID)
                            check_renderer_is_available(rendererID, asset, i);
                }
            }
        }
    }
}

float bTheaterShow::OutputAspectRatio() {
    if (fAspectRatio == 0.0f) fAspectRatio = kShowDefaultAspectRatio;
    return fAspectRatio;
}

void bTheaterShow::SetOutputAspectRatio(float ratio) {
    fAspectRatio = ratio == 0.0f ? kShowDefaultAspectRatio : ratio;
}

int bTheaterShow::channel_media_size(bShot::Channel& channel, int& width, int& height) {
    width = height = 0;
    bShot::RenderInfo info;
    moMediaRecord format;
    if (channel.VideoInfo(info, 0) == 0 && OutputFormatFor(info, format) == 0) {
        width = format.Width();
        height = format.Height();
    }
    const int assetID = channel.AssetID();
    zRecord asset;
    if (assetID != 0 && fAssets.GetAssetInformation(assetID, asset) == 0) {
        const int w = asset.AsInt32(kBeSquarePixelWidth, 0);
        const int h = asset.AsInt32(kBeSquarePixelHeight, 0);
        if (w > 0 && h > 0) {
            width = w;
            height = h;
        }
    }
    return width > 0 && height > 0 ? 0 : -1;
}

// The renderer's own size (w1 x h1) against the media's square-pixel size:
// the channel size and the aspect the position settings are computed for.
void bTheaterShow::fit_channel_to_media(bShot::Channel& channel, roRenderer& renderer, int assetID) {
    roPositionSettings settings;
    if (channel.AssignToPositionSettings(settings) != 0) return;
    moMediaRecord format;
    renderer.OutputFormat(format, 0);
    int w1 = format.AsInt32(kMoWidth, 0);
    int h1 = format.AsInt32(kMoHeight, 0);
    if (w1 == 0 || h1 == 0) return;
    int w2 = w1, h2 = h1;
    zRecord asset;
    if (fAssets.GetAssetInformation(assetID, asset) == 0) {
        const int w = asset.AsInt32(kBeSquarePixelWidth, 0);
        const int h = asset.AsInt32(kBeSquarePixelHeight, 0);
        if (w > 0 && h > 0) {
            w2 = w;
            h2 = h;
        }
    }
    settings.SetRespectAspectRatio(true);
    float aspect = OutputAspectRatio();
    format.AlignChannelAndCanvasCoordinates(w1, h1, w2, h2, aspect);
    settings.RecalculateActualFromUser(w2, h2, aspect, nullptr);
}

int bTheaterShow::RebuildAspectRatioForAsset(int assetID) {
    if (!fScenes) return 0;
    for_each_archived_channel(*this, [&](bShot&, bShot::Layer& layer, bShot::Channel& channel) {
        const int sceneID = layer.SceneID();
        if (sceneID == 0) return;
        const int channelAsset = channel.AssetID();
        if (assetID != -1 && channelAsset != assetID) return;
        theater_write_lock lock(fTheater);
        roPositionSettings settings;
        if (channel.AssignToPositionSettings(settings) != 0) return;
        if (channelAsset != assetID && !settings.RespectAspectRatio()) return;
        int mediaW = 0, mediaH = 0;
        if (channel_media_size(channel, mediaW, mediaH) != 0) return;
        so_vectors vectors;
        if (fScenes->GetSceneVectors(sceneID, channel.ChannelID() - 1, vectors) != 0) return;
        float aspect = OutputAspectRatio();
        int w = mediaW, h = mediaH;
        bShot::RenderInfo info;
        if (channel.VideoInfo(info, 0) == 0) {
            moMediaRecord format;
            if (OutputFormatFor(info, format) != 0) {
                format.SetInt32(kMoWidth, mediaW);
                format.SetInt32(kMoHeight, mediaH);
            }
            int w1 = format.AsInt32(kMoWidth, 0);
            int h1 = format.AsInt32(kMoHeight, 0);
            format.AlignChannelAndCanvasCoordinates(w1, h1, w, h, aspect);
        }
        settings.RecalculateActualFromUser(w, h, aspect, &vectors);
    });
    return 0;
}

int bTheaterShow::DeviceAspectRatioChanged(int deviceAssetID, float ratio, zList<int>& shots) {
    // The channel tracker refits, as it does after a drag in a video view.
    for_each_archived_channel(*this, [&](bShot& shot, bShot::Layer& layer, bShot::Channel& channel) {
        if (channel.AssetID() != deviceAssetID) return;
        bRSTA::DeviceAspectRatioChanged(*this, layer, channel, ratio);
        shots.Append(shot.EventID());
    });
    return 0;
}

int bTheaterShow::Convert_PostRendererCreation(int version, bool large) {
    theater_write_lock lock(fTheater);
    for_each_archived_channel(*this, [&](bShot&, bShot::Layer& layer, bShot::Channel& channel) {
        int w = 0, h = 0;
        if (channel_media_size(channel, w, h) != 0) return;
        roPositionSettings settings;
        if (channel.AssignToPositionSettings(settings) != 0) return;
        so_vectors vectors;
        const int sceneID = layer.SceneID();
        const bool placed = fScenes && sceneID != 0 &&
                            fScenes->GetSceneVectors(sceneID, channel.ChannelID() - 1, vectors) == 0;
        settings.Convert_PostRendererCreation(version, w, h, placed ? &vectors : nullptr, large);
    });
    return 0;
}
