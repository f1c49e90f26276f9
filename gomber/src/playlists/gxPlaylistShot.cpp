#include "gxPlaylistShot.h"

#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bFilterCriteriaAccessor.h"
#include "bFilterStateAccessor.h"
#include "bPreviewShow.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bSystemInfo.h"
#include "bTheaterShow.h"
#include "ePatois.h"
#include "gxActions.h"
#include "gxDocument.h"
#include "gxShotUtils.h"
#include "roEventKeys.h"
#include "roTheater.h"
#include "zString.h"

#include <cstring>

namespace {

constexpr const char* kSettingsTag_pl = "playlist";
constexpr const char* kActiveShot_pl = "playlist_active_shot";
constexpr const char* kRememberPosition_pl = "playlist_remember_playback_position";
constexpr const char* kLastPosition_pl = "playlist_last_playback_position";
constexpr const char* kTransition_pl = "playlist_transition";
constexpr const char* kTransitionToShot_pl = "playlist_transition_to_shot";
constexpr const char* kPreviousLiveShot_pl = "playlist_previous_live_shot";
constexpr const char* kCompletion_pl = "playlist_completion_behavior";
constexpr const char* kTransitionAction_pl = "use_previous_live_shot";
constexpr const char* kScaleFactor_pl = "playlist_editor_scale_factor";
constexpr const char* kCut_pl = "-- CUT --";

// Play flag: resume from the renderer's last time.
constexpr int kPlayFlagResume_pl = 2;
// Default-action flags a member's shot carries while in a playlist.
constexpr int kDefaultActionRestart_pl = 2;
constexpr int kDefaultActionKeep_pl = 256;

bool read_asset_pl(gxDocument& document, int asset, zRecord& out) {
    bAssetManager* assets = document.AssetManager();
    return assets && asset > 0 && assets->GetAssetInformation(asset, out) == 0;
}

zRecord* find_settings_pl(zRecord& event) {
    for (auto* e = event.ChildList().Head(); e; e = e->Next()) {
        const char* tag = e->Value()->AsCString(zRecord::kXMLTagID, nullptr);
        if (tag && std::strcmp(tag, kSettingsTag_pl) == 0) return e->Value();
    }
    return nullptr;
}

// The shot view of a shot asset in the document's live show.
bool shot_for_asset_pl(gxDocument& document, int asset, bShot& shot) {
    zRecord info;
    bTheaterShow* show = document.LiveShow();
    if (!show || !read_asset_pl(document, asset, info)) return false;
    return show->GetShotForID(bAssetAccessorRO(&info).ShotID(), shot) == 0;
}

} // namespace

gxPlaylistShot::gxPlaylistShot(gxDocument& document, gxActions* actions, int playlistAsset)
    : fDocument(document), fActions(actions), fUniqueID(new zString) {
    zRecord info;
    if (!read_asset_pl(document, playlistAsset, info)) return;
    bAssetAccessorRO asset(&info);
    if (!asset.IsPlaylistShot()) return;
    fValid = true;
    fAsset = playlistAsset;
    *fUniqueID = asset.UniqueID() ? asset.UniqueID() : "";
    if (document.Theater()) Set(asset.ShotID(), document.Theater(), kLockNone, nullptr);
}

gxPlaylistShot::~gxPlaylistShot() {
    if (fFilter && fOwnsFilter) fFilter->Release();
    delete fUniqueID;
}

void gxPlaylistShot::Set(int event, roTheater* theater, ro_event_lock mode, zUndo* undo) {
    roEventAccessor::Set(event, theater, mode, undo);
}

const char* gxPlaylistShot::UniqueID() {
    return fUniqueID->Str();
}

int gxPlaylistShot::AssetID() {
    if (fAsset == 0 && fValid) fAsset = SourceID();
    return fAsset;
}

