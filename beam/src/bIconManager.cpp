#include "bIconManager.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bIcon.h"
#include "bShotUtils.h"
#include "bTheaterShow.h"
#include "clPicture.h"
#include "moClock.h"
#include "moMediaIDs.h"
#include "roEventKeys.h"
#include "roPositionSettings.h"
#include "roSnapshotMaker.h"
#include "roTheater.h"
#include "zRecord.h"

namespace {

constexpr int kPicturesAndSound = 6;
constexpr long long kTransitionLength = 1000000;
constexpr int kTransitionActionMode = 2;
constexpr int kRenderNoFrameYet = -2001;

const char* const kTransitionPictureA = "A_transition";
const char* const kTransitionPictureB = "B_transition";
const char* const kIconPosition = "icon_pos";
const char* const kThumbnailScale = "thumbnail_scale";
const char* const kTitleText = "text";

// The show's write lock for a scope.
class show_write {
public:
    explicit show_write(bTheaterShow& show) : fShow(show) { fShow.LockWrite(); }
    ~show_write() { fShow.UnlockWrite(); }
    show_write(const show_write&) = delete;
    show_write& operator=(const show_write&) = delete;

private:
    bTheaterShow& fShow;
};

class show_read {
public:
    explicit show_read(bTheaterShow& show) : fShow(show) { fShow.LockRead(); }
    ~show_read() { fShow.UnlockRead(); }
    show_read(const show_read&) = delete;
    show_read& operator=(const show_read&) = delete;

private:
    bTheaterShow& fShow;
};

bool has_source(bShot::Channel& channel, unsigned mediaType) {
    bShot::RenderInfo info;
    for (int n = 0; channel.InfoByMediaType(static_cast<int>(mediaType), info, n) == 0; ++n)
        if (info.SourceID() != 0) return true;
    return false;
}

} // namespace

bIconManager::bIconManager(bAssetManager& assets, bTheaterShow& iconShow, roSnapshotMaker& maker,
                           bIconCache& cache, clPicture* audioPicture, clPicture* missingPicture)
    : fAssets(assets), fShow(iconShow), fMaker(maker), fCache(cache), fAudioIcon(new bIcon(audioPicture)),
      fMissingIcon(new bIcon(missingPicture)) {
    fAudioIcon->AddRef();
    fMissingIcon->AddRef();

    roTheater& theater = fShow.Theater();
    show_write lock(fShow);
    fContainer = theater.CreateAuxContainer();
    bShotUtils::CreateShotUnderEventID(theater, fContainer, fShotA);
    bShotUtils::CreateShotUnderEventID(theater, fContainer, fShotB);
    if (theater.AddEvent(kRoEventTransition, fContainer, &fTransition)) {
        theater.StartAction(fTransition, 0, kTransitionLength, kTransitionActionMode);
        const int shots[2] = {fShotA.EventID(), fShotB.EventID()};
        theater.AssociateEvents(fTransition, shots, 2);
    }
    bShot::Layer layer;
    if (fShotA.GetFirstLayer(layer, true) == 0)
        for (int id = 1; id <= 3; ++id) {
            bShot::Channel channel;
            layer.ChannelByID(channel, id, true);
        }
}

bIconManager::~bIconManager() {
    for (bIcon* icon : {fAudioIcon, fMissingIcon}) {
        icon->DontDeletePicture();
        icon->Release();
        icon->Release();
    }
}

// ---------------------------------------------------------------------------
// Answers

