#include "bShotUtils.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bChannelIterator.h"
#include "bShotTemplateManager.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "bTheaterTimings.h"
#include "clRecordKeys.h"
#include "ePatois.h"
#include "moClock.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roEventKeys.h"
#include "roPositionSettings.h"
#include "roRenderer.h"
#include "roRendererList.h"
#include "roTheater.h"
#include "zFSPath.h"
#include "zIDGenerator.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"

#include <cstring>

namespace {

// Kind masks of the show's asset-to-channel operation.
constexpr int kSoundOnly = 2;
constexpr int kSoundAndPictures = 6;

class show_lock {
public:
    show_lock(bTheaterShow& show, bool write) : fShow(show), fWrite(write) {
        if (fWrite)
            fShow.LockWrite();
        else
            fShow.LockRead();
    }
    ~show_lock() {
        if (fWrite)
            fShow.UnlockWrite();
        else
            fShow.UnlockRead();
    }
    show_lock(const show_lock&) = delete;
    show_lock& operator=(const show_lock&) = delete;

private:
    bTheaterShow& fShow;
    bool fWrite;
};

// A copy of the asset's record; false for id 0 or an asset not held.
bool read_asset(bAssetManager& assets, int assetID, zRecord& out) {
    return assetID != 0 && assets.GetAssetInformation(assetID, out) == 0;
}

bool same_text(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

bool contains(const char* text, const char* part) {
    return text && part && *part && std::strstr(text, part) != nullptr;
}

// Visits the shot's channels, layers and channels in index order, until the
// visitor answers true; answers whether it did.
template <class Visit> bool for_each_channel(bShot& shot, Visit&& visit) {
    bChannelIterator it(shot);
    while (it._find_next())
        if (visit(it.Channel())) return true;
    return false;
}

template <class Visit> void for_each_shot(bTheaterShow& show, Visit&& visit) {
    bShot shot;
    for (int n = 0; show.ShotAt(n, shot) == 0; ++n)
        visit(shot);
}

// The n-th channel of the shot over all its layers, counted from 1.
bool nth_channel(bShot& shot, int index, bShot::Channel& out) {
    int seen = 0;
    return index > 0 && for_each_channel(shot, [&](bShot::Channel& channel) {
               if (++seen != index) return false;
               out = channel;
               return true;
           });
}

bool first_channel_showing(bShot& shot, int assetID, bShot::Channel& out) {
    return for_each_channel(shot, [&](bShot::Channel& channel) {
        if (channel.AssetID() != assetID) return false;
        out = channel;
        return true;
    });
}

// A live source: of the single kind, or of several renderers with at least
// one track of the kind.
bool is_live_kind(const bAssetAccessorRO& asset, be_media_type single, int tracks) {
    const be_media_type type = asset.MediaType();
    return type == single || (type == kBeMediaLiveMultiple && tracks > 0);
}

// A device of the machine itself rather than one a plug-in provides.
bool is_system_device(const bAssetAccessorRO& asset) {
    return same_text(asset.Type(), "capture") ||
           contains(asset.UniqueID(), ePatois::Lookup("av_source_systemdevices"));
}

int set_created_for_layer(bAssetManager& assets, int shotAssetID, int masterLayer, bool specialBlank) {
    zRecord change;
    bAssetAccessor access(&change);
    access.SetCreatedForLayer(masterLayer);
    if (specialBlank) access.SetSpecialBlankShot(true);
    return assets.UpdateAssetInformation(shotAssetID, change);
}

// The asset's name and a new unique id base, when the asset has none.
const char* base_or_new(const char* uniqueID, zString& made) {
    if (uniqueID && *uniqueID) return uniqueID;
    return zIDGenerator::GenerateUUID(made);
}

// Applies the change to the channel's video and audio render infos that
// play something, for every channel whose asset can be read.
template <class Change> int change_shot_infos(bAssetManager& assets, bShot& shot, Change&& change) {
    for_each_channel(shot, [&](bShot::Channel& channel) {
        zRecord asset;
        if (!read_asset(assets, channel.AssetID(), asset)) return false;
        bShot::RenderInfo info;
        if (channel.VideoInfo(info, 0) == 0 && info.SourceID() != 0) change(info);
        if (channel.AudioInfo(info, 0) == 0 && info.SourceID() != 0) change(info);
        return false;
    });
    return 0;
}

constexpr int kUnsetPlayFlags = 6;

} // namespace

// ---------------------------------------------------------------------------
// Creating shots

int bShotUtils::CreateBlankShot(bAssetManager& assets, bTheaterShow& show, int* shotID, int* shotAssetID, int,
                                const be_master_layer* masterLayer, bool specialBlank, bool isPrivate) {
    if (shotID) *shotID = 0;
    if (shotAssetID) *shotAssetID = 0;
    bShot shot;
    {
        show_lock lock(show, true);
        if (show.CreateNewShot(shot, false) != 0) return -1;
    }
    if (shotID) *shotID = shot.EventID();
    zString base;
    zIDGenerator::GenerateUUID(base);
    const char* name = ePatois::Lookup(specialBlank ? "special_blank_shot" : "new_shot_name");
    int assetID = 0;
    int result = 0;
    {
        zTableAutoLockWrite lock(&assets);
        zRecord extra;
        result = add_asset_shot(assets, name, base.Str(), shot.EventID(), &assetID, &extra, isPrivate);
    }
    if (result != 0) return result;
    shot.SetAssetID(assetID);
    if (shotAssetID) *shotAssetID = assetID;
    if (masterLayer) set_created_for_layer(assets, assetID, *masterLayer, specialBlank);
    return result;
}

int bShotUtils::add_asset_shot(bAssetManager& assets, const char* name, const char* uniqueIDBase, int shotID,
                               int* shotAssetID, zRecord* extra, bool isPrivate) {
    if (shotAssetID) *shotAssetID = 0;
    zRecord record;
    bAssetAccessor access(&record);
    if (name) access.SetName(name);
    zString uniqueID(uniqueIDBase ? uniqueIDBase : "");
    uniqueID += "_shot";
    access.SetUniqueID(uniqueID.Str());
    access.SetType("shot");
    access.SetMediaType(kBeMediaShot);
    access.SetShotID(shotID);
    if (isPrivate) return assets.AddPrivateAsset(record, shotAssetID);
    return assets.AddAsset(record, shotAssetID, extra, false);
}

int bShotUtils::create_shot(bTheaterShow& show, int assetID, int sceneID, bShot& shot) {
    if (show.CreateNewShot(shot, false) != 0) return -1;
    bShot::Layer layer;
    if (shot.CreateLayer(layer) != 0) return -1;
    layer.SetZOrder(1, true);
    bShot::Channel channel;
    if (layer.ChannelA(channel, true) != 0) return -1;
    zRecord asset;
    read_asset(show.AssetManager(), assetID, asset);
    if (bAssetAccessorRO(&asset).IsAudioOnly()) return show.SetAssetToChannel(assetID, channel, kSoundOnly);
    layer.SetSceneID(sceneID);
    layer.SetTemplateTag(1);
    shot.SetTemplateUUID(bShotTemplateManager::FullScreenTemplateUUID());
    return show.SetAssetToChannel(assetID, channel, kSoundAndPictures);
}

int bShotUtils::create_shot_and_asset(int assetID, bAssetManager& assets, bTheaterShow& show, int sceneID,
                                      const bAssetAccessorRO& asset) {
    bShot shot;
    int result = create_shot(show, assetID, sceneID, shot);
    if (result != 0) return result;
    zString made;
    int shotAssetID = 0;
    result = add_asset_shot(assets, asset.Name(), base_or_new(asset.UniqueID(), made), shot.EventID(),
                            &shotAssetID, nullptr, false);
    if (result != 0) return result;
    shot.SetAssetID(shotAssetID);
    UpdateShotAssetDescription(assets, shotAssetID, shot);
    return set_created_for_layer(assets, shotAssetID, kBeMasterLayerNormal, false);
}

int bShotUtils::CreateShotForAssetWithDefaults(int assetID, bAssetManager& assets, bTheaterShow& show,
                                               int sceneID, be_master_layer masterLayer, const char* name,
                                               int* shotAssetID) {
    if (shotAssetID) *shotAssetID = 0;
    zRecord record;
    if (!read_asset(assets, assetID, record)) return -1;
    bShot shot;
    int result = create_shot(show, assetID, sceneID, shot);
    if (result != 0) return result;
    zString base;
    zIDGenerator::GenerateUUID(base);
    int id = 0;
    result = add_asset_shot(assets, name ? name : bAssetAccessorRO(&record).Name(), base.Str(),
                            shot.EventID(), &id, nullptr, false);
    if (shotAssetID) *shotAssetID = result == 0 ? id : 0;
    if (result != 0) return result;
    shot.SetAssetID(id);
    UpdateShotAssetDescription(assets, id, shot);
    return set_created_for_layer(assets, id, masterLayer, false);
}

int bShotUtils::CreateShotForCaptureAsset(int assetID, bAssetManager& assets, bTheaterShow& show,
                                          int sceneID) {
    zRecord record;
    if (!read_asset(assets, assetID, record)) return -1;
    const bAssetAccessorRO asset(&record);
    const be_media_type type = asset.MediaType();
    if (type != kBeMediaLiveVideo && type != kBeMediaLiveAudio && type != kBeMediaLiveMultiple) return 0;
    int result = create_shot_and_asset(assetID, assets, show, sceneID, asset);
    if (result != 0 || type != kBeMediaLiveMultiple) return result;
    // The sound of a device with pictures also gets a shot of its own.
    zRecord soundRecord;
    bAssetAccessor sound(&soundRecord);
    zString name(asset.Name() ? asset.Name() : "");
    name += " Audio";
    sound.SetName(name.Str());
    zString made;
    zString uniqueID(base_or_new(asset.UniqueID(), made));
    uniqueID += "_audio_shot";
    sound.SetUniqueID(uniqueID.Str());
    return create_shot_and_asset(assetID, assets, show, sceneID, sound);
}

int bShotUtils::LoadCaptureDevicesIntoShot(bAssetManager& assets, bTheaterShow& show, int sceneID,
                                           int onlyAssetID) {
    show_lock lock(show, true);
    if (onlyAssetID != 0) return CreateShotForCaptureAsset(onlyAssetID, assets, show, sceneID) == 0 ? 1 : 0;
    // The shot assets made on the way join the manager's list: only the
    // assets there before are visited.
    zList<int> present;
    for (int n = 0, id = 0; (id = assets.AssetAt(n, 0)) != 0; ++n)
        present.Append(id);
    int succeeded = 0;
    for (int id : present)
        if (CreateShotForCaptureAsset(id, assets, show, sceneID) == 0) ++succeeded;
    return succeeded;
}

int bShotUtils::LoadIntoShot(const char* path, bTheaterShow& show, int* shotAssetID, int sceneID,
                             ePurse* purse, const be_master_layer* masterLayer, bool deriveLayer,
                             int* fileAssetID, bool collectErrors, zRecord* errors) {
    if (shotAssetID) *shotAssetID = 0;
    if (fileAssetID) *fileAssetID = 0;
    bAssetManager& assets = show.AssetManager();
    // The file may already be an asset that other shots show: only one
    // added here is taken back on failure.
    const int existing = path ? assets.FindAssetForURL(path) : 0;
    int fileID = 0;
    int result = bAssetUtils::AddFileAsset(&assets, path, purse, &fileID, nullptr, collectErrors, errors);
    if (result != 0) return result;
    if (fileAssetID) *fileAssetID = fileID;

    bShot shot;
    int shotAsset = 0;
    {
        show_lock lock(show, true);
        result = create_shot(show, fileID, sceneID, shot);
        if (result == 0) {
            zString base;
            zIDGenerator::GenerateUUID(base);
            result = add_asset_shot(assets, zFSPath(path).GetLeaf(), base.Str(), shot.EventID(), &shotAsset,
                                    nullptr, false);
            if (result == 0) shot.SetAssetID(shotAsset);
        }
    }
    if (result != 0) {
        if (fileID != existing) assets.RemoveAsset(fileID);
        return result;
    }
    if (shotAssetID) *shotAssetID = shotAsset;
    UpdateShotAssetDescription(assets, shotAsset, shot);
    if (masterLayer) return set_created_for_layer(assets, shotAsset, *masterLayer, false);
    if (!deriveLayer) return 0;
    zRecord record;
    read_asset(assets, shotAsset, record);
    const bAssetAccessorRO counts(&record);
    int layer = 0;
    if (counts.AlphaChannelTrackCount() > 0)
        layer = kBeMasterLayerOverlay;
    else if (counts.VideoTrackCount() > 0 || counts.StillImageTrackCount() > 0)
        layer = kBeMasterLayerNormal;
    else if (counts.AudioTrackCount() > 0)
        layer = kBeMasterLayerAudio;
    return layer != 0 ? set_created_for_layer(assets, shotAsset, layer, false) : 0;
}

int bShotUtils::CreateShotUnderEventID(roTheater& theater, int parentID, bShot& shot) {
    int id = 0;
    theater.LockWrite();
    const bool added = theater.AddEvent(kRoEventGroup, parentID, &id, 0, 0, 0);
    theater.UnlockWrite();
    if (!added) return -1;
    shot.Set(id, &theater, roEventAccessor::kLockPerCall, nullptr);
    return 0;
}

bool bShotUtils::GetOrCreateLiveAudioSourcesShot(bTheaterShow& show, bShot& shot) {
    bAssetManager& assets = show.AssetManager();
    show_lock lock(show, true);
    int found = 0;
    bShot candidate;
    for (int n = 0; found == 0 && show.ShotAt(n, candidate) == 0; ++n) {
        zRecord record;
        if (read_asset(assets, candidate.AssetID(), record) &&
            bAssetAccessorRO(&record).CreatedForLayer() == kBeMasterLayerLiveAudioSources)
            found = candidate.EventID();
    }
    if (found != 0) return show.GetShotForID(found, shot) == 0;

    const be_master_layer layer = kBeMasterLayerLiveAudioSources;
    int shotID = 0, shotAssetID = 0;
    CreateBlankShot(assets, show, &shotID, &shotAssetID, 0, &layer, false, false);
    if (shotID == 0 || show.GetShotForID(shotID, shot) != 0) return false;
    zRecord record;
    if (read_asset(assets, shotAssetID, record))
        if (const char* uniqueID = bAssetAccessorRO(&record).UniqueID()) shot.SetUniqueID(uniqueID);
    return true;
}

void bShotUtils::CreateRPCShot(bAssetManager& assets, bTheaterShow& show, int* shotID, int remoteAssetID,
                               int sceneID, const be_master_layer* masterLayer) {
    if (shotID) *shotID = 0;
    const be_master_layer layer = masterLayer ? *masterLayer : kBeMasterLayerNormal;
    int id = 0, shotAssetID = 0;
    if (CreateBlankShot(assets, show, &id, &shotAssetID, 0, &layer, false, false) != 0 || id == 0) return;
    zRecord name;
    bAssetAccessor(&name).SetName(ePatois::Lookup("rv_shot_name"));
    assets.UpdateAssetInformation(shotAssetID, name);
    bShot shot;
    bShot::Layer first;
    bShot::Channel channel;
    if (show.GetShotForID(id, shot) == 0 && shot.GetFirstLayer(first, true) == 0) {
        first.SetTemplateTag(1);
        if (first.ChannelA(channel, true) == 0) {
            first.SetSceneID(sceneID);
            show.SetAssetToChannel(remoteAssetID, channel, kSoundAndPictures);
        }
    }
    if (shotID) *shotID = id;
}

int bShotUtils::DeleteShot(bAssetManager& assets, bTheaterShow& show, int shotAssetID) {
    zRecord record;
    if (!read_asset(assets, shotAssetID, record)) return -1;
    const int shotID = bAssetAccessorRO(&record).ShotID();
    if (shotID == 0) return -1;
    show.DeleteShot(shotID);
    return assets.RemoveAsset(shotAssetID);
}

int bShotUtils::MoveShotToLayer(bAssetManager& assets, int shotAssetID, be_master_layer masterLayer) {
    return set_created_for_layer(assets, shotAssetID, masterLayer, false);
}

int bShotUtils::UpdateShotAssetDescription(bAssetManager& assets, int shotAssetID, bShot& shot) {
    int video = 0, audio = 0, titles = 0, stills = 0, alpha = 0;
    for_each_channel(shot, [&](bShot::Channel& channel) {
        zRecord record;
        if (!read_asset(assets, channel.AssetID(), record)) return false;
        const bAssetAccessorRO asset(&record);
        video += asset.VideoTrackCount();
        audio += asset.AudioTrackCount();
        titles += asset.VeilTrackCount();
        stills += asset.StillImageTrackCount();
        alpha += asset.AlphaChannelTrackCount();
        return false;
    });
    zRecord counts;
    counts.SetInt32(kMoAudioTracks, audio);
    counts.SetInt32(kMoVideoTracks, video);
    counts.SetInt32(kMoStillImageTracks, stills);
    counts.SetInt32(kBeVeilTrackCount, titles);
    counts.SetInt32(kBeAlphaTrackCount, alpha);
    return assets.UpdateAssetInformation(shotAssetID, counts);
}

int bShotUtils::GetShotForShotAssetID(bTheaterShow& show, int shotAssetID, bShot& shot) {
    zRecord record;
    if (!read_asset(show.AssetManager(), shotAssetID, record)) return -1;
    const int shotID = bAssetAccessorRO(&record).ShotID();
    if (shotID == 0) return -1;
    return show.GetShotForID(shotID, shot);
}

// ---------------------------------------------------------------------------
// Questions about assets and shots

bool bShotUtils::IsSpecialBlankShot(bAssetManager& assets, int assetID) {
    zRecord record;
    return read_asset(assets, assetID, record) && bAssetAccessorRO(&record).IsSpecialBlankShot();
}

bool bShotUtils::IsMicrophoneAsset(bAssetManager& assets, int assetID) {
    zRecord record;
    if (!read_asset(assets, assetID, record)) return false;
    const bAssetAccessorRO asset(&record);
    return is_live_kind(asset, kBeMediaLiveAudio, asset.AudioTrackCount()) && is_system_device(asset);
}

bool bShotUtils::IsCameraAsset(bAssetManager& assets, int assetID) {
    zRecord record;
    if (!read_asset(assets, assetID, record)) return false;
    const bAssetAccessorRO asset(&record);
    return is_live_kind(asset, kBeMediaLiveVideo, asset.VideoTrackCount()) && is_system_device(asset);
}

bool bShotUtils::IsLiveVideoAsset(bAssetManager& assets, int assetID) {
    zRecord record;
    if (!read_asset(assets, assetID, record)) return false;
    const bAssetAccessorRO asset(&record);
    return is_live_kind(asset, kBeMediaLiveVideo, asset.VideoTrackCount()) &&
           (same_text(asset.Type(), "capture") || same_text(asset.Type(), "gxSourcesManager"));
}

bool bShotUtils::IsLiveAsset(bAssetManager& assets, int assetID) {
    zRecord record;
    if (!read_asset(assets, assetID, record)) return false;
    const bAssetAccessorRO asset(&record);
    if (contains(asset.Name(), "Placeholder") || contains(asset.Name(), "Set")) return true;
    return asset.MediaType() != kBeMediaFile;
}

bool bShotUtils::IsGlimmerpostAsset(bAssetManager& assets, int assetID) {
    zRecord record;
    return read_asset(assets, assetID, record) && bAssetAccessorRO(&record).IsGlimmerpost();
}

bool bShotUtils::ReplayAsset(bAssetManager& assets, int assetID, zString* url) {
    zRecord record;
    if (!read_asset(assets, assetID, record)) return false;
    const bAssetAccessorRO asset(&record);
    if (asset.MediaType() != kBeMediaFile || !asset.URL() || !zFSPath::HasExtension(asset.URL(), "hreplay"))
        return false;
    if (url) *url = asset.URL();
    return true;
}

bool bShotUtils::ShotHasAnyLiveVideoAssets(bTheaterShow& show, bShot& shot) {
    return for_each_channel(shot, [&](bShot::Channel& channel) {
        return IsLiveVideoAsset(show.AssetManager(), channel.AssetID());
    });
}

bool bShotUtils::ShotHasReplayAsset(bTheaterShow& show, bShot& shot) {
    return for_each_channel(shot, [&](bShot::Channel& channel) {
        return ReplayAsset(show.AssetManager(), channel.AssetID(), nullptr);
    });
}

bool bShotUtils::ShotHasAnyAudioAssets(bTheaterShow& show, bShot& shot) {
    return for_each_channel(shot, [&](bShot::Channel& channel) {
        zRecord record;
        return read_asset(show.AssetManager(), channel.AssetID(), record) &&
               bAssetAccessorRO(&record).AudioTrackCount() > 0;
    });
}

bool bShotUtils::DoesShotContainMicrophoneOrPresenter(bTheaterShow& show, bShot& shot) {
    show_lock lock(show, true);
    return for_each_channel(shot, [&](bShot::Channel& channel) {
        const int assetID = channel.AssetID();
        return assetID != 0 && (IsMicrophoneAsset(show.AssetManager(), assetID) ||
                                IsGlimmerpostAsset(show.AssetManager(), assetID));
    });
}

bool bShotUtils::IsMicrophoneOrPresenterLive(bTheaterShow& show) {
    show_lock lock(show, true);
    for (be_master_layer layer : kBeShotMasterLayers) {
        bShot live;
        if (show.GetLiveShot(live, layer) == 0 && DoesShotContainMicrophoneOrPresenter(show, live))
            return true;
    }
    return false;
}

int bShotUtils::GetRPCShotInfo(bAssetManager& assets, bShot& shot, zString& host) {
    const bool found = for_each_channel(shot, [&](bShot::Channel& channel) {
        return bAssetUtils::GetRPCAsset(&assets, channel.AssetID(), host) == 0;
    });
    return found ? 0 : -1;
}

int bShotUtils::GetShotsReferencingChannelAsset(bTheaterShow& show, int assetID, zList<int>& shotAssets) {
    show_lock lock(show, false);
    for_each_shot(show, [&](bShot& shot) {
        const bool shows =
            for_each_channel(shot, [&](bShot::Channel& channel) { return channel.AssetID() == assetID; });
        const int shotAsset = shot.AssetID();
        if (shows && !shotAssets.Contains(shotAsset)) shotAssets.Append(shotAsset);
    });
    return 0;
}

bool bShotUtils::FindMatchingChannel(bShot& first, bShot::Channel& channel, bShot& second,
                                     bShot::Channel& match) {
    const int source = channel.SourceID();
    int before = 0;
    for_each_channel(first, [&](bShot::Channel& c) {
        if (c.EventID() == channel.EventID()) return true;
        if (c.SourceID() == source) ++before;
        return false;
    });
    int seen = 0;
    return for_each_channel(second, [&](bShot::Channel& c) {
        if (c.SourceID() != source || seen++ != before) return false;
        match.Set(c.EventID(), c.Theater(), roEventAccessor::kLockPerCall, nullptr);
        return true;
    });
}

// ---------------------------------------------------------------------------
// Editing

int bShotUtils::ResetPosition(bTheaterShow& show, bShotTemplateManager& templates, bShot& shot,
                              bShot::Layer& layer) {
    bShot::Channel channel;
    if (layer.ChannelA(channel, false) != 0) return -1;
    be_media_type type = kBeMediaUndetermined;
    const int assetID = channel.AssetID();
    if (assetID != 0) show.AssetManager().GetAssetMediaType(assetID, &type);
    if (type == kBeMediaTitle || type == kBeMediaTitleTemplate) {
        zRecord title;
        channel.GetVeilRecord(title);
        show_lock lock(show, true);
        return PositionVeilInChannel(title, channel, show.OutputAspectRatio(), false, 1.0f);
    }
    zString uuid;
    const int tag = layer.TemplateTag();
    if (shot.TemplateUUID(uuid) == 0 && tag > 0) {
        templates.ApplyTemplateToLayerForTag(templates.TemplateForUUID(uuid.Str()), tag, layer, show);
        return 0;
    }
    show_lock lock(show, true);
    roPositionSettings settings;
    if (channel.AssignToPositionSettings(settings) != 0) return -1;
    settings.SetRotation(zFloatPoint(0, 0));
    settings.SetUserScale(zFloatPoint(1, 1));
    settings.SetPosition(zFloatPoint(0, 0));
    int width = 0, height = 0;
    if (GetChannelMediaSize(show, channel, &width, &height))
        settings.RecalculateActualFromUser(width, height, show.OutputAspectRatio(), nullptr);
    return 0;
}

int bShotUtils::PositionVeilInChannel(const zRecord& title, bShot::Channel& channel, float aspectRatio, bool,
                                      float userScale) {
    roPositionSettings settings;
    if (channel.AssignToPositionSettings(settings) != 0) return -1;
    const char* position = title.AsCString(clKeys::kDefaultPosition, "bl");
    if (!position) return -1;
    const int width = title.AsInt32(clKeys::kWidth, 0);
    const int height = title.AsInt32(clKeys::kHeight, 0);
    settings.SetRotation(zFloatPoint(0, 0));
    settings.SetUserScale(zFloatPoint(userScale, userScale));
    settings.SetRespectAspectRatio(true);
    unsigned anchors = 0;
    if (std::strchr(position, 'l')) anchors |= 0x10;
    if (std::strchr(position, 'r')) anchors |= 0x40;
    if (std::strchr(position, 't')) anchors |= 0x100;
    if (std::strchr(position, 'b')) anchors |= 0x4;
    settings.NudgePositionTo(anchors, width, height, aspectRatio, nullptr);
    settings.RecalculateActualFromUser(width, height, aspectRatio, nullptr);
    return 0;
}

bool bShotUtils::GetChannelRenderSize(bTheaterShow& show, bShot::Channel& channel, int* width, int* height) {
    zRecord title;
    if (channel.GetVeilRecord(title) == 0) show.SetAssetSource(channel.AssetID(), title, nullptr, 0);
    bShot::RenderInfo info;
    if (channel.VideoInfo(info, 0) != 0 || info.SourceID() == 0) return false;
    moMediaRecord format;
    if (show.AssetManager().GetFormatForRenderer(info.SourceID(), format) != 0) return false;
    if (width) *width = format.Width();
    if (height) *height = format.Height();
    return true;
}

bool bShotUtils::GetChannelMediaSize(bTheaterShow& show, bShot::Channel& channel, int* width, int* height) {
    bool known = GetChannelRenderSize(show, channel, width, height);
    zRecord record;
    if (read_asset(show.AssetManager(), channel.AssetID(), record)) {
        const int w = record.AsInt32(kBeSquarePixelWidth, 0);
        const int h = record.AsInt32(kBeSquarePixelHeight, 0);
        if (w != 0 && h != 0) {
            if (width) *width = w;
            if (height) *height = h;
            known = true;
        }
    }
    return known;
}

bool bShotUtils::SetAssetByTag(bTheaterShow& show, bShot& shot, int templateTag, int assetID) {
    bShot::Layer layer;
    for (int l = 0; shot.LayerByIndex(layer, l) == 0; ++l) {
        bShot::Channel channel;
        if (layer.ChannelA(channel, false) != 0 || layer.TemplateTag() != templateTag) continue;
        show_lock lock(show, true);
        show.SetAssetToChannel(assetID, channel, kSoundAndPictures);
        return true;
    }
    return false;
}

int bShotUtils::ReplaceAssetReferences(bTheaterShow& show, int oldAssetID, int newAssetID) {
    show_lock lock(show, true);
    for_each_shot(show, [&](bShot& shot) {
        for_each_channel(shot, [&](bShot::Channel& channel) {
            if (channel.AssetID() != oldAssetID) return false;
            show.SetAssetToChannel(newAssetID, channel, kSoundAndPictures);
            show.Shot_SignalChange(shot.EventID(), nullptr);
            return false;
        });
    });
    return 0;
}

int bShotUtils::UpdateChangedAsset(bTheaterShow& show, int assetID) {
    return ReplaceAssetReferences(show, assetID, assetID);
}

int bShotUtils::RemoveReferencesToAsset(int assetID, bTheaterShow& show) {
    // Empty channels have source 0: they must not all get the picture.
    if (assetID == 0) return -1;
    const int missing = show.AssetManager().MissingImageAssetID();
    show_lock lock(show, true);
    auto replace = [&](bShot& shot) {
        bool replaced = false;
        for_each_channel(shot, [&](bShot::Channel& channel) {
            if (channel.SourceID() != assetID) return false;
            show.SetAssetToChannel(missing, channel, kSoundAndPictures);
            replaced = true;
            return false;
        });
        return replaced;
    };
    for_each_shot(show, [&](bShot& shot) {
        if (replace(shot)) show.Shot_SignalChange(shot.EventID(), nullptr);
    });
    for (be_master_layer layer : kBeShotMasterLayers) {
        bShot live;
        if (show.GetLiveShot(live, layer) == 0) replace(live);
    }
    return 0;
}

int bShotUtils::RefreshZOrder(bShot& shot) {
    if (shot.SortLayersByZOrder() != 0) return -1;
    bShot::Layer layer;
    for (int l = 0; shot.LayerByIndex(layer, l) == 0; ++l)
        layer.SetZOrder(l * 10 + 5, true);
    return 0;
}

// ---------------------------------------------------------------------------
// Play attributes of file media

bool bShotUtils::PlayFlagForChannel(bAssetManager& assets, bShot::Channel& channel, int* audioFlags,
                                    int* videoFlags) {
    zRecord record;
    if (!read_asset(assets, channel.AssetID(), record)) return false;
    bShot::RenderInfo info;
    if (videoFlags && channel.VideoInfo(info, 0) == 0 && info.SourceID() != 0)
        *videoFlags = info.PlayFlags(kUnsetPlayFlags);
    if (audioFlags && channel.AudioInfo(info, 0) == 0 && info.SourceID() != 0)
        *audioFlags = info.PlayFlags(kUnsetPlayFlags);
    return true;
}

int bShotUtils::DisablePlayFlagForShot(bAssetManager& assets, bShot& shot, int mask) {
    return change_shot_infos(assets, shot, [mask](bShot::RenderInfo& info) {
        info.SetPlayFlags(info.PlayFlags(kUnsetPlayFlags) & ~mask);
    });
}

int bShotUtils::EnablePlayFlagForShot(bAssetManager& assets, bShot& shot, int mask) {
    return change_shot_infos(assets, shot, [mask](bShot::RenderInfo& info) {
        info.SetPlayFlags(info.PlayFlags(kUnsetPlayFlags) | mask);
    });
}

int bShotUtils::DisableDefaultActionFlagForShot(bAssetManager& assets, bShot& shot, int mask) {
    return change_shot_infos(assets, shot, [mask](bShot::RenderInfo& info) {
        info.SetDefaultActionFlags(info.DefaultActionFlags() & ~mask);
    });
}

int bShotUtils::EnableDefaultActionFlagForShot(bAssetManager& assets, bShot& shot, int mask) {
    return change_shot_infos(assets, shot, [mask](bShot::RenderInfo& info) {
        info.SetDefaultActionFlags(info.DefaultActionFlags() | mask);
    });
}

int bShotUtils::CachePlayFlagsForShot(bAssetManager& assets, bShot& shot) {
    return change_shot_infos(assets, shot, [](bShot::RenderInfo& info) { info.CachePlayFlags(); });
}

int bShotUtils::RestoreCachedPlayFlagsForShot(bAssetManager& assets, bShot& shot) {
    return change_shot_infos(assets, shot, [](bShot::RenderInfo& info) { info.RestorePlayFlagFromCache(); });
}

int bShotUtils::CacheDefaultActionFlagsForShot(bAssetManager& assets, bShot& shot) {
    return change_shot_infos(assets, shot, [](bShot::RenderInfo& info) { info.CacheDefaultActionFlags(); });
}

int bShotUtils::RestoreCachedDefaultActionFlagsForShot(bAssetManager& assets, bShot& shot) {
    return change_shot_infos(assets, shot,
                             [](bShot::RenderInfo& info) { info.RestoreDefaultActionFlagFromCache(); });
}

int bShotUtils::SetShotFileMediaAttributesByChannel(moClock* clock, bTheaterShow& show, bShot&,
                                                    bShot::Channel& channel, long long* playPosition,
                                                    long long* mediaIn, long long* mediaOut, float* speed,
                                                    bool* play, int* defaultActionFlags) {
    show_lock lock(show, true);
    if (mediaIn && *mediaIn < 0) *mediaIn = 0;
    bShot::RenderInfo info;
    for (int n = 0; channel.IterateInfo(n, info) == 0 && info.SourceID() != 0; ++n) {
        if (mediaIn) info.SetMediaInOffset(*mediaIn);
        if (mediaOut) info.SetMediaOutOffset(*mediaOut);
        if (speed) info.SetPlaySpeed(*speed);
        if (defaultActionFlags) info.SetDefaultActionFlags(*defaultActionFlags);
    }
    bTheaterTimings timings(show, clock, bTheaterTimings::kVideo | bTheaterTimings::kAudio);
    bool sought = false;
    if (playPosition) {
        if (*playPosition < 0) *playPosition = 0;
        timings.SeekToTime(channel, *playPosition, true);
        sought = true;
    }
    if (play) {
        if (*play)
            timings.Play(channel);
        else
            timings.Stop(channel);
    } else if (speed && !sought) {
        timings.Stop(channel);
    }
    return 0;
}

int bShotUtils::SetShotFileMediaAttributesByChannelIndex(moClock* clock, bTheaterShow& show, bShot& shot,
                                                         int index, long long* playPosition,
                                                         long long* mediaIn, long long* mediaOut,
                                                         float* speed, bool* play, int* defaultActionFlags) {
    bShot::Channel channel;
    if (!nth_channel(shot, index, channel)) return -1;
    return SetShotFileMediaAttributesByChannel(clock, show, shot, channel, playPosition, mediaIn, mediaOut,
                                               speed, play, defaultActionFlags);
}

int bShotUtils::SetShotFileMediaAttributesByAsset(moClock* clock, bTheaterShow& show, bShot& shot,
                                                  int assetID, long long* playPosition, long long* mediaIn,
                                                  long long* mediaOut, float* speed, bool* play,
                                                  int* defaultActionFlags) {
    bShot::Channel channel;
    if (!first_channel_showing(shot, assetID, channel)) return -1;
    return SetShotFileMediaAttributesByChannel(clock, show, shot, channel, playPosition, mediaIn, mediaOut,
                                               speed, play, defaultActionFlags);
}

int bShotUtils::GetShotFileMediaAttributesByChannel(moClock* clock, bTheaterShow& show, bShot&,
                                                    bShot::Channel& channel, long long* playPosition,
                                                    long long* mediaIn, long long* mediaOut,
                                                    long long* duration, float* speed, bool* playing) {
    show_lock lock(show, false);
    bTheaterTimings timings(show, clock, bTheaterTimings::kVideo | bTheaterTimings::kAudio);
    bShot::RenderInfo info;
    if (channel.IterateInfo(0, info) == 0 && info.SourceID() != 0) {
        if (mediaIn) *mediaIn = info.MediaInOffset();
        if (mediaOut) *mediaOut = info.MediaOutOffset();
        const long long actionDuration = info.ActionDuration();
        if (playPosition) {
            mo_time_rec tick{};
            if (actionDuration <= 0 || !clock || clock->GetTime(tick) != 0)
                *playPosition = info.PlayHead();
            else
                *playPosition = timings.GetRenderTime(tick.media_time, info);
        }
        if (speed) *speed = info.PlaySpeed();
        if (playing) *playing = actionDuration > 0;
    }
    if (duration) timings.GetDuration(channel, duration);
    return 0;
}

int bShotUtils::GetShotFileMediaAttributesByChannelIndex(moClock* clock, bTheaterShow& show, bShot& shot,
                                                         int index, long long* playPosition,
                                                         long long* mediaIn, long long* mediaOut,
                                                         long long* duration, float* speed, bool* playing) {
    bShot::Channel channel;
    if (!nth_channel(shot, index, channel)) return -1;
    return GetShotFileMediaAttributesByChannel(clock, show, shot, channel, playPosition, mediaIn, mediaOut,
                                               duration, speed, playing);
}

int bShotUtils::GetRenderDurations(bShot::Channel& channel, roRendererList& renderers, long long* audio,
                                   long long* video) {
    if (audio) *audio = 0;
    if (video) *video = 0;
    bShot::RenderInfo info;
    for (int n = 0; channel.IterateInfo(n, info) == 0; ++n) {
        const int rendererID = info.SourceID();
        roRenderer* renderer = nullptr;
        if (rendererID == 0 || !renderers.BorrowRenderer(rendererID, &renderer) || !renderer) continue;
        const long long timescale = renderer->Timescale();
        // A renderer without a timescale has no length to speak of.
        const long long length = timescale > 0
                                     ? static_cast<long long>(static_cast<double>(renderer->Duration()) *
                                                              (1000000.0 / static_cast<double>(timescale)))
                                     : 0;
        moMediaRecord format;
        renderer->OutputFormat(format, 0);
        const unsigned kind = static_cast<unsigned>(format.MediaType());
        if (kind == kMoAudio && audio && length > *audio) *audio = length;
        if (kind == kMoVideo && video && length > *video) *video = length;
        renderers.ReturnRenderer(rendererID);
    }
    return 0;
}

long long bShotUtils::GetTotalDurationForAV(long long a, long long b) {
    return (a != 0 && a >= b) ? a : b;
}

long long bShotUtils::ConvertMarkOutRelativeToBeginning(long long markOut, long long duration) {
    return markOut < 0 ? -markOut : duration - markOut;
}