gxPlaylistShot* gxPlaylistShot::GetPlaylistWithAssetID(gxDocument& document, gxActions* actions, int memberAsset) {
    zRecord info;
    if (!read_asset_pl(document, memberAsset, info)) return nullptr;
    bAssetAccessorRO member(&info);
    if (member.IsPlaylistShot()) return nullptr;
    const char* playlist = member.CreatedForPlaylist();
    if (!playlist || !*playlist) return nullptr;
    const int asset = document.AssetManager()->FindAssetForUniqueID(playlist);
    if (asset == 0) return nullptr;
    auto* view = new gxPlaylistShot(document, actions, asset);
    if (!view->IsValidPlaylist()) {
        delete view;
        return nullptr;
    }
    return view;
}

int gxPlaylistShot::RemoveShotFromPlaylist(gxDocument& document, gxActions* actions, int memberAsset) {
    gxPlaylistShot* playlist = GetPlaylistWithAssetID(document, actions, memberAsset);
    if (!playlist) return -1;
    const int result = playlist->RemoveShotAssetFromPlaylist(memberAsset);
    delete playlist;
    return result;
}

// ---------------------------------------------------------------------------
// The member filter

bAssetFilter* gxPlaylistShot::GetFilter() {
    if (fFilter) return fFilter;
    bAssetManager* assets = fDocument.AssetManager();
    if (!assets || !fValid) return nullptr;
    if (bAssetFilter* linked = assets->GetLinkedFilterForAsset(AssetID())) {
        fFilter = linked;
        fOwnsFilter = false;
        fFilter->Sort(kPlaylistPosition);
        return fFilter;
    }
    zRecord state;
    bFilterStateAccessor filterState(&state);
    zRecord popup;
    if (fActions && fActions->LoadFilterPopoup("playlist_shot", popup) == 0) filterState.SetPopupData(popup);
    zRecord base;
    bFilterCriteriaAccessor criteria(&base);
    zRecord shots, members;
    bFilterCriteriaAccessor(&shots).SetMediaTypeConstraint(kBeMediaShot);
    bFilterCriteriaAccessor(&members).SetCreatedForPlaylist(UniqueID());
    criteria.AddCriteria(shots);
    criteria.AddCriteria(members);
    criteria.SetOperation(bFilterCriteriaAccessor::kAnd);
    filterState.SetBaseCriteria(base);
    zRecord composite;
    zString caption;
    if (filterState.BuildCompositeCriteria(composite, caption) != 0) composite.Copy(base, true, false);

    auto* filter = new bAssetFilter(assets);
    filter->ChangeFilterCriteria(composite);
    filter->Sort(kPlaylistPosition);
    fFilter = filter;
    // The link takes over the reference; without it the view keeps it.
    fOwnsFilter = assets->LinkFilterWithAsset(AssetID(), filter) != 0;
    return fFilter;
}

void gxPlaylistShot::ClearFilter() {
    bAssetManager* assets = fDocument.AssetManager();
    if (fFilter && fOwnsFilter) fFilter->Release();
    fFilter = nullptr;
    fOwnsFilter = false;
    if (assets && AssetID() > 0) assets->UnlinkFilterFromAssetAndRemove(AssetID());
}

// ---------------------------------------------------------------------------
// Members

int gxPlaylistShot::AddShotAssetToPlaylist(int asset) {
    zRecord info;
    if (asset < 1 || !fValid || !read_asset_pl(fDocument, asset, info)) return -1;
    bAssetAccessorRO shot(&info);
    if (shot.IsPlaylistShot() || shot.IsSpecialBlankShot()) return -1;
    if (std::strcmp(shot.CreatedForPlaylist(), UniqueID()) == 0) return -1;

    zRecord update;
    bAssetAccessor change(&update);
    change.SetShotInPlaylist(1);
    change.SetCreatedForPlaylist(UniqueID());
    update.SetInt32(kPlaylistPosition, AssetCount() + 1);
    const int layer = GetMasterLayer();
    if (shot.CreatedForLayer() != layer) change.SetCreatedForLayer(layer);
    bAssetManager& assets = *fDocument.AssetManager();
    const int result = assets.UpdateAssetInformation(asset, update);
    if (result != 0) return result;

    bShot view;
    if (shot_for_asset_pl(fDocument, asset, view)) {
        bShotUtils::CachePlayFlagsForShot(assets, view);
        bShotUtils::CacheDefaultActionFlagsForShot(assets, view);
        bShotUtils::DisablePlayFlagForShot(assets, view, kPlayFlagResume_pl);
        bShotUtils::DisableDefaultActionFlagForShot(assets, view, kDefaultActionKeep_pl);
        bShotUtils::EnableDefaultActionFlagForShot(assets, view, kDefaultActionRestart_pl);
    }
    return result;
}

