#include "gxmAssetDataSource.h"

#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bTheaterShow.h"
#include "eMenuRecord.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxShotUtils.h"
#include "zRecord.h"
#include "zString.h"

#include <cstdio>

namespace {

// Asks after an empty playlist marked in preview: two yes, then one no.
int gEmptyPlaylistAsks = 0;

bool read_asset(bAssetManager* assets, int assetID, zRecord& out) {
    return assets && assetID > 0 && assets->GetAssetInformation(assetID, out) == 0;
}

} // namespace

gxmAssetDataSource::gxmAssetDataSource(gxBasket& basket, ePurse& purse, bAssetManager& assets,
                                       bMediaIcons* icons, gxmDataMenu* menuOwner)
    : bAssetDataSource(&purse, &assets, icons), fBasket(basket), fMenuOwner(menuOwner) {}

gxmAssetDataSource::~gxmAssetDataSource() = default;

unsigned gxmAssetDataSource::SortKeyForLayer(gx_master_layer layer) {
    switch (layer) {
    case kgxMasterLayerTitle:
        return z4CC("vsTx");
    case kgxMasterLayerOverlay:
        return z4CC("vsOv");
    case kgxMasterLayerUnderlay:
        return z4CC("vsUn");
    case kgxMasterLayerAudio:
    case kgxMasterLayerShow8:
        return z4CC("vsAu");
    default:
        return z4CC("vsNm");
    }
}

// ---- rows

int gxmAssetDataSource::RowCount() {
    return AssetCount() + (fWidget ? 1 : 0);
}

bool gxmAssetDataSource::IsRowWidget(int row) {
    return row >= AssetCount();
}

eView* gxmAssetDataSource::WidgetForRow(int row) {
    return row >= AssetCount() ? fWidget : nullptr;
}

void gxmAssetDataSource::Select_Row(int row, bool on) {
    if (row < AssetCount()) {
        bAssetDataSource::Select_Row(row, on);
        return;
    }
    Select_DeselectAll();
}

bool gxmAssetDataSource::on_widget_row() {
    return fWidget && fCursorRow >= AssetCount();
}

const char* gxmAssetDataSource::Cursor_GetString(unsigned dataID, const char* def) {
    return on_widget_row() ? def : bAssetDataSource::Cursor_GetString(dataID, def);
}

zColor gxmAssetDataSource::Cursor_GetColor(unsigned dataID, const zColor& def) {
    return on_widget_row() ? def : bAssetDataSource::Cursor_GetColor(dataID, def);
}

// ---- shot state

int gxmAssetDataSource::state_of(int assetID) {
    zRecord info;
    return read_asset(fAssets, assetID, info) ? info.AsInt32(kStateKey, 0) : 0;
}

void gxmAssetDataSource::write_state(int assetID, int state) {
    zRecord change;
    change.SetInt32(kStateKey, state);
    fAssets->UpdateAssetInformation(assetID, change);
}

int gxmAssetDataSource::CalculateLedImage() {
    const int asset = cursor_asset();
    if (asset < 1) return kLedNone;
    const int state = state_of(asset);
    if (state & kStateBlank) return kLedNone;
    if (state & kStateLive) return kLedRed;
    if (state & kStateInPreview) return kLedGreen;
    return kLedNone;
}

int gxmAssetDataSource::Cursor_GetInt32(unsigned dataID, int def) {
    if (fCursorRow < 0 || fCursorRow >= RowCount())
        return dataID == kCellBadge || dataID == kCellGear ? 1 : def;
    const int asset = on_widget_row() ? 0 : AssetIDAtIndex(fCursorRow);
    switch (dataID) {
    case kCellBadge:
    case kCellGear:
        return asset > 0 && bShotUtils::IsSpecialBlankShot(*fAssets, asset) ? 0 : 1;
    case kCellLed:
        return CalculateLedImage() != kLedNone ? 1 : 0;
    case kCellMute:
        return asset < 1 ? 0 : ((state_of(asset) & kStateAudio) ? 1 : 0);
    default:
        return def;
    }
}

clPicture* gxmAssetDataSource::Cursor_GetPictureBegin(unsigned dataID, clPicture* hint, void** token) {
    if (token) *token = nullptr;
    if (on_widget_row() && dataID != kSampleCell) return nullptr;
    if (dataID == kCellIcon || dataID == kSampleCell)
        return bAssetDataSource::Cursor_GetPictureBegin(dataID, hint, token);
    // The overlays are drawn by the bins' draw cells from their own pictures.
    return nullptr;
}

void gxmAssetDataSource::Cursor_GetPictureEnd(void* token) {
    bAssetDataSource::Cursor_GetPictureEnd(token);
}

// ---- menus, order, icons

