#include "gxmAssetDataSource.h"

#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "eMenuRecord.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxShotUtils.h"
#include "clPicture.h"
#include "bIcon.h"
#include "eDialog.h"
#include "eDragRecord.h"
#include "ePurse.h"
#include "eResourcePictures.h"
#include "bMediaIcons.h"
#include "clFont.h"
#include "ePatois.h"
#include "gxActions.h"
#include "gxPlaylistShot.h"
#include "zDirectory.h"
#include "zFSPath.h"

#include "zRecord.h"
#include "zTrace.h"
#include "zString.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

long long now_microseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Asks after an empty playlist marked in preview: two yes, then one no.
int gEmptyPlaylistAsks = 0;

bool read_asset(bAssetManager* assets, int assetID, zRecord& out) {
    return assets && assetID > 0 && assets->GetAssetInformation(assetID, out) == 0;
}

} // namespace

gxmAssetDataSource::BadgeIcon::~BadgeIcon() {
    delete picture;
}

bool gxmAssetDataSource::BadgeIcon::needRecreate(long long newDuration, float scale,
                                                 const std::vector<std::string>& newKeys, int newCompletion,
                                                 int newTransition, float newScaleFactor) {
    constexpr float kTextSizeStep = 0.6f;
    if ((iconScale < kTextSizeStep) != (scale < kTextSizeStep)) return true;
    if (newDuration != duration) {
        duration = newDuration;
        return true;
    }
    if (newCompletion != completion) return true;
    if (newTransition != transition && newCompletion >= 2) return true;
    if (newScaleFactor != scaleFactor) return true;
    // The hot keys sit at a height that follows the icon's size.
    if (scale != iconScale && !keys.empty()) return true;
    return newKeys != keys;
}

gxmAssetDataSource::gxmAssetDataSource(gxBasket& basket, ePurse& purse, bAssetManager& assets,
                                       bMediaIcons* icons, gxmDataMenu* menuOwner)
    : bAssetDataSource(&purse, &assets, icons), fBasket(basket), fMenuOwner(menuOwner) {
    eResourcePictures* store = purse.ResourcePictures();
    fTextFramePicture = new gxmResourcePicture(store, "bin_cell_text_frame.png");
    fGearPicture = new gxmResourcePicture(store, "bin_shot_gear.png");
    fAudioPicture = new gxmResourcePicture(store, "bin_shot_audio_on.png");
    fRedLedPicture = new gxmResourcePicture(store, "red_status_indicator.png");
    fGreenLedPicture = new gxmResourcePicture(store, "green_status_indicator.png");
    fReplayBadgePicture = new gxmResourcePicture(store, "replay_badge.png");
}

gxmAssetDataSource::~gxmAssetDataSource() {
    for (gxmResourcePicture* picture : {fTextFramePicture, fGearPicture, fAudioPicture, fRedLedPicture,
                                        fGreenLedPicture, fReplayBadgePicture})
        delete picture;
    delete fHighlightPicture;
    for (auto& [asset, badge] : fBadges)
        delete badge;
}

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
    if (dataID == kSampleCell) return bAssetDataSource::Cursor_GetPictureBegin(dataID, hint, token);
    if (dataID == kCellIcon) {
        clPicture* icon = bAssetDataSource::Cursor_GetPictureBegin(dataID, hint, token);
        if (!icon || fCursorRow != fHoveredRow) return icon;
        const int asset = cursor_asset();
        zRecord info;
        if (!read_asset(fAssets, asset, info) || bAssetAccessorRO(&info).IsSpecialBlankShot()) return icon;
        const long long held = fHoverStart >= 1 ? now_microseconds() - fHoverStart : 0;
        if (!bAssetAccessorRO(&info).IsPlaylistShot() && !(fHoverStart >= 1 && held >= 1000000)) return icon;
        // Held long enough to combine: the icon inset in yellow.
        delete fHighlightPicture;
        fHighlightPicture = new clPicture;
        const int width = icon->Width(), height = icon->Height();
        fHighlightPicture->Create(width, height, 0, nullptr, 1.0f);
        zColor yellow(255, 255, 0, 255);
        fHighlightPicture->DrawColor(yellow, zRect(0, 0, width - 1, height - 1), false);
        if (width > 40 && height > 40)
            fHighlightPicture->DrawPicture(icon, zRect(20, 20, width - 21, height - 21), 0);
        fHighlighted = true;
        return fHighlightPicture;
    }
    gxmResourcePicture* holder = nullptr;
    switch (dataID) {
    case kCellBadge:
        holder = GenerateBadge(fCursorRow);
        break;
    case kCellGear:
        holder = fGearPicture;
        break;
    case kCellLed: {
        const int light = CalculateLedImage();
        holder = light == kLedRed ? fRedLedPicture : light == kLedGreen ? fGreenLedPicture : nullptr;
        break;
    }
    case kCellMute:
        holder = fAudioPicture;
        break;
    case kCellFrame:
        holder = fTextFramePicture;
        break;
    default:
        return bAssetDataSource::Cursor_GetPictureBegin(dataID, hint, token);
    }
    if (!holder || !holder->Picture()) return nullptr;
    if (token) *token = holder;
    return holder->Picture();
}