int gxPlaylistShot::RemoveShotAssetFromPlaylist(int asset) {
    zRecord info;
    if (!fValid || !read_asset_pl(fDocument, asset, info)) return -1;
    if (std::strcmp(bAssetAccessorRO(&info).CreatedForPlaylist(), UniqueID()) != 0) return -1;
    zRecord update;
    bAssetAccessor change(&update);
    change.SetCreatedForPlaylist("");
    change.SetShotInPlaylist(0);
    bAssetManager& assets = *fDocument.AssetManager();
    const int result = assets.UpdateAssetInformation(asset, update);
    if (result != 0) return result;
    bShot view;
    if (shot_for_asset_pl(fDocument, asset, view)) {
        bShotUtils::RestoreCachedPlayFlagsForShot(assets, view);
        bShotUtils::RestoreCachedDefaultActionFlagsForShot(assets, view);
    }
    return result;
}

void gxPlaylistShot::removeAllShotsFromPlaylist(bool deleteShots) {
    bAssetFilter* filter = GetFilter();
    bAssetManager* assets = fDocument.AssetManager();
    bTheaterShow* show = fDocument.LiveShow();
    if (!filter || !assets) return;
    // A member that can be neither removed nor deleted stays first; the walk
    // ends there instead of trying it forever.
    int previous = 0;
    while (filter->CountAssets() > 0) {
        const int first = filter->AssetAt(0);
        if (first <= 0 || first == previous) break;
        previous = first;
        if (deleteShots && show)
            bShotUtils::DeleteShot(*assets, *show, first);
        else
            RemoveShotAssetFromPlaylist(first);
    }
}

int gxPlaylistShot::AddPlaylistShots(gxPlaylistShot& other) {
    if (other.AssetID() <= 0) return -1;
    if (other.AssetCount() == 0) return 0;
    int result = 0;
    while (other.AssetCount() > 0 && result == 0)
        result = AddShotAssetToPlaylist(other.GetFirstAsset());
    return result;
}

bool gxPlaylistShot::ContainsAsset(int asset) {
    zRecord info;
    if (!fValid || !read_asset_pl(fDocument, asset, info)) return false;
    return std::strcmp(bAssetAccessorRO(&info).CreatedForPlaylist(), UniqueID()) == 0;
}

int gxPlaylistShot::AssetCount() {
    bAssetFilter* filter = GetFilter();
    return filter ? filter->CountAssets() : 0;
}

int gxPlaylistShot::GetFirstAsset() {
    return GetAssetAtIndex(0);
}

int gxPlaylistShot::GetLastAssset() {
    return GetAssetAtIndex(AssetCount() - 1);
}

int gxPlaylistShot::GetAssetAtIndex(int index) {
    bAssetFilter* filter = GetFilter();
    if (!filter || index < 0 || index >= filter->CountAssets()) return 0;
    return filter->AssetAt(index);
}

int gxPlaylistShot::GetIndexForAssetID(int asset) {
    bAssetFilter* filter = GetFilter();
    if (!filter || asset <= 0) return -1;
    return filter->IndexForAsset(asset);
}

// ---------------------------------------------------------------------------
// Layer and name

int gxPlaylistShot::GetMasterLayer() {
    if (fMasterLayer != 0) return fMasterLayer;
    zRecord info;
    if (!read_asset_pl(fDocument, AssetID(), info)) return kBeMasterLayerNormal;
    fMasterLayer = bAssetAccessorRO(&info).CreatedForLayer();
    return fMasterLayer;
}

