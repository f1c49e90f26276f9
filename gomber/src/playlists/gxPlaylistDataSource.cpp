#include "gxPlaylistDataSource.h"

#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "clFont.h"
#include "clPicture.h"
#include "eDragRecord.h"
#include "ePurse.h"
#include "eResourcePictures.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxPlaylistShot.h"
#include "gxShotUtils.h"
#include "gxmResourcePicture.h"
#include "moUtils.h"
#include "roEventKeys.h"
#include "zRect.h"
#include "zString.h"

#include <cstring>
#include <map>
#include <set>

zColor gxPlaylistDataSource::NormalColor(200, 200, 200, 255);

namespace {

constexpr const char* kShotState = "gxm_state";
constexpr unsigned kResourceTag = 0x50727363; // 'Prsc'
constexpr float kScaleThreshold = 0.6f;
constexpr long long kOneHour = 3599999999LL;

} // namespace

// The bins' picture holder, tagged as this grid's own.
class gxPlaylistDataSource::ResourcePicture : public gxmResourcePicture {
public:
    ResourcePicture(eResourcePictures* store, const char* name)
        : gxmResourcePicture(store, name, kResourceTag) {}
    explicit ResourcePicture(clPicture* own) : gxmResourcePicture(own, kResourceTag) {}
};

struct gxPlaylistDataSource::PrivateVariables {
    struct BadgeIcon {
        ResourcePicture* picture = nullptr;
        long long duration = -1;
        float iconScale = 0;
        float scaleFactor = 0;
        ~BadgeIcon() { delete picture; }
    };
    gxBasket* basket = nullptr;
    gxPlaylistDataSource* source = nullptr;
    ResourcePicture* frame = nullptr;
    ResourcePicture* gear = nullptr;
    ResourcePicture* audio = nullptr;
    ResourcePicture* live = nullptr;
    ResourcePicture* preview = nullptr;
    std::map<int, BadgeIcon*> badges;
    std::set<const void*> holders; // every holder handed out as a cookie
    gxShotGlass* shotGlass = nullptr;
    gxPlaylistShot* playlist = nullptr;

    ~PrivateVariables() {
        for (auto& badge : badges)
            delete badge.second;
        for (ResourcePicture* p : {frame, gear, audio, live, preview})
            delete p;
    }
};

gxPlaylistDataSource::gxPlaylistDataSource(gxBasket& basket, gxPlaylistShot& playlist, gxShotGlass* shotGlass)
    : bAssetDataSource(basket.Purse(), basket.document ? basket.document->AssetManager() : nullptr,
                       basket.MediaIcons()),
      fVars(new PrivateVariables) {
    fVars->basket = &basket;
    fVars->source = this;
    fVars->shotGlass = shotGlass;
    fVars->playlist = &playlist;
    eResourcePictures* store = basket.Purse() ? basket.Purse()->ResourcePictures() : nullptr;
    fVars->frame = new ResourcePicture(store, "bin_cell_text_frame.png");
    fVars->gear = new ResourcePicture(store, "bin_shot_gear.png");
    fVars->audio = new ResourcePicture(store, "bin_shot_audio_on.png");
    fVars->live = new ResourcePicture(store, "red_status_indicator.png");
    fVars->preview = new ResourcePicture(store, "green_status_indicator.png");
    for (ResourcePicture* p : {fVars->frame, fVars->gear, fVars->audio, fVars->live, fVars->preview})
        fVars->holders.insert(p);
}

gxPlaylistDataSource::~gxPlaylistDataSource() {
    delete fVars;
}

int gxPlaylistDataSource::RowCount() {
    return AssetCount() + (fWidget ? 1 : 0);
}

bool gxPlaylistDataSource::IsRowWidget(int row) {
    return row >= AssetCount();
}

eView* gxPlaylistDataSource::WidgetForRow(int row) {
    return fWidget && IsRowWidget(row) ? fWidget : nullptr;
}

void gxPlaylistDataSource::Select_Row(int row, bool on) {
    if (row >= AssetCount()) return; // the button cell is never selected
    bAssetDataSource::Select_Row(row, on);
}

const char* gxPlaylistDataSource::Cursor_GetString(unsigned dataID, const char* def) {
    return bAssetDataSource::Cursor_GetString(dataID, def);
}

zColor gxPlaylistDataSource::Cursor_GetColor(unsigned dataID, const zColor& def) {
    return bAssetDataSource::Cursor_GetColor(dataID, def);
}