void gxmAssetDataSource::Cursor_GetPictureEnd(void* token) {
    if (on_widget_row()) return;
    // Our own pictures stay; only an icon is unlocked and released.
    if (token && is_own_picture(token)) return;
    delete fHighlightPicture;
    fHighlightPicture = nullptr;
    bAssetDataSource::Cursor_GetPictureEnd(token);
}

bool gxmAssetDataSource::is_own_picture(const void* token) const {
    for (const gxmResourcePicture* picture : {fTextFramePicture, fGearPicture, fAudioPicture, fRedLedPicture,
                                              fGreenLedPicture, fReplayBadgePicture})
        if (token == picture) return true;
    for (const auto& [asset, badge] : fBadges)
        if (token == badge->picture) return true;
    return false;
}

void gxmAssetDataSource::Cursor_SetScaleFactor(float factor) {
    fDrawScaleFactor = factor;
    bAssetDataSource::Cursor_SetScaleFactor(factor);
}

// ---- badges

namespace {

// Draws white text on the picture with its top-left corner at the point.
void draw_text(clPicture& picture, const char* text, const clFont& font, int x, int y) {
    picture.DrawString(text, static_cast<int>(std::strlen(text)), font, zPoint(x, y), nullptr, nullptr, false,
                       false, false);
}

int width_of(const zRect& r) {
    return r.right - r.left + 1;
}

int height_of(const zRect& r) {
    return r.bottom - r.top + 1;
}

} // namespace