int bIconManager::GetIconFor(int assetID, bIcon** icon, be_returned_icon* kind, be_icon_request request,
                             bool force) {
    if (!icon) return -1;
    *icon = nullptr;
    be_returned_icon ignored = kBeReturnedNotBuilt;
    if (!kind) kind = &ignored;

    zRecord asset;
    const int read = fAssets.GetAssetInformation(assetID, asset);
    if (read != 0) return read;
    const bAssetAccessorRO accessor(&asset);
    const char* key = accessor.UniqueID();
    const be_media_type type = accessor.MediaType();

    bIcon* cached = nullptr;
    fCache.Get(key, &cached);
    if (cached && (type == kBeMediaBlank || !force)) {
        *icon = cached;
        *kind = kBeReturnedPictureIcon;
        return 0;
    }

    if (request == kBeIconQuick) {
        if (cached) cached->Release();
        *kind = kBeReturnedNotBuilt;
        bIcon* answer = nullptr;
        switch (type) {
        case kBeMediaShot:
            check_shot_scene_icon(accessor, &answer, kind);
            if (*kind == kBeReturnedAudioIcon || *kind == kBeReturnedMissingIcon) {
                if (answer) answer->Release();
                answer = *kind == kBeReturnedAudioIcon ? fAudioIcon : fMissingIcon;
                answer->AddRef();
            }
            break;
        case kBeMediaLiveAudio:
            *kind = kBeReturnedAudioIcon;
            answer = fAudioIcon;
            answer->AddRef();
            break;
        case kBeMediaFile:
            if (accessor.VideoTrackCount() == 0 && accessor.AudioTrackCount() > 0) {
                *kind = kBeReturnedAudioIcon;
                answer = fAudioIcon;
                answer->AddRef();
            }
            break;
        default:
            break;
        }
        *icon = answer;
        return 0;
    }

    clPicture* picture = nullptr;
    *kind = kBeReturnedPictureIcon;
    const int status = make_icon(assetID, asset, nullptr, &picture, kind);
    bIcon* answer = nullptr;
    if (*kind == kBeReturnedMissingIcon || *kind == kBeReturnedAudioIcon) {
        if (cached) {
            cached->Release();
            fCache.Remove(key);
        }
        answer = *kind == kBeReturnedAudioIcon ? fAudioIcon : fMissingIcon;
        answer->AddRef();
    } else if (picture) {
        if (cached) {
            cached->Release();
            fCache.Remove(key);
        }
        fCache.Add(picture, key, &answer);
        fAssets.TouchAssetForRedraw(assetID);
    } else if (cached) {
        // Not rebuilt: the cached icon stays in the cache but is not the answer.
        cached->Release();
    }

    if (status != 0 && status != kRenderNoFrameYet) {
        if (answer) answer->Release();
        return status;
    }
    *icon = answer;
    return status;
}

int bIconManager::check_shot_scene_icon(const bAssetAccessorRO& asset, bIcon** icon, be_returned_icon* kind) {
    if (asset.MediaType() != kBeMediaShot) return -1;
    bShot shot;
    if (fShow.GetShotForID(asset.ShotID(), shot) != 0) return -1;
    int video = 0, audio = 0, other = 0;
    {
        show_read lock(fShow);
        shot_stream_count(shot, &video, &audio, &other);
    }
    if (video == 0) {
        *kind = audio > 0 ? kBeReturnedAudioIcon : kBeReturnedMissingIcon;
        return 0;
    }
    int scene = 0;
    {
        show_read lock(fShow);
        bShot::Layer layer;
        if (shot.GetFirstLayer(layer, false) == 0) scene = layer.SceneID();
    }
    zRecord sceneAsset;
    if (scene != 0 && fAssets.GetAssetInformation(scene, sceneAsset) == 0) {
        bIcon* found = nullptr;
        if (fCache.Get(bAssetAccessorRO(&sceneAsset).UniqueID(), &found) == 0) *icon = found;
    }
    *kind = kBeReturnedNotBuilt;
    return 0;
}

// ---------------------------------------------------------------------------
// Building