int gxPlaylistDataSource::cursor_row() {
    int row = 0, col = 0;
    Cursor_Get(row, col);
    return row;
}

int gxPlaylistDataSource::state_of(int asset) {
    zRecord info;
    if (asset < 1 || !fAssets || fAssets->GetAssetInformation(asset, info) != 0) return -1;
    return info.AsInt32(kShotState, 0);
}

int gxPlaylistDataSource::Cursor_GetInt32(unsigned dataID, int def) {
    const int asset = cursor_asset();
    switch (dataID) {
    case kBadgeCell:
    case kGearCell:
        return asset > 0 && fAssets && bShotUtils::IsSpecialBlankShot(*fAssets, asset) ? 0 : 1;
    case kLightCell: {
        if (asset < 1 || state_of(asset) < 0) return def;
        return CalculateLedImage(cursor_row()) != kNoLight ? 1 : 0;
    }
    case kAudioCell: {
        if (asset < 1) return 0;
        const int state = state_of(asset);
        return state < 0 ? def : state & kStateAudio;
    }
    default:
        return def;
    }
}

gxPlaylistDataSource::Light gxPlaylistDataSource::CalculateLedImage(int row) {
    const int state = state_of(row >= 0 && row < AssetCount() ? AssetIDAtIndex(row) : 0);
    if (state < 0 || (state & kStateBlank)) return kNoLight;
    if (state & kStateLive) return kLiveLight;
    if (state & kStatePreview) return kPreviewLight;
    return kNoLight;
}

void gxPlaylistDataSource::RefreshShotStateCache() {
    gxDocument* document = fVars->basket->document;
    bTheaterShow* show = document ? document->LiveShow() : nullptr;
    if (!fFilter || !fAssets || !show) return;
    const int count = fFilter->CountAssets();
    for (int i = 0; i < count; ++i) {
        const int asset = fFilter->AssetAt(i);
        zRecord info;
        if (fAssets->GetAssetInformation(asset, info) != 0) continue;
        bAssetAccessorRO shot(&info);
        if (shot.IsPlaylistShot()) break; // playlists hold no playlists
        int state = shot.IsSpecialBlankShot() ? kStateBlank : 0;
        bShot view;
        if (show->GetShotForID(shot.ShotID(), view) == 0) {
            if (gxShotUtils::ShotIsLive(asset, *document)) state |= kStateLive;
            if (gxShotUtils::ShotIsInPreview(asset, *document)) state |= kStatePreview;
            if (bShotUtils::ShotHasAnyAudioAssets(*show, view)) state |= kStateAudio;
        }
        if (state != info.AsInt32(kShotState, 0)) {
            zRecord update;
            update.SetInt32(kShotState, state);
            fAssets->UpdateAssetInformation(asset, update);
        }
    }
}

void gxPlaylistDataSource::BadgeText(long long duration, zString& out) {
    if (duration < 0) {
        out = "--:--:--";
        return;
    }
    moUtils::ConvertTime(duration, out, kTimeHoursMinutesSeconds, nullptr, true);
    if (duration <= kOneHour) {
        const char* colon = std::strchr(out.Str(), ':');
        if (colon) out = zString(colon + 1);
    }
}

void gxPlaylistDataSource::Cursor_SetScaleFactor(float factor) {
    fScaleFactor = factor;
    bAssetDataSource::Cursor_SetScaleFactor(factor);
}