gxmResourcePicture* gxmAssetDataSource::GenerateBadge(int row) {
    gxDocument* document = fBasket.document;
    const int asset = row >= 0 && row < AssetCount() ? AssetIDAtIndex(row) : 0;
    zRecord info;
    if (!document || !read_asset(fAssets, asset, info)) return nullptr;
    const bAssetAccessorRO access(&info);

    std::vector<std::string> keys;
    zList<zString> hotKeys;
    document->GetKeysForShotAssetID(asset, hotKeys);
    for (auto* key = hotKeys.Head(); key; key = key->Next())
        keys.emplace_back(key->Value().Str());
    bTheaterShow* show = document->LiveShow();
    bShot shot;
    const bool haveShot = show && bShotUtils::GetShotForShotAssetID(*show, asset, shot) == 0;
    const bool replay = haveShot && bShotUtils::ShotHasReplayAsset(*show, shot);

    long long duration = -1;
    int completion = 0, transition = 0;
    bool playlist = false;
    if (access.IsPlaylistShot()) {
        gxPlaylistShot list(*document, fBasket.Actions(), asset);
        playlist = list.IsValidPlaylist();
        if (playlist) {
            duration = list.GetPlaylistDuration();
            completion = list.GetComletionBehavior();
            transition = list.GetTransitionAction();
        }
    } else if (haveShot) {
        // A duration only counts down when every channel plays to an end.
        int channels = 0;
        bool countsDown = true;
        bShot::Layer layer;
        for (int l = 0; shot.LayerByIndex(layer, l) == 0; ++l) {
            bShot::Channel channel;
            for (int c = 0; layer.IterateChannel(channel, c) == 0; ++c) {
                ++channels;
                countsDown = countsDown && gxShotUtils::IsValidCountDownAsset(channel.AssetID(), *fAssets);
            }
        }
        if (channels > 0 && countsDown)
            duration = gxShotUtils::GetDuration(asset, *document, fBasket.Actions(), false);
    }

    const float scale = Scale();
    auto found = fBadges.find(asset);
    if (found != fBadges.end()) {
        if (!found->second->needRecreate(duration, scale, keys, completion, transition, fDrawScaleFactor))
            return found->second->picture;
        delete found->second;
        fBadges.erase(found);
    }

    const int iconW = fIcons ? static_cast<int>(static_cast<float>(fIcons->IconWidth()) * scale) : 0;
    const int iconH = fIcons ? static_cast<int>(static_cast<float>(fIcons->IconHeight()) * scale) : 0;
    if (iconW < 1 || iconH < 1) return nullptr;
    zRecord gui;
    gui.SetCString(z4CC("fnID"), scale > 0.6f ? "small" : "tiny");
    clFont font;
    font.SetFromGUIRecord(Purse() ? Purse()->fontManager : nullptr, gui);
    font.SetGlyphColor(zColor(255, 255, 255, 255));

    auto* picture = new clPicture;
    if (picture->Create(iconW, iconH, 0, nullptr, fDrawScaleFactor) != 0) {
        delete picture;
        return nullptr;
    }
    picture->DrawColor(zColor(0, 0, 0, 0), zRect(0, 0, iconW - 1, iconH - 1), false);
    zString text;
    FormatDuration(duration, playlist, text);
    zRect textBounds;
    picture->CalculateStringSize(text.Length() ? text.Str() : "00", font, textBounds, 0, 0);
    const int textW = text.Length() ? width_of(textBounds) : 0;
    const int textH = height_of(textBounds);
    const int top = scale >= 0.6f ? 3 : 2;
    eResourcePictures* store = Purse() ? Purse()->ResourcePictures() : nullptr;
    if (playlist) {
        gxmResourcePicture icon(store, "playlist_badge_icon.png");
        const char* behaviourName = nullptr;
        if (completion == gxPlaylistShot::kLoop)
            behaviourName = "playlist_loop_badge.png";
        else if (completion == gxPlaylistShot::kHoldLast)
            behaviourName = "playlist_hold_badge.png";
        else if (completion == gxPlaylistShot::kTransitionAway)
            behaviourName = transition == gxPlaylistShot::kGoToShot           ? "playlist_shot_badge.png"
                            : transition == gxPlaylistShot::kGoToPreviousLive ? "playlist_prev_live_badge.png"
                            : transition == gxPlaylistShot::kTakePreviewLive  ? "playlist_preview_badge.png"
                                                                              : nullptr;
        gxmResourcePicture behaviour(store, behaviourName);
        const float iconScale = scale >= 0.6f ? 1.3f : 1.0f;
        const int pw =
            icon.Picture() ? static_cast<int>(static_cast<float>(icon.Picture()->Width()) * iconScale) : 0;
        const int ph =
            icon.Picture() ? static_cast<int>(static_cast<float>(icon.Picture()->Height()) * iconScale) : 0;
        const int bw = behaviour.Picture() ? behaviour.Picture()->Width() : 0;
        const int bh = behaviour.Picture() ? behaviour.Picture()->Height() : 0;
        const int backW = pw + bw + textW + 13;
        picture->DrawColor(zColor(0, 0, 0, 128), zRect(0, 0, backW - 1, textH - 1), false);
        if (icon.Picture()) picture->DrawPicture(icon.Picture(), zRect(3, top, 3 + pw - 1, top + ph - 1), 0);
        draw_text(*picture, text.Str(), font, pw + 6, 0);
        if (behaviour.Picture())
            picture->DrawPicture(behaviour.Picture(), zRect(backW - bw - 3, top, backW - 4, top + bh - 1), 0);
    } else if (replay && fReplayBadgePicture->Picture()) {
        clPicture* badge = fReplayBadgePicture->Picture();
        picture->DrawPicture(badge, zRect(3, top, 3 + badge->Width() - 1, top + badge->Height() - 1), 0);
    } else if (text.Length()) {
        picture->DrawColor(zColor(0, 0, 0, 128), zRect(0, 0, textW + 3, textH - 1), false);
        draw_text(*picture, text.Str(), font, 3, 0);
    }
    // The hot keys, each in its own black box above the name.
    const int frameH = fTextFramePicture->Picture() ? fTextFramePicture->Picture()->Height() : 0;
    const int keysY =
        iconH - static_cast<int>(static_cast<float>(frameH) * 0.75f + static_cast<float>(textH) + 3.0f);
    int x = 0;
    for (const std::string& key : keys) {
        zRect bounds;
        picture->CalculateStringSize(key.c_str(), font, bounds, 0, 0);
        const int w = width_of(bounds), h = height_of(bounds);
        const zRect box(x + 3, keysY - textH / 4, x + 3 + w + 3, keysY - textH / 4 + h + 3);
        picture->DrawColor(zColor(0, 0, 0, 255), box, false);
        draw_text(*picture, key.c_str(), font, box.left + 1, box.top + 1);
        x = box.right + 4;
    }
    ++fBadgesDrawn;

    auto* badge = new BadgeIcon;
    badge->picture = new gxmResourcePicture(picture);
    badge->duration = duration;
    badge->iconScale = scale;
    badge->keys = keys;
    badge->completion = completion;
    badge->transition = transition;
    badge->scaleFactor = fDrawScaleFactor;
    fBadges[asset] = badge;
    return badge->picture;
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
    if (bAssetAccessorRO(&info).IsPlaylistShot() && fBasket.document) {
        gxPlaylistShot playlist(*fBasket.document, fBasket.Actions(), assetID);
        if (playlist.IsValidPlaylist() && playlist.AssetCount() > 0) assetID = playlist.GetFirstAsset();
    }
    const int result = bAssetDataSource::GetIconForAssetID(assetID, icon);
    // Until its icon is built a cell shows a substitute (or nothing); it is
    // drawn again once the built icon is in the cache, whether or not the
    // build's own redraw reached this grid.
    if (icon && (!*icon || !IconCached(assetID))) fAwaitedIcons.insert(assetID);
    return result;
}