int bIconManager::make_icon(int assetID, const zRecord& asset, const char*, clPicture** picture,
                            be_returned_icon* kind) {
    if (picture) *picture = nullptr;
    be_returned_icon ignored = kBeReturnedPictureIcon;
    if (!kind) kind = &ignored;
    *kind = kBeReturnedPictureIcon;
    int event = fShotA.EventID();
    bool atTransition = false;
    int status = 0;
    switch (bAssetAccessorRO(&asset).MediaType()) {
    case kBeMediaLiveAudio:
        *kind = kBeReturnedAudioIcon;
        break;
    case kBeMediaScene:
        status = prepare_template_scene(assetID, asset);
        break;
    case kBeMediaSpecialTransition:
        status = prepare_transition(assetID, &asset);
        event = fContainer;
        atTransition = true;
        break;
    case kBeMediaTitle:
    case kBeMediaTitleTemplate:
        status = prepare_veil(assetID);
        break;
    case kBeMediaShot:
        status = prepare_shot(asset, kind, &event);
        break;
    case kBeMediaTransition:
        status = prepare_transition(assetID, nullptr);
        if (status == 0) status = prepare_transition_renderer(assetID);
        event = fContainer;
        atTransition = true;
        break;
    default:
        status = prepare_pure_media(assetID, kind);
        break;
    }
    if (*kind != kBeReturnedPictureIcon) return 0;
    if (status != 0) return status;
    if (!picture) return -1;

    const int width = roSnapshotMaker::IconWidth();
    const int height = roSnapshotMaker::IconHeight();
    auto* made = new clPicture;
    unsigned* pixels = nullptr;
    unsigned rowBytes = 0;
    if (made->Create(width, height, 0, nullptr, 1.0f) != 0 || made->LockPixels(&pixels, &rowBytes) != 0 ||
        !pixels) {
        delete made;
        return -1;
    }
    mo_time_rec at{};
    at.media_time = static_cast<long long>(fPosition * 1000000.0);
    status = fMaker.RenderTheater(fShow.Theater(), fShow.RendererList(), static_cast<int>(rowBytes) * height,
                                  pixels, event, atTransition ? &at : nullptr);
    made->UnlockPixels();
    // A picture that was not rendered would replace a good icon by nothing.
    if (status != 0 && status != kRenderNoFrameYet) {
        delete made;
        return status;
    }
    *picture = made;
    return status;
}

int bIconManager::prepare_pure_media(int assetID, be_returned_icon* kind) {
    bShot::Layer layer;
    if (fShotA.GetFirstLayer(layer, false) != 0) return -1;
    layer.SetSceneID(fMaker.DefaultSceneID());
    layer.ClearChannels();
    bShot::Channel channel;
    if (layer.ChannelA(channel, true) != 0) return -1;
    const int status = fShow.SetAssetToChannel(assetID, channel, kPicturesAndSound);
    if (status != 0) return status;
    const bool video = has_source(channel, kMoVideo);
    const bool audio = has_source(channel, kMoAudio);
    if (!video && audio) *kind = kBeReturnedAudioIcon;
    return 0;
}

int bIconManager::prepare_veil(int assetID) {
    bShot::Layer layer;
    if (fShotA.GetFirstLayer(layer, true) != 0) return -1;
    layer.ClearChannels();
    bShot::Channel channel;
    if (layer.ChannelA(channel, true) != 0) return -1;
    layer.SetSceneID(fMaker.DefaultSceneID());

    zRecord title;
    int status = fAssets.GetAssetSourceRecord(assetID, title, false, 0);
    if (status != 0) return status;
    strip_veil_text(title);
    status = fShow.SetAssetToChannel(assetID, channel, kPicturesAndSound);
    if (status != 0) return status;
    const float aspect = fShow.OutputAspectRatio();
    const float scale = static_cast<float>(title.AsInt32(kThumbnailScale, 3));
    show_write lock(fShow);
    status = bShotUtils::PositionVeilInChannel(title, channel, aspect, false, scale);
    if (status != 0) return status;
    status = channel.SetVeilRecord(title);
    // The title's renderer takes the new record at its next cue.
    if (status == 0) channel.IncrementTimestamp();
    return status;
}

int bIconManager::prepare_template_scene(int assetID, const zRecord& asset) {
    bShot::Layer layer;
    {
        show_write lock(fShow);
        if (fShotA.GetFirstLayer(layer, false) != 0) return -1;
        layer.SetSceneID(assetID);
        layer.ClearChannels();
    }
    int status = -1;
    const int inputs = bAssetAccessorRO(&asset).InputCount();
    for (int i = 0; i < inputs; ++i) {
        bShot::Channel channel;
        if (layer.ChannelByID(channel, i + 1, true) != 0) continue;
        const int placeholder = fAssets.AssetIDForChannelImages(i);
        if (placeholder != 0) status = fShow.SetAssetToChannel(placeholder, channel, kPicturesAndSound);
    }
    return status;
}

