// The action layer's playlist playback, shot duplication with copy names,
// the named filter popups and criteria of the resources, the workspaces'
// default filter states and the social-media settings with their defaults.
#include "gxActions.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bFilterCriteriaAccessor.h"
#include "bFilterStateAccessor.h"
#include "bShot.h"
#include "bShowKeys.h"
#include "bSystemInfo.h"
#include "bTheaterShow.h"
#include "ePatois.h"
#include "ePurse.h"
#include "eResources.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxPlaylistPlaybackTimer.h"
#include "gxPlaylistShot.h"
#include "roEventKeys.h"
#include "zIDGenerator.h"
#include "zString.h"
#include "zXML.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kTitleMediaMask_dup = 6; // pictures and sound of the new title
constexpr int kMaxCopyNumber_dup = 511;
constexpr size_t kMaxScannedName_dup = 510;

// The "copy_n_of" format with its name field widened to the rest of the
// text, so that scanning reads names with spaces.
std::string scan_format_dup(const char* format) {
    std::string out(format);
    const size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, "%510[^\n]");
    return out;
}

// A copy-of name for the source name that no asset has yet (after the last
// number the last candidate is used even when taken).
std::string duplicate_name_dup(bAssetManager& assets, const char* source) {
    const std::string prefix = ePatois::Lookup("copy_of") ? ePatois::Lookup("copy_of") : "";
    const char* numbered = ePatois::Lookup("copy_n_of");
    const std::string name = source ? source : "";
    std::string base = name;
    if (!prefix.empty() && name.compare(0, prefix.size(), prefix) == 0) {
        base = name.substr(prefix.size());
    } else if (numbered && *numbered && name.size() <= kMaxScannedName_dup) {
        int number = 0;
        char rest[kMaxScannedName_dup + 1] = {};
        if (std::sscanf(name.c_str(), scan_format_dup(numbered).c_str(), &number, rest) == 2) base = rest;
    }
    std::string candidate = prefix + base;
    for (int n = 2; n <= kMaxCopyNumber_dup && assets.FindAssetForName(candidate.c_str()) != 0; ++n) {
        char formatted[2048];
        std::snprintf(formatted, sizeof formatted, numbered ? numbered : "%d %s", n, base.c_str());
        candidate = formatted;
    }
    return candidate;
}

// Every title channel of the shot gets a new empty title of the same name.
void own_title_assets_dup(bAssetManager& assets, bTheaterShow& show, bShot& shot) {
    const int layers = shot.LayerCount();
    for (int l = 0; l < layers; ++l) {
        bShot::Layer layer;
        if (shot.LayerByIndex(layer, l) != 0) continue;
        const int channels = layer.ChannelCount();
        for (int c = 0; c < channels; ++c) {
            bShot::Channel channel;
            if (layer.IterateChannel(channel, c) != 0) continue;
            zRecord info;
            if (assets.GetAssetInformation(channel.AssetID(), info) != 0) continue;
            bAssetAccessorRO title(&info);
            if (title.MediaType() != kBeMediaTitle) continue;
            int copy = 0;
            if (bAssetUtils::AddEmptyVeilAsset(&assets, title.Name() ? title.Name() : "", nullptr, &copy) == 0)
                show.SetAssetToChannel(copy, channel, kTitleMediaMask_dup);
        }
    }
}

// The first record, from the root down, whose 'name' is the name.
const zRecord* find_named_dup(const zRecord& record, const char* name) {
    const char* own = record.AsCString(kRoName, nullptr);
    if (own && std::strcmp(own, name) == 0) return &record;
    for (auto* e = record.ChildList().Head(); e; e = e->Next())
        if (const zRecord* found = find_named_dup(*e->Value(), name)) return found;
    return nullptr;
}

// The named entry of a resource XML file, or null (parsed into holder).
const zRecord* load_named_entry_dup(gxBasket& basket, const char* file, const char* name, zRecord& holder) {
    eResources* resources = basket.Purse() ? basket.Purse()->resources : nullptr;
    zString path;
    if (!name || !resources || resources->GetResourcePath(file, path) != 0) return nullptr;
    if (zXML::ParseFile(1, &holder, path.Str()) != 0) return nullptr;
    zXML::StripTags(holder, true);
    return find_named_dup(holder, name);
}

} // namespace

gxActions::PlaylistState::PlaylistState() {}

gxActions::PlaylistState::~PlaylistState() {
    delete timer;
}

// ---- Playback ---------------------------------------------------------------------

Playlist_Playback_Timer* gxActions::PlaylistTimer() {
    fPlaylists.lock.lock();
    if (!fPlaylists.timer) fPlaylists.timer = new Playlist_Playback_Timer(fBasket);
    Playlist_Playback_Timer* timer = fPlaylists.timer;
    fPlaylists.lock.unlock();
    return timer;
}

int gxActions::StartPlaylistPlayback(int playlistAsset) {
    Playlist_Playback_Timer* timer = PlaylistTimer();
    if (!timer->IsRunning()) timer->_Start();
    return timer->SetPlaylist(playlistAsset);
}

int gxActions::ResetCurentPlaybackTime(int playlistAsset) {
    Playlist_Playback_Timer* timer = PlaylistTimer();
    for (int i = 0; i < Playlist_Playback_Timer::kSlotCount; ++i)
        if (playlistAsset > 0 && timer->GetAssetIDOnLayer(i) == playlistAsset) return timer->ResetTime(i);
    return -1;
}