int gxPlaylistShot::SetMasterLayer(int layer, unsigned key, int value) {
    bAssetManager* assets = fDocument.AssetManager();
    if (!assets || AssetID() < 1) return -1;
    zRecord update;
    bAssetAccessor(&update).SetCreatedForLayer(layer);
    if (key != 0) update.SetInt32(key, value);
    const int result = assets->UpdateAssetInformation(AssetID(), update);
    if (result != 0) return result;
    fMasterLayer = layer;
    update_member_layers(layer);
    return 0;
}

void gxPlaylistShot::update_member_layers(int layer) {
    bAssetManager* assets = fDocument.AssetManager();
    const int count = AssetCount();
    zList<int> members;
    for (int i = 0; i < count; ++i)
        members.Append(GetAssetAtIndex(i));
    for (int member : members) {
        zRecord update;
        bAssetAccessor(&update).SetCreatedForLayer(layer);
        assets->UpdateAssetInformation(member, update);
    }
}

const char* gxPlaylistShot::GetPrettyName(zString* out) {
    zRecord info;
    if (!out || !read_asset_pl(fDocument, AssetID(), info)) return nullptr;
    const char* name = bAssetAccessorRO(&info).Name();
    *out = name ? name : "";
    return out->Str();
}

int gxPlaylistShot::SetPrettyName(const char* name) {
    bAssetManager* assets = fDocument.AssetManager();
    if (!name || !assets) return -1;
    return assets->SetAssetPrettyName(AssetID(), name);
}

// ---------------------------------------------------------------------------
// Settings

zRecord* gxPlaylistShot::settings_locked(bool write) {
    zRecord* event = write ? LockWrite() : LockRead();
    if (!event) return nullptr;
    zRecord* found = find_settings_pl(*event);
    if (!found && write) {
        found = new zRecord(kSettingsTag_pl);
        event->AddChild(found);
    }
    return found;
}

template <class F> auto gxPlaylistShot::read_settings(F&& read) {
    zRecord* found = settings_locked(false);
    if (!found && Theater()) {
        // The first reader makes the record; the read lock cannot.
        UnlockRead();
        settings_locked(true);
        UnlockWrite();
        found = settings_locked(false);
    }
    auto answer = read(found);
    UnlockRead();
    return answer;
}

template <class F> void gxPlaylistShot::write_settings(F&& write) {
    if (zRecord* found = settings_locked(true)) write(*found);
    UnlockWrite();
}

void gxPlaylistShot::GetPlaylistGlobalTransitionUID(zString& out) {
    out = read_settings([](zRecord* s) { return zString(s ? s->AsCString(kTransition_pl, kCut_pl) : kCut_pl); });
}

int gxPlaylistShot::SetPlaylistGlobalTransitionUID(const char* uniqueID) {
    if (!uniqueID) return -1;
    write_settings([&](zRecord& s) { s.SetCString(kTransition_pl, uniqueID); });
    return 0;
}

long long gxPlaylistShot::GetTransitionDuration() {
    zString transition;
    GetPlaylistGlobalTransitionUID(transition);
    if (std::strcmp(transition.Str(), kCut_pl) == 0) return 0;
    return fDocument.GetDurationMicro(gxDocument::DefaultDuration());
}

bool gxPlaylistShot::IsRememberingPlaybackPosition() {
    return read_settings([](zRecord* s) { return s && s->AsBool(kRememberPosition_pl, false); });
}

void gxPlaylistShot::SetRememberPlaybackPosition(bool remember) {
    write_settings([&](zRecord& s) { s.SetBool(kRememberPosition_pl, remember); });
}

unsigned long long gxPlaylistShot::GetLastPlaybackPosition() {
    return read_settings([](zRecord* s) { return s ? s->AsUInt64(kLastPosition_pl, 0) : 0ull; });
}

void gxPlaylistShot::SetLastPlaybackPosition(unsigned long long position) {
    write_settings([&](zRecord& s) { s.SetUInt64(kLastPosition_pl, position); });
}

int gxPlaylistShot::asset_for_setting(const char* key) {
    const zString uniqueID = read_settings([&](zRecord* s) { return zString(s ? s->AsCString(key, "") : ""); });
    bAssetManager* assets = fDocument.AssetManager();
    if (!assets || !*uniqueID.Str()) return 0;
    return assets->FindAssetForUniqueID(uniqueID.Str());
}