int bIconManager::prepare_shot(const zRecord& asset, be_returned_icon* kind, int* event) {
    bShot shot;
    if (fShow.GetShotForID(bAssetAccessorRO(&asset).ShotID(), shot) != 0) return -1;
    fShow.ResolveShotRenderers(shot);
    int video = 0, audio = 0, other = 0;
    shot_stream_count(shot, &video, &audio, &other);
    if (video == 0) *kind = audio > 0 ? kBeReturnedAudioIcon : kBeReturnedMissingIcon;
    *event = shot.EventID();
    return 0;
}

int bIconManager::prepare_transition(int assetID, const zRecord* asset) {
    const int scene = fMaker.DefaultSceneID();
    if (scene == 0) return -1;
    const float aspect = fShow.OutputAspectRatio();
    show_write lock(fShow);
    const struct {
        bShot* shot;
        const char* uniqueID;
        int placeholder;
    } sides[] = {{&fShotA, kTransitionPictureA, 0}, {&fShotB, kTransitionPictureB, 1}};
    for (const auto& side : sides) {
        int picture = fAssets.FindPrivateAssetForUniqueID(side.uniqueID);
        if (picture == 0) picture = fAssets.AssetIDForChannelImages(side.placeholder);
        bShot::Layer layer;
        if (side.shot->GetFirstLayer(layer, true) != 0) return -1;
        layer.ClearChannels();
        layer.SetSceneID(scene);
        bShot::Channel channel;
        if (layer.ChannelA(channel, true) != 0) return -1;
        const int status = fShow.SetAssetToChannel(picture, channel, kPicturesAndSound);
        if (status != 0) return status;
        roPositionSettings settings;
        if (channel.AssignToPositionSettings(settings) != 0) return -1;
        settings.SetRespectAspectRatio(false);
        int width = 0, height = 0;
        if (bShotUtils::GetChannelMediaSize(fShow, channel, &width, &height))
            settings.RecalculateActualFromUser(width, height, aspect, nullptr);
    }

    fPosition = 0.5f;
    if (asset) {
        fPosition = asset->AsFloat(kIconPosition, 0.5f);
        const bool special = assetID == fShow.AssetIDForCut() || assetID == fShow.AssetIDForSmooth();
        if (assetID == fShow.AssetIDForCut()) fPosition = 0.0f;
        fShow.Theater().SetInt32Property(fTransition, kRoSceneID, special ? 0 : assetID);
    }
    return 0;
}

int bIconManager::prepare_transition_renderer(int assetID) {
    roEventAccessor transition(fTransition, &fShow.Theater(), roEventAccessor::kLockPerCall, nullptr);
    transition.SetSceneID(0);
    const int renderer =
        fAssets.CountRendererForAsset(assetID) > 0 ? fAssets.GetIDForAssetRenderer(assetID, 0) : -1;
    transition.SetSourceID(renderer);
    if (fShow.ResolveAssetSourceID(assetID, renderer)) fShow.ReturnRenderer(renderer);
    return 0;
}

// ---------------------------------------------------------------------------
// Helpers

void bIconManager::shot_stream_count(bShot& shot, int* video, int* audio, int* other) {
    int counts[3] = {0, 0, 0};
    bShot::Layer layer;
    for (int l = 0; shot.LayerByIndex(layer, l) == 0; ++l) {
        bShot::Channel channel;
        for (int c = 0; layer.IterateChannel(channel, c) == 0; ++c) {
            bShot::RenderInfo info;
            for (int i = 0; channel.IterateInfo(i, info) == 0; ++i) {
                const unsigned type = static_cast<unsigned>(info.MediaType());
                ++counts[type == kMoVideo ? 0 : type == kMoAudio ? 1 : 2];
            }
        }
    }
    if (video) *video = counts[0];
    if (audio) *audio = counts[1];
    if (other) *other = counts[2];
}

void bIconManager::strip_veil_text(zRecord& record) {
    record.RemoveVariable(kTitleText);
    for (int i = 0; i < record.ChildCount(); ++i)
        if (zRecord* child = record.Child(static_cast<unsigned>(i))) strip_veil_text(*child);
}