bool gxmAssetDataSource::IconCached(int assetID) {
    bIconCache* cache = fIcons ? fIcons->IconCache() : nullptr;
    zRecord info;
    if (!cache || !read_asset(fAssets, assetID, info)) return false;
    bIcon* icon = nullptr;
    cache->Get(bAssetAccessorRO(&info).UniqueID(), &icon);
    if (!icon) return false;
    icon->Release();
    return true;
}

bool gxmAssetDataSource::AwaitedIconsArrived() {
    if (!fIcons || !fIcons->IconCache()) return false;
    bool arrived = false;
    for (auto at = fAwaitedIcons.begin(); at != fAwaitedIcons.end();) {
        zRecord info;
        if (!read_asset(fAssets, *at, info)) {
            at = fAwaitedIcons.erase(at);
            continue;
        }
        if (!IconCached(*at)) {
            ++at;
            continue;
        }
        at = fAwaitedIcons.erase(at);
        arrived = true;
    }
    return arrived;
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
            gxPlaylistShot playlist(*document, fBasket.Actions(), asset);
            const int members = playlist.IsValidPlaylist() ? playlist.AssetCount() : 0;
            if (members == 0) {
                // A playlist without members keeps what it had.
                state = stored;
            } else {
                for (int m = 0; m < members; ++m) {
                    const int member = playlist.GetAssetAtIndex(m);
                    zRecord memberInfo;
                    if (!read_asset(fAssets, member, memberInfo)) continue;
                    if (gxShotUtils::ShotIsLive(member, *document)) state |= kStateLive;
                    if ((memberInfo.AsInt32(kStateKey, 0) & kStateInPreview) ||
                        gxShotUtils::ShotIsInPreview(member, *document))
                        state |= kStateInPreview;
                    bShot memberShot;
                    if (bShotUtils::GetShotForShotAssetID(*show, member, memberShot) == 0 &&
                        bShotUtils::ShotHasAnyAudioAssets(*show, memberShot))
                        state |= kStateAudio;
                }
            }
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
    int result = -1;
    const int count = AssetCount();
    for (int i = 0; i < count; ++i) {
        const int asset = AssetIDAtIndex(i);
        zRecord info;
        if (!read_asset(fAssets, asset, info) || !(info.AsInt32(kStateKey, 0) & kStateInPreview)) continue;
        const bAssetAccessorRO access(&info);
        if (!access.IsPlaylistShot()) {
            layer = access.CreatedForLayer();
            restore = !(document && gxShotUtils::ShotIsInPreview(asset, *document));
            return asset;
        }
        result = asset;
        layer = access.CreatedForLayer();
        const int members = document ? gxPlaylistShot(*document, fBasket.Actions(), asset).AssetCount() : 0;
        if (members == 0) {
            // Asked after twice in a row, then once not.
            restore = ++gEmptyPlaylistAsks < 3;
            if (!restore) gEmptyPlaylistAsks = 0;
            return asset;
        }
        gxPlaylistShot playlist(*document, fBasket.Actions(), asset);
        for (int m = 0; m < members; ++m)
            if (gxShotUtils::ShotIsInPreview(playlist.GetAssetAtIndex(m), *document)) {
                restore = false;
                return asset;
            }
    }
    return result;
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
            gxPlaylistShot playlist(*fBasket.document, fBasket.Actions(), asset);
            const int members = playlist.IsValidPlaylist() ? playlist.AssetCount() : 0;
            if (members == 0) {
                const int state =
                    asset == shotAsset ? (stored | kStateInPreview) : (stored & ~kStateInPreview);
                if (state != stored) write_state(asset, state);
                continue;
            }
            if (asset == shotAsset) {
                const int first = playlist.GetFirstAsset();
                const int firstState = state_of(first);
                if (!(firstState & kStateInPreview)) {
                    write_state(first, firstState | kStateInPreview);
                    changed = true;
                }
            } else {
                for (int m = 0; m < members; ++m) {
                    const int member = playlist.GetAssetAtIndex(m);
                    const int memberState = state_of(member);
                    if (memberState & kStateInPreview) {
                        write_state(member, memberState & ~kStateInPreview);
                        changed = true;
                    }
                }
                if (stored & kStateInPreview) write_state(asset, stored & ~kStateInPreview);
            }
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

// ---- drops

namespace {

constexpr long long kCombineHoldMicroseconds = 1000000;
constexpr unsigned kShotAssetID = z4CC("rsid");

int dragged_shot(const zRecord& drag) {
    const zRecord* item = eDragRecord::GetRecord(drag, nullptr);
    return item ? item->AsInt32(kShotAssetID, 0) : 0;
}

bool is_live_playlist(gxBasket& basket, int asset) {
    if (!basket.document) return false;
    gxPlaylistShot playlist(*basket.document, basket.Actions(), asset);
    return playlist.IsValidPlaylist() && playlist.IsPlaylistLive();
}

} // namespace

int gxmAssetDataSource::Drag_Over(int viewID, zRecord& drag, e_drag_action& action, const zPoint& point,
                                  int modifiers, bool& accept, int insertIndex,
                                  eShotDragEdgePositionEnum& edge) {
    const int row = insertIndex == -1 ? AssetCount() : insertIndex;
    const int result =
        bAssetDataSource::Drag_Over(viewID, drag, action, point, modifiers, accept, insertIndex, edge);
    if (result != 0) return result;
    const int dragged = dragged_shot(drag);
    const int target = AssetIDAtIndex(row);
    zRecord draggedInfo, targetInfo;
    const bool draggedReadable = dragged == 0 || read_asset(fAssets, dragged, draggedInfo);
    bool combines = draggedReadable && read_asset(fAssets, target, targetInfo) && target != dragged &&
                    edge == kDragEdgeNone && !bAssetAccessorRO(&targetInfo).IsSpecialBlankShot() &&
                    !(dragged && bAssetAccessorRO(&draggedInfo).IsSpecialBlankShot());
    if (combines && dragged && bAssetAccessorRO(&draggedInfo).IsPlaylistShot())
        combines = !is_live_playlist(fBasket, dragged);
    if (combines) {
        if (row != fHoveredRow) {
            fHoverStart = now_microseconds();
            fHoveredRow = row;
        }
    } else {
        fHoverStart = 0;
        fHoveredRow = -1;
        fHighlighted = false;
    }
    return result;
}

int gxmAssetDataSource::Drag_Leave(int viewID, zRecord& drag, const zPoint& point, int modifiers) {
    fHoverStart = 0;
    fHoveredRow = -1;
    fHighlighted = false;
    return bAssetDataSource::Drag_Leave(viewID, drag, point, modifiers);
}

gxPlaylistShot* gxmAssetDataSource::CreateNewPlaylistShot(gxBasket& basket, int showLayer, const char* name) {
    if (!basket.document) return nullptr;
    int asset = 0, shot = 0;
    if (gxShotUtils::CreatePlaylistShot(*basket.document, &asset, &shot, showLayer) != 0 || asset == 0)
        return nullptr;
    auto* playlist = new gxPlaylistShot(*basket.document, basket.Actions(), asset);
    if (name) playlist->SetPrettyName(name);
    return playlist;
}

int gxmAssetDataSource::LoadFile(ePurse* purse, gxDocument& document, const char* path, int sceneAsset,
                                 int showLayer, gxPlaylistShot* playlist, bool several, zRecord* failures) {
    int shotAsset = 0;
    const be_master_layer layer = static_cast<be_master_layer>(showLayer);
    const int result = bShotUtils::LoadIntoShot(path, *document.LiveShow(), &shotAsset, sceneAsset, purse,
                                                &layer, false, nullptr, several, failures);
    if (result == 0 && playlist && shotAsset) playlist->AddShotAssetToPlaylist(shotAsset);
    return result;
}

int gxmAssetDataSource::Drag_Drop(int, zRecord& drag, e_drag_action& action, const zPoint& point,
                                  int modifiers, int insertIndex) {
    set_drag_state(point, static_cast<unsigned>(modifiers));
    action = e_drag_copy;
    gxDocument* document = fBasket.document;
    if (!document) return 0;
    bAssetManager& assets = *document->AssetManager();
    int dropIndex = insertIndex == -1 ? AssetCount() : insertIndex;
    int scene = assets.FindAssetForUniqueID("one_quad");
    if (scene == 0) scene = document->GetDefaultSceneID();
    int countBefore = AssetCount();
    const int dragged = dragged_shot(drag);
    const int layer = gxDocument::DocLayerToTheaterLayer(fLayer);
    const unsigned key = SortKeyForLayer(fLayer);
    zRecord files(drag);
    eDragRecord::SortByName(files);

    zRecord draggedInfo;
    const bool draggedKnown = dragged && read_asset(fAssets, dragged, draggedInfo);
    const int draggedLayer = draggedKnown ? bAssetAccessorRO(&draggedInfo).CreatedForLayer() : -1;
    const bool draggedBlank = draggedKnown && draggedInfo.AsBool(kBeBlankShot, false);
    const bool draggedPlaylist = draggedKnown && bAssetAccessorRO(&draggedInfo).IsPlaylistShot();

    // Combining with the hovered shot.
    std::unique_ptr<gxPlaylistShot> target;
    int n = 0;
    zRecord hovered;
    if (fHoveredRow >= 0 && read_asset(fAssets, AssetIDAtIndex(fHoveredRow), hovered)) {
        const int hoveredAsset = AssetIDAtIndex(fHoveredRow);
        int step = 0;
        bool created = false;
        if (bAssetAccessorRO(&hovered).IsPlaylistShot()) {
            target.reset(new gxPlaylistShot(*document, fBasket.Actions(), hoveredAsset));
            step = 1;
        } else if (fHoverStart >= 1 && now_microseconds() - fHoverStart > kCombineHoldMicroseconds - 1) {
            zString name;
            const char* shotName = bAssetAccessorRO(&hovered).Name();
            name.sprintf("%s %s", shotName ? shotName : "", ePatois::Lookup("playlist_name"));
            target.reset(CreateNewPlaylistShot(fBasket, layer, name.Str()));
            if (target) {
                target->AddShotAssetToPlaylist(hoveredAsset);
                step = 2;
                created = true;
            }
        }
        if (target) {
            if (dragged && draggedLayer == layer) {
                countBefore -= step;
                if (fSelectedRow >= 0 && fSelectedRow < dropIndex) --dropIndex;
                n = 1 + (created ? 1 : 0);
            } else {
                countBefore -= 1;
                n = created ? 1 : 0;
            }
        }
    }
    fHoverStart = 0;
    fHoveredRow = -1;
    fHighlighted = false;

    // Files and folders.
    const int fileCount = eDragRecord::GetFileCount(files);
    zRecord failures;
    for (int i = 0; i < fileCount; ++i) {
        const char* path = eDragRecord::GetFile(files, i, nullptr);
        if (!path || is_application_document(path)) continue;
        if (!target && fileCount >= 2)
            target.reset(CreateNewPlaylistShot(fBasket, layer, zFSPath(path).GetLeaf()));
        std::unique_ptr<zDirectory> folder(zDirectory::Factory());
        bool loaded = false;
        if (!folder || folder->Open(path) != 0) {
            loaded = LoadFile(fPurse, *document, path, scene, layer, target.get(), fileCount > 1,
                              fileCount >= 2 ? &failures : nullptr) == 0;
        } else {
            if (!target) target.reset(CreateNewPlaylistShot(fBasket, layer, zFSPath(path).GetLeaf()));
            zString entry;
            unsigned attributes = 0;
            while (folder->GetNextFile(entry, &attributes, true) == 0) {
                if (attributes & zDirectory::kIsDirectory) continue;
                const zFSPath entryPath(entry.Str());
                const char* leaf = entryPath.GetLeaf();
                if (!leaf || leaf[0] == '.') continue;
                loaded = LoadFile(fPurse, *document, entry.Str(), scene, layer, target.get(), false,
                                  nullptr) == 0 ||
                         loaded;
            }
            folder->Close();
        }
        if (loaded) n = 1;
    }
    if (fileCount >= 2 && failures.ChildCount() > 0) {
        zString names;
        for (const zRecord* failure : failures.ChildList()) {
            const char* name = failure->AsCString("file name", nullptr);
            if (!name) continue;
            if (names.Length()) names += ", ";
            names += name;
        }
        eDialog::AppModalAlert(ePatois::Lookup("unable_to_open_media"), names.Str());
    }

    // A shot dragged from a bin.
    if (dragged && !(draggedPlaylist && is_live_playlist(fBasket, dragged))) {
        bool moved = false;
        zRecord change;
        if (draggedLayer != layer && !draggedBlank) {
            if (draggedPlaylist) {
                gxPlaylistShot(*document, fBasket.Actions(), dragged)
                    .SetMasterLayer(layer, key, RowCount() + 1);
            } else {
                change.SetInt32(kBeCreatedForLayer, layer);
                change.SetInt32(key, RowCount() + 1);
            }
            moved = true;
        }
        if (target) {
            if (draggedPlaylist) {
                gxPlaylistShot from(*document, fBasket.Actions(), dragged);
                target->AddPlaylistShots(from);
                gxShotUtils::DeletePlaylistShot(*document, fBasket.Actions(), dragged, false);
            } else {
                target->AddShotAssetToPlaylist(dragged);
                if (change.VariableCount()) assets.UpdateAssetInformation(dragged, change);
            }
            n += 1;
        } else {
            const char* owner = bAssetAccessorRO(&draggedInfo).CreatedForPlaylist();
            if (owner && *owner)
                moved = gxPlaylistShot::RemoveShotFromPlaylist(*document, fBasket.Actions(), dragged) == 0;
            if (moved && !draggedPlaylist) {
                if (change.VariableCount()) assets.UpdateAssetInformation(dragged, change);
                n += 1;
            }
        }
    }

    target.reset();
    zTrace::Default()->TraceNote("bin drop on show layer %d: %d files, %d shots%s\n", layer, fileCount, n,
                                 dragged ? ", a shot dragged" : "");
    document->SetDirty(true);
    if (n != 0)
        Drag_DropReorderGroup(key, countBefore, dropIndex, n);
    else
        Drag_DropReorder(key, dropIndex);
    set_drag_over(false);
    return 0;
}