void gxPlaylistShot::set_asset_setting(const char* key, int asset) {
    zRecord info;
    if (asset < 1 || !read_asset_pl(fDocument, asset, info)) return;
    const char* uniqueID = bAssetAccessorRO(&info).UniqueID();
    if (!uniqueID) return;
    const zString copy(uniqueID);
    write_settings([&](zRecord& s) { s.SetCString(key, copy.Str()); });
}

int gxPlaylistShot::GetTrasitionToShot() {
    return asset_for_setting(kTransitionToShot_pl);
}

void gxPlaylistShot::SetTrasitionToShot(int asset) {
    set_asset_setting(kTransitionToShot_pl, asset);
}

int gxPlaylistShot::GetPreviousLiveShot() {
    return asset_for_setting(kPreviousLiveShot_pl);
}

void gxPlaylistShot::SetPreviousLiveShot(int asset) {
    set_asset_setting(kPreviousLiveShot_pl, asset);
}

int gxPlaylistShot::GetComletionBehavior() {
    const int stored = read_settings([](zRecord* s) { return s ? s->AsInt32(kCompletion_pl, kLoop) : kLoop; });
    if (GetTransitionAction() == kGoToShot) {
        const int target = GetTrasitionToShot();
        zRecord info;
        if (!read_asset_pl(fDocument, target, info) || bAssetAccessorRO(&info).CreatedForLayer() != GetMasterLayer()) {
            write_settings([](zRecord& s) { s.SetInt32(kCompletion_pl, kLoop); });
            return kLoop;
        }
    }
    return stored;
}

int gxPlaylistShot::SetCompletionBehavior(int behavior) {
    if (behavior > kTransitionAway) return -1;
    write_settings([&](zRecord& s) { s.SetInt32(kCompletion_pl, behavior); });
    return 0;
}

int gxPlaylistShot::GetTransitionAction() {
    return read_settings([](zRecord* s) { return s ? s->AsInt32(kTransitionAction_pl, -1) : -1; });
}

void gxPlaylistShot::SetTransitionAction(int action) {
    write_settings([&](zRecord& s) { s.SetInt32(kTransitionAction_pl, action); });
}

float gxPlaylistShot::GetEditorScaleFactor() {
    return read_settings([](zRecord* s) { return s ? s->AsFloat(kScaleFactor_pl, -1.0f) : -1.0f; });
}

void gxPlaylistShot::SetEditorScaleFactor(float scale) {
    write_settings([&](zRecord& s) { s.SetFloat(kScaleFactor_pl, scale); });
}

// ---------------------------------------------------------------------------
// Playback

int gxPlaylistShot::GetActiveAsset() {
    bTheaterShow* show = fDocument.LiveShow();
    bShot live;
    if (show && show->GetLiveShot(live, GetMasterLayer()) == 0) {
        const int liveAsset = live.AssetID();
        if (liveAsset > 0 && GetIndexForAssetID(liveAsset) >= 0) return liveAsset;
    }
    if (IsRememberingPlaybackPosition()) {
        const int stored = asset_for_setting(kActiveShot_pl);
        if (stored > 0 && GetIndexForAssetID(stored) >= 0) return stored;
    }
    return GetFirstAsset();
}

int gxPlaylistShot::GetNextAsset(int asset) {
    const int index = GetIndexForAssetID(asset);
    if (index < 0) return 0;
    if (index == AssetCount() - 1) return GetCompletetionShot();
    return GetAssetAtIndex(index + 1);
}

int gxPlaylistShot::GetPreviousAsset(int asset) {
    const int index = GetIndexForAssetID(asset);
    if (index < 0) return 0;
    return GetAssetAtIndex(index == 0 ? 0 : index - 1);
}

int gxPlaylistShot::GetCompletetionShot() {
    switch (GetComletionBehavior()) {
    case kLoop:
        return GetFirstAsset();
    case kHoldLast:
        return GetLastAssset();
    case kTransitionAway:
        switch (GetTransitionAction()) {
        case kGoToShot:
            return GetTrasitionToShot();
        case kGoToPreviousLive:
            return GetPreviousLiveShot();
        default:
            return 0;
        }
    default:
        return 0;
    }
}