gxPlaylistDataSource::ResourcePicture* gxPlaylistDataSource::GenerateBadge(int row, int) {
    const int asset = row >= 0 && row < AssetCount() ? AssetIDAtIndex(row) : 0;
    gxDocument* document = fVars->basket->document;
    if (asset < 1 || !document) return nullptr;
    const long long duration = gxShotUtils::GetDuration(asset, *document, fVars->basket->Actions(), false);
    const float scale = Scale();
    auto found = fVars->badges.find(asset);
    if (found != fVars->badges.end()) {
        PrivateVariables::BadgeIcon* badge = found->second;
        // Drawn again when the font chosen below would differ.
        const bool crossed = (badge->iconScale > kScaleThreshold) != (scale > kScaleThreshold);
        if (!crossed && badge->scaleFactor == fScaleFactor && badge->duration == duration)
            return badge->picture;
        fVars->holders.erase(badge->picture);
        delete badge;
        fVars->badges.erase(found);
    }
    zString text;
    BadgeText(duration, text);
    zRecord gui;
    gui.SetCString(z4CC("fnID"), scale > kScaleThreshold ? "small" : "tiny");
    clFont font;
    font.SetFromGUIRecord(Purse() ? Purse()->fontManager : nullptr, gui);
    font.SetGlyphColor(NormalColor);
    auto* picture = new clPicture;
    zRect bounds;
    picture->CalculateStringSize(text.Str(), font, bounds, 0, 0);
    const int width = bounds.right - bounds.left + 7;
    const int height = bounds.bottom - bounds.top + 1;
    picture->Create(width, height, 0, nullptr, fScaleFactor);
    picture->DrawColor(zColor(0, 0, 0, 128), zRect(0, 0, width, height), false);
    picture->DrawString(text.Str(), static_cast<int>(std::strlen(text.Str())), font, zPoint(3, 0), nullptr,
                        nullptr, false, false, false);
    ++fBadgesDrawn;
    auto* badge = new PrivateVariables::BadgeIcon;
    badge->picture = new ResourcePicture(picture);
    badge->duration = duration;
    badge->iconScale = scale;
    badge->scaleFactor = fScaleFactor;
    fVars->badges[asset] = badge;
    fVars->holders.insert(badge->picture);
    return badge->picture;
}

clPicture* gxPlaylistDataSource::Cursor_GetPictureBegin(unsigned dataID, clPicture* hint, void** token) {
    if (token) *token = nullptr;
    const int row = cursor_row();
    if (fWidget && IsRowWidget(row)) return nullptr;
    ResourcePicture* holder = nullptr;
    switch (dataID) {
    case kBadgeCell:
        holder = GenerateBadge(row, 0);
        break;
    case kGearCell:
        holder = fVars->gear;
        break;
    case kAudioCell:
        holder = fVars->audio;
        break;
    case kFrameCell:
        holder = fVars->frame;
        break;
    case kLightCell: {
        const Light light = CalculateLedImage(row);
        holder = light == kLiveLight ? fVars->live : light == kPreviewLight ? fVars->preview : nullptr;
        break;
    }
    default:
        return bAssetDataSource::Cursor_GetPictureBegin(dataID, hint, token);
    }
    if (token) *token = holder;
    return holder ? holder->Picture() : nullptr;
}

void gxPlaylistDataSource::Cursor_GetPictureEnd(void* token) {
    // Our holders stay with the grid; the base's tokens go back to it.
    if (!token || fVars->holders.count(token)) return;
    bAssetDataSource::Cursor_GetPictureEnd(token);
}

int gxPlaylistDataSource::Cursor_GetContextMenu(zRecord& menu) {
    (void)menu;
    const int asset = cursor_asset();
    fContextAsset = asset > 0 ? asset : -1;
    // The shot glass fills the menu for that asset (GetContextualAssetID)
    // once it is wired to this grid.
    return 0;
}

int gxPlaylistDataSource::Drag_Drop(int, zRecord& drag, e_drag_action& action, const zPoint&, int,
                                    int insertIndex) {
    action = e_drag_copy;
    fDragging = false;
    gxDocument* document = fVars->basket->document;
    bTheaterShow* show = document ? document->LiveShow() : nullptr;
    if (!document || !show || !fAssets) return 0;
    const int scene = fAssets->FindAssetForUniqueID("one_quad");
    const int before = AssetCount();
    int added = 0;
    int dragged = 0;
    if (const zRecord* record = eDragRecord::GetRecord(drag, nullptr))
        dragged = record->AsInt32(kRoSourceID, 0);
    eDragRecord::SortByName(drag);
    for (int i = 0, n = eDragRecord::GetFileCount(drag); i < n; ++i) {
        const char* path = eDragRecord::GetFile(drag, i, nullptr);
        int shot = 0;
        if (!path) continue;
        bShotUtils::LoadIntoShot(path, *show, &shot, scene, Purse(), nullptr, false, nullptr, false, nullptr);
        if (shot != 0 && fVars->playlist->AddShotAssetToPlaylist(shot) == 0) ++added;
    }
    if (dragged > 0 && fVars->playlist->AddShotAssetToPlaylist(dragged) == 0) ++added;
    document->SetDirty(true);
    if (added > 0)
        Drag_DropReorderGroup(gxPlaylistShot::kPlaylistPosition, before, insertIndex, added);
    else
        Drag_DropReorder(gxPlaylistShot::kPlaylistPosition, insertIndex);
    return 0;
}