int gxmAssetDataSource::Cursor_GetContextMenu(zRecord& menu) {
    const int asset = on_widget_row() ? 0 : cursor_asset();
    if (asset < 1) return -1;
    if (fMenuOwner) {
        fMenuOwner->GetContextualMenuForShotAssetID(asset, menu);
        return 0;
    }
    eMenuRecord items(menu);
    items.Item_Add("menu_EditShot", false, "cmd_shot_edit", nullptr);
    items.Item_Add("menu_RenameShot", false, "cmd_shot_rename", nullptr);
    items.Item_Add("menu_DuplicateShot", false, "cmd_shot_duplicate", nullptr);
    items.Item_Add("---", false, "", nullptr);
    items.Item_Add("menu_AddShot", false, "cmd_add_empty_shot", nullptr);
    items.Item_Add("menu_DeleteShot", false, "cmd_shot_delete", nullptr);
    items.Item_Add("---", false, "", nullptr);
    zRecord* move = items.Item_Add("menu_MoveToLayer", false, "", nullptr);
    gxDocument* document = fBasket.document;
    if (move && document) {
        eMenuRecord layers(*move);
        for (int i = 0; i < gxDocument::kLayerCount; ++i) {
            gx_master_layer layer = 0;
            zString name;
            if (gxDocument::LayerByIndex(&layer, i) != 0 || document->GetLayerName(layer, name) != 0)
                continue;
            char command[32];
            std::snprintf(command, sizeof command, "cmd_shot_move_to_%d", i);
            layers.Item_Add(name.Str(), false, command, nullptr);
        }
    }
    return 0;
}

void gxmAssetDataSource::Filter_Resort() {
    if (fFilter) fFilter->Sort(SortKeyForLayer(fLayer));
}

int gxmAssetDataSource::GetIconForAssetID(int assetID, bIcon** icon) {
    if (icon) *icon = nullptr;
    zRecord info;
    if (!read_asset(fAssets, assetID, info)) return -1;
    return bAssetDataSource::GetIconForAssetID(assetID, icon);
}

// ---- the state cache

void gxmAssetDataSource::RefreshShotStateCache() {
    gxDocument* document = fBasket.document;
    bTheaterShow* show = document ? document->LiveShow() : nullptr;
    if (!show) return;
    const int count = AssetCount();
    for (int i = 0; i < count; ++i) {
        const int asset = AssetIDAtIndex(i);
        zRecord info;
        if (!read_asset(fAssets, asset, info)) continue;
        const bAssetAccessorRO access(&info);
        const int stored = info.AsInt32(kStateKey, 0);
        int state = access.IsSpecialBlankShot() ? kStateBlank : 0;
        if (access.IsPlaylistShot()) {
            // A playlist's members are listed by the playlist helper; one
            // without members keeps what it had.
            state = stored;
        } else {
            bShot shot;
            if (bShotUtils::GetShotForShotAssetID(*show, asset, shot) == 0) {
                if (gxShotUtils::ShotIsLive(asset, *document)) state |= kStateLive;
                if (((stored & kStateInPreview) && !(stored & kStateBlank)) ||
                    gxShotUtils::ShotIsInPreview(asset, *document))
                    state |= kStateInPreview;
                if (bShotUtils::ShotHasAnyAudioAssets(*show, shot)) state |= kStateAudio;
            }
        }
        if (state != stored || !info.ExistsName(kStateKey)) write_state(asset, state);
    }
}

int gxmAssetDataSource::GetShotIDWithPreviewState(int& layer, bool& restore) {
    gxDocument* document = fBasket.document;
    const int count = AssetCount();
    for (int i = 0; i < count; ++i) {
        const int asset = AssetIDAtIndex(i);
        zRecord info;
        if (!read_asset(fAssets, asset, info) || !(info.AsInt32(kStateKey, 0) & kStateInPreview)) continue;
        const bAssetAccessorRO access(&info);
        layer = access.CreatedForLayer();
        if (access.IsPlaylistShot()) {
            restore = ++gEmptyPlaylistAsks < 3;
            if (!restore) gEmptyPlaylistAsks = 0;
        } else {
            restore = !(document && gxShotUtils::ShotIsInPreview(asset, *document));
        }
        return asset;
    }
    return -1;
}

bool gxmAssetDataSource::ClearInPreviewFlagForOtherShotsThan(int shotAsset) {
    bTheaterShow* show = fBasket.document ? fBasket.document->LiveShow() : nullptr;
    bool changed = false;
    const int count = AssetCount();
    for (int i = 0; i < count; ++i) {
        const int asset = AssetIDAtIndex(i);
        zRecord info;
        if (!read_asset(fAssets, asset, info)) continue;
        const int stored = info.AsInt32(kStateKey, 0);
        if (bAssetAccessorRO(&info).IsPlaylistShot()) {
            const int state = asset == shotAsset ? (stored | kStateInPreview) : (stored & ~kStateInPreview);
            if (state != stored) write_state(asset, state);
            continue;
        }
        bShot shot;
        if (!show || bShotUtils::GetShotForShotAssetID(*show, asset, shot) != 0) continue;
        if (asset != shotAsset && (stored & kStateInPreview)) {
            write_state(asset, stored & ~kStateInPreview);
            changed = true;
        }
    }
    return changed;
}

void gxmAssetDataSource::FormatDuration(long long microseconds, bool playlist, zString& out) {
    if (microseconds < 0) {
        out = playlist ? "--:--:--" : "";
        return;
    }
    const long long seconds = microseconds / 1000000;
    char text[32];
    if (microseconds <= 3599999999LL)
        std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(seconds / 60),
                      static_cast<int>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                      static_cast<int>((seconds / 60) % 60), static_cast<int>(seconds % 60));
    out = text;
}