int gxPlaylistShot::document_layer_index() {
    int index = -1;
    if (gxDocument::LayerGetIndex(gxDocument::TheaterLayerToDocLayer(GetMasterLayer()), &index) != 0) return -1;
    return index >= 0 && index < 6 ? index : -1;
}

int gxPlaylistShot::transition_asset() {
    zString transition;
    GetPlaylistGlobalTransitionUID(transition);
    bAssetManager* assets = fDocument.AssetManager();
    return assets ? assets->FindAssetForUniqueID(transition.Str()) : 0;
}

int gxPlaylistShot::SetActiveAsset(int asset, bool goLive) {
    zRecord info;
    if (asset <= 0 || !read_asset_pl(fDocument, asset, info)) return -1;
    const bool member = GetIndexForAssetID(asset) >= 0;
    bool done = false;
    if (member && GetActiveAsset() != asset) {
        const zString uniqueID(bAssetAccessorRO(&info).UniqueID() ? bAssetAccessorRO(&info).UniqueID() : "");
        write_settings([&](zRecord& s) { s.SetCString(kActiveShot_pl, uniqueID.Str()); });
        bShot shot;
        if (shot_for_asset_pl(fDocument, asset, shot))
            bShotUtils::DisablePlayFlagForShot(*fDocument.AssetManager(), shot, kPlayFlagResume_pl);
        done = true;
    }
    if (goLive && (done || !member) && fActions) {
        // A playlist on a layer without a document index (show layer 8) has
        // no entry in a go request: it changes its active member only.
        const int index = document_layer_index();
        if (index >= 0) {
            int shots[6] = {0, 0, 0, 0, 0, 0};
            shots[index] = asset;
            fActions->GoLiveShot(shots, transition_asset(), -1);
            fActions->ResetCurentPlaybackTime(AssetID());
            done = true;
        }
    }
    return done ? 0 : -1;
}

int gxPlaylistShot::SetActiveAssetNext(bool goLive) {
    const int active = GetActiveAsset();
    if (goLive && active != 0 && active == GetLastAssset() && GetComletionBehavior() == kTransitionAway) {
        const int action = GetTransitionAction();
        if (action != kGoToShot && action != kGoToPreviousLive) return PerformTransitionAction();
    }
    return SetActiveAsset(GetNextAsset(active), goLive);
}

int gxPlaylistShot::SetActiveAssetPrevious(bool goLive) {
    return SetActiveAsset(GetPreviousAsset(GetActiveAsset()), goLive);
}

int gxPlaylistShot::PerformTransitionAction() {
    if (GetTransitionAction() != kTakePreviewLive || !fActions) return -1;
    fActions->Go(gxDocument::TheaterLayerToDocLayer(GetMasterLayer()), true, transition_asset(), gxActions::kGoAsync,
                 -1);
    return 0;
}

long long gxPlaylistShot::GetPlaylistDuration() {
    const int count = AssetCount();
    long long sum = 0;
    for (int i = 0; i < count; ++i) {
        const long long duration = gxShotUtils::GetDuration(GetAssetAtIndex(i), fDocument, fActions, false);
        if (duration <= 0) {
            sum = -1;
            break;
        }
        sum += duration;
    }
    return sum - count * GetTransitionDuration();
}

int gxPlaylistShot::GetTimeForAssetID(int asset, long long* start) {
    const int index = GetIndexForAssetID(asset);
    if (index < 0) return -1;
    long long sum = 0;
    for (int i = 0; i < index; ++i)
        sum += gxShotUtils::GetDuration(GetAssetAtIndex(i), fDocument, fActions, false);
    if (start) *start = sum - index * GetTransitionDuration();
    return 0;
}

long long gxPlaylistShot::GetTimeForActiveAsset() {
    long long start = 0;
    if (GetTimeForAssetID(GetActiveAsset(), &start) != 0) return 0;
    return start;
}