int gxActions::StopPlaylistPlaybackByAssetID(int playlistAsset) {
    Playlist_Playback_Timer* timer = PlaylistTimer();
    for (int i = 0; i < Playlist_Playback_Timer::kSlotCount; ++i)
        if (playlistAsset > 0 && timer->GetAssetIDOnLayer(i) == playlistAsset) return timer->RemovePlaylist(i);
    return -1;
}

int gxActions::GetCurrentPlaylistShotPlaybackTime(gx_master_layer layer, long long* out) {
    int index = -1;
    if (!out || gxDocument::LayerGetIndex(layer, &index) != 0) return -1;
    *out = index < Playlist_Playback_Timer::kSlotCount
               ? PlaylistTimer()->GetPlayTimeForLayerIndex(static_cast<unsigned>(index))
               : 0;
    return 0;
}

// ---- Duplicating shots ----------------------------------------------------------------

int gxActions::DuplicateShot(int shotAsset, const char* name) {
    bTheaterShow* show = live_show();
    bAssetManager* assets = fDocument ? fDocument->AssetManager() : nullptr;
    zRecord info;
    if (!show || !assets || shotAsset < 1 || assets->GetAssetInformation(shotAsset, info) != 0) return 0;
    bAssetAccessorRO source(&info);
    bShot original;
    if (source.ShotID() == 0 || show->GetShotForID(source.ShotID(), original) != 0) return 0;
    const bool playlist = source.IsPlaylistShot();

    zRecord copy;
    bShot made;
    show->LockWrite();
    if (show->DuplicateShot(original, made) != 0) {
        show->UnlockWrite();
        return 0;
    }
    copy.Copy(info, false, false);
    bAssetAccessor description(&copy);
    description.SetName(name ? name : duplicate_name_dup(*assets, source.Name()).c_str());
    description.SetShotID(made.EventID());
    zString generated;
    bSystemInfo::GenerateUniqueID(generated);
    zString uniqueID(generated);
    uniqueID += "_shot";
    description.SetUniqueID(uniqueID.Str());
    if (!playlist) own_title_assets_dup(*assets, *show, made);
    show->UnlockWrite();

    int added = 0;
    if (assets->AddAsset(copy, &added, nullptr, false) != 0 || added == 0) {
        show->DeleteShot(made.EventID());
        return 0;
    }
    made.SetAssetID(added);

    if (playlist) {
        gxPlaylistShot from(*fDocument, this, shotAsset);
        gxPlaylistShot to(*fDocument, this, added);
        // The copies name the source playlist until they are added to the
        // new one: the members are taken first.
        std::vector<int> members;
        for (int i = 0, n = from.AssetCount(); i < n; ++i)
            members.push_back(from.GetAssetAtIndex(i));
        for (int member : members) {
            const int duplicate = DuplicateShot(member, nullptr);
            if (duplicate != 0) to.AddShotAssetToPlaylist(duplicate);
        }
    }
    return added;
}

// ---- Resources, workspaces and social media -------------------------------------------------

int gxActions::LoadFilterPopoup(const char* name, zRecord& out) {
    out.MakeEmpty();
    zRecord holder;
    const zRecord* entry = load_named_entry_dup(fBasket, "filters.xml", name, holder);
    if (!entry) return -1;
    out.Copy(*entry, true, false);
    return 0;
}

int gxActions::LoadCriteriaByName(const char* name, zRecord& out) {
    out.MakeEmpty();
    zRecord holder;
    const zRecord* entry = load_named_entry_dup(fBasket, "criteria.xml", name, holder);
    if (!entry || !entry->HasChildren()) return -1;
    out.Copy(*entry->ChildList().Head()->Value(), true, false);
    return 0;
}

int gxActions::GetWorkspaceDefault(gx_workspace_type workspace, zRecord& filterState) {
    switch (workspace) {
    case gx_workspace_filter: {
        bFilterStateAccessor state(&filterState);
        zRecord popup;
        if (LoadFilterPopoup("media", popup) == 0) state.SetPopupData(popup);
        zRecord criteria;
        bFilterCriteriaAccessor(&criteria).SetMediaTypeConstraint(kBeMediaShot);
        state.SetBaseCriteria(criteria);
        return 0;
    }
    case gx_workspace_document:
    case gx_workspace_editor:
        return 0;
    }
    return -1;
}

int gxActions::GetSocialMediaSettings(zRecord& out, bool fillDefaults) {
    zRecord settings;
    if (fDocument) fDocument->GetSocialMediaSettings(settings);
    bool empty = !settings.HasChildren();
    for (const char* key : {"rotation_frequency", "refresh_mode", "refresh_frequency", "use_facebook", "use_twitter",
                            "GUID_prefix"})
        empty = empty && !settings.ExistsName(key);
    zString uuid;
    if (fillDefaults && empty) {
        settings.SetInt32("rotation_frequency", 5);
        settings.SetInt32("refresh_mode", 0);
        settings.SetInt32("refresh_frequency", 0);
        settings.SetBool("use_facebook", false);
        settings.SetBool("use_twitter", false);
        settings.SetCString("GUID_prefix", zIDGenerator::GenerateUUID(uuid));
    } else if (!settings.ExistsName("GUID_prefix")) {
        settings.SetCString("GUID_prefix", zIDGenerator::GenerateUUID(uuid));
    }
    out.MakeEmpty();
    out.Copy(settings, true, false);
    return 0;
}