bool gxPlaylistShot::IsPlaylistLive() {
    bTheaterShow* show = fDocument.LiveShow();
    bShot live;
    if (!fValid || !show || show->GetLiveShot(live, GetMasterLayer()) != 0) return false;
    const int asset = live.AssetID();
    return asset > 0 && GetIndexForAssetID(asset) >= 0;
}

int gxPlaylistShot::GetPlaylistPreviewAssetID() {
    bPreviewShow* preview = fDocument.PreviewShow();
    bTheaterShow* show = fDocument.LiveShow();
    if (!fValid || !preview || !show) return 0;
    bShot slot;
    if (preview->PreviewShotForLayer(slot, GetMasterLayer()) != 0) return 0;
    bShot shown = slot;
    const int linked = slot.LinkedToEventID();
    if (linked != 0 && show->GetShotForID(linked, shown) != 0) return 0;
    const int asset = shown.AssetID();
    return asset > 0 && GetIndexForAssetID(asset) >= 0 ? asset : 0;
}

bool gxPlaylistShot::shot_has_live_source(int shotAsset) {
    bShot shot;
    bAssetManager* assets = fDocument.AssetManager();
    if (!assets || !shot_for_asset_pl(fDocument, shotAsset, shot)) return false;
    const int layers = shot.LayerCount();
    for (int l = 0; l < layers; ++l) {
        bShot::Layer layer;
        if (shot.LayerByIndex(layer, l) != 0) continue;
        const int channels = layer.ChannelCount();
        for (int c = 0; c < channels; ++c) {
            bShot::Channel channel;
            if (layer.IterateChannel(channel, c) != 0) continue;
            if (bShotUtils::IsLiveVideoAsset(*assets, channel.AssetID())) return true;
        }
    }
    return false;
}

bool gxPlaylistShot::ActiveAssetContainsLiveSource() {
    return shot_has_live_source(GetActiveAsset());
}

int gxPlaylistShot::GetNextLiveSourceShot(int after) {
    const int index = after > 0 ? GetIndexForAssetID(after) : -1;
    const int count = AssetCount();
    for (int i = index < 0 ? 0 : index + 1; i < count; ++i) {
        const int member = GetAssetAtIndex(i);
        if (shot_has_live_source(member)) return member;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Making and deleting playlists

namespace gxShotUtils {

int CreatePlaylistShot(gxDocument& document, int* asset, int* shot, int layer) {
    if (!asset) return -1;
    *asset = 0;
    bTheaterShow* show = document.LiveShow();
    bAssetManager* assets = document.AssetManager();
    if (!show || !assets) return -1;
    bShot event;
    show->LockWrite();
    const int created = show->CreateNewShot(event, false);
    show->UnlockWrite();
    if (created != 0) return -1;
    if (shot) *shot = event.EventID();
    zString generated;
    bSystemInfo::GenerateUniqueID(generated);
    if (!*generated.Str()) return -1;
    zString uniqueID(generated);
    uniqueID += "_shot";

    zRecord record;
    bAssetAccessor description(&record);
    description.SetType("playlist_shot");
    description.SetMediaType(kBeMediaShot);
    const char* name = ePatois::Lookup("playlist_new_shot_name");
    description.SetName(name ? name : "");
    description.SetUniqueID(uniqueID.Str());
    description.SetShotID(event.EventID());
    if (layer > 0) description.SetCreatedForLayer(layer);
    const int result = assets->AddAsset(record, asset, nullptr, false);
    if (result == 0) {
        event.SetAssetID(*asset); // the shot event's source id
    }
    return result;
}

int DeletePlaylistShot(gxDocument& document, gxActions* actions, int asset, bool deleteMembers) {
    gxPlaylistShot playlist(document, actions, asset);
    if (playlist.AssetID() < 1 || !document.LiveShow()) return -1;
    playlist.removeAllShotsFromPlaylist(deleteMembers);
    playlist.ClearFilter();
    return bShotUtils::DeleteShot(*document.AssetManager(), *document.LiveShow(), asset);
}

} // namespace gxShotUtils
