#include "gxShotGlass.h"

#include "gxShotChannels.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "ePatois.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "bShotTemplateManager.h"
#include "eDialog.h"
#include "eFilePanel.h"
#include "gxAppFunctions.h"
#include "gxGUIUtils.h"
#include "roAudioSettings.h"
#include "roPositionSettings.h"
#include "zTrace.h"
#include "roTheater.h"
#include "eMenuRecord.h"
#include "gxActions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxGlimmerpost.h"
#include "cXMLRPC.h"
#include "gxSourcesManager.h"
#include "zList.h"
#include "zRecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

const int gxShotGlass::kCmdSwapSourcesLen = static_cast<int>(std::strlen(kCmdSwapSources));
const int gxShotGlass::kCmdChangePictureAssetLen = static_cast<int>(std::strlen(kCmdChangePictureAsset));
const int gxShotGlass::kCmdAddPictForTagLen = static_cast<int>(std::strlen(kCmdAddPictForTag));
const int gxShotGlass::kCmdAddMovForTagLen = static_cast<int>(std::strlen(kCmdAddMovForTag));
const int gxShotGlass::kCmdChangeAudioAssetLen = static_cast<int>(std::strlen(kCmdChangeAudioAsset));
const int gxShotGlass::kCmdChangeTemplateLen = static_cast<int>(std::strlen(kCmdChangeTemplate));
const int gxShotGlass::kCmdGlimmerpostPopupLen = static_cast<int>(std::strlen(kCmdGlimmerpostPopup));

namespace {

constexpr const char* kAddSourceShot = "cmd_add_source_shot_";
constexpr const char* kAddChangeSourceAsset = "cmd_add_change_source_asset_";
constexpr const char* kKeyMap = "cmd_change_shot_key_map_";
constexpr unsigned kUniqueID = z4CC("runi");

bool same(const char* a, const char* b) {
    return strcasecmp(a, b) == 0;
}

bool starts(const char* text, const char* prefix, bool ignoreCase = false) {
    const size_t n = std::strlen(prefix);
    return ignoreCase ? strncasecmp(text, prefix, n) == 0 : std::strncmp(text, prefix, n) == 0;
}

// A whole decimal number (an optional sign, then digits only).
bool parse_int(const char* text, int& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') return false;
    out = static_cast<int>(value);
    return true;
}

} // namespace

gxShotGlass::gxShotGlass(gxBasket& basket)
    : gxGlass(basket), fSourceList(new zRecord), fScreenMenu(new zRecord) {}

gxShotGlass::~gxShotGlass() {
    delete fPendingReplayPaths;
    delete fFilePanel;
    delete fSourceList;
    delete fScreenMenu;
}

void gxShotGlass::set_dirty() {
    if (Basket().document) Basket().document->SetDirty(true);
}

int gxShotGlass::GetShotsForLayer(gx_master_layer, zList<int>&) {
    return -1;
}

int gxShotGlass::GetLastTouchedShot(bShot& shot) {
    gxDocument* document = Basket().document;
    if (fLastTouched <= 0 || !document) return -1;
    zRecord info;
    if (document->AssetManager()->GetAssetInformation(fLastTouched, info) != 0) return -1;
    return bShotUtils::GetShotForShotAssetID(*document->LiveShow(), fLastTouched, shot) == 0 ? 0 : -1;
}

// ---- menus

int gxShotGlass::GetContextualAssetID(int assetID, zRecord& menu, bool withKeyMap) {
    fLastTouched = assetID;
    gxDocument* document = Basket().document;
    zRecord info;
    if (!document || document->AssetManager()->GetAssetInformation(assetID, info) != 0) return -1;
    bShot shot;
    const bool bound = bShotUtils::GetShotForShotAssetID(*document->LiveShow(), assetID, shot) == 0;
    // The blank shot offers nothing; the operator hears why unless asked not to be told again.
    if (bound ? blankShotDisallowed(shot) : bAssetAccessorRO(&info).IsSpecialBlankShot()) return -1;
    eMenuRecord items(menu);
    if (!bAssetAccessorRO(&info).IsPlaylistShot() && bound) {
        if (zRecord* source = items.Item_Add("bin_change_source", false, "", nullptr))
            buildChangeShotImagePopup(shot, *source);
        if (zRecord* audio = items.Item_Add("bin_change_audio", false, "", nullptr))
            buildChangeShotAudioPopup(shot, *audio);
        if (zRecord* templ = items.Item_Add("bin_change_template", false, "", nullptr))
            buildChangeShotTemplatePopup(shot, *templ);
        // The screen of a companion program the shot shows: its capture menus.
        const zString address = companion_address_for_shot(shot);
        if (address.Length() > 0) {
            cXMLRPC client(address.Str(), 1.0);
            fScreenMenu->RemoveAndDeleteAllChildren();
            if (gxGlimmerpost::GetMenus(client, *fScreenMenu))
                if (zRecord* screen = items.Item_Add("bin_change_presenter", false, "", nullptr))
                    gxGlimmerpost::BuildPopup(*fScreenMenu, *screen, kCmdGlimmerpostPopup,
                                              gxGlimmerpost::IsAddressLocal(address.Str()));
        }
        items.Item_Add("---", false, "", nullptr);
    }
    if (withKeyMap && bound) {
        if (zRecord* keys = items.Item_Add("bin_key_shot_map", false, "", nullptr))
            buildShotKeyMappingPopup(shot, *keys);
        items.AddSeparatorItem();
    }
    items.Item_Add("menu_EditShot", false, "cmd_shot_edit", nullptr);
    items.Item_Add("menu_RenameShot", false, "cmd_shot_rename", nullptr);
    items.Item_Add("menu_DuplicateShot", false, "cmd_shot_duplicate", nullptr);
    items.Item_Add("menu_DeleteShot", false, "cmd_shot_delete_touched", nullptr);
    return 0;
}

int gxShotGlass::GetURLFromPersistentConfiguration(const zRecord& configuration, zString& url) {
    url = "http://";
    url += configuration.AsCString("ip", "");
    url += ":7272/";
    return 0;
}

zString gxShotGlass::companion_address_for_shot(bShot& shot) {
    zString address;
    gxDocument* document = Basket().document;
    gxSourcesManager* sources = Sources();
    if (!document || !sources) return address;
    bTheaterShow* show = document->LiveShow();
    std::vector<int> assets;
    show->LockRead();
    gxForEachShotChannel(shot, [&](bShot::Channel& channel) {
        if (channel.AssetID() != 0) assets.push_back(channel.AssetID());
        return true;
    });
    show->UnlockRead();
    for (int asset : assets) {
        zRecord info, configuration;
        if (document->AssetManager()->GetAssetInformation(asset, info) != 0) continue;
        const char* uniqueID = bAssetAccessorRO(&info).UniqueID();
        // Only sources that were given a companion's address.
        if (!uniqueID || sources->GetPersistentConfiguration(uniqueID, configuration, false) != 0 ||
            !*configuration.AsCString("ip", ""))
            continue;
        GetURLFromPersistentConfiguration(configuration, address);
        if (address.Length() > 0) break;
    }
    return address;
}

void gxShotGlass::send_screen_menu_item(const char* command) {
    zRecord* item = fScreenMenu->FindChildByStrVariable(gxGlimmerpost::kCommand, command, false, 64,
                                                        zRecord::kMatchExact);
    if (!item) return;
    bShot shot;
    if (GetLastTouchedShot(shot) != 0) return;
    const zString address = companion_address_for_shot(shot);
    if (address.Length() == 0) return;
    cXMLRPC client(address.Str(), 1.0);
    zRecord request;
    zRecord* parent = item->Parent();
    if (parent && parent->ExistsName("id")) {
        // The menu's own variables, with the chosen item as its one child.
        request.Copy(*parent, false, false);
        request.RemoveID(gxGlimmerpost::kCommand);
        auto* chosen = new zRecord;
        chosen->Copy(*item, true, false);
        chosen->RemoveID(z4CC("sbcm"));
        chosen->RemoveVariable("sbcm");
        request.AddChild(chosen);
    } else {
        request.Copy(*item, true, false);
        request.RemoveID(gxGlimmerpost::kCommand);
    }
    gxGlimmerpost::SetSourceFromMenuItem(client, request);
}

// ---- editors

void gxShotGlass::edit_shot(bool inspector) {
    gxDocument* document = Basket().document;
    gxAppFunctions* app = Basket().AppFunctions();
    zRecord info;
    if (document && app && fLastTouched != 0 &&
        document->AssetManager()->GetAssetInformation(fLastTouched, info) == 0 &&
        bAssetAccessorRO(&info).IsPlaylistShot()) {
        app->OpenPlaylistEditor(&Basket(), fLastTouched, SelectedLayerID(), this, nullptr);
        return;
    }
    open_shot_editor(inspector);
}

int gxShotGlass::show_alert(eDialogOptions& options) {
    return WindowModalAlert(options);
}

bool gxShotGlass::blankShotDisallowed(bShot& shot) {
    gxDocument* document = Basket().document;
    if (!document || !bShotUtils::IsSpecialBlankShot(*document->AssetManager(), shot.AssetID())) return false;
    gxAppFunctions* app = Basket().AppFunctions();
    if (!app || !app->GetDialogCheckbox(kBlankShotInfoPrefCheckbox)) {
        eDialogOptions options(kBlankAlert, "app_cant_edit_blank_shot", "app_cant_edit_blank_shot2", true);
        options.box = "dialog_do_not_tell_again";
        show_alert(options);
    }
    return true;
}

void gxShotGlass::open_shot_editor(bool inspector) {
    gxDocument* document = Basket().document;
    gxAppFunctions* app = Basket().AppFunctions();
    if (!document || !app) return;
    int asset = fLastTouched;
    if (asset == 0 && !GetSelectedShot(asset)) asset = 0;
    if (asset == 0 && !inspector) return;
    if (!inspector && bShotUtils::IsSpecialBlankShot(*document->AssetManager(), asset)) {
        const bool quiet = app->GetDialogCheckbox(kBlankShotInfoPrefCheckbox);
        zTrace::Default()->TraceNote("the blank shot is not edited; told not to tell again %d\n",
                                     quiet ? 1 : 0);
        if (quiet) return;
        eDialogOptions options(kBlankAlert, "app_cant_edit_blank_shot", "app_cant_edit_blank_shot2", true);
        options.box = "dialog_do_not_tell_again";
        show_alert(options);
        return;
    }
    app->OpenShotEditor(&Basket(), asset, inspector, SelectedLayerID(), &document->shotEditorWindowInfo());
}

// ---- commands

bool gxShotGlass::HandleCommand(const char* command) {
    if (!command) return false;
    gxDocument* document = Basket().document;
    if (same(command, "cmd_shot_edit")) {
        edit_shot(false);
        return true;
    }
    if (same(command, "cmd_shot_rename")) {
        fRenameAssetID = fLastTouched;
        zRecord info;
        if (fRenameAssetID && document &&
            document->AssetManager()->GetAssetInformation(fRenameAssetID, info) == 0) {
            eDialogOptions options(kRenameShot, "rename_shot", "", true);
            options.button2 = "dialog_cancel";
            options.text = bAssetAccessorRO(&info).Name() ? bAssetAccessorRO(&info).Name() : "";
            WindowModalRequest(options);
        }
        return true;
    }
    if (same(command, "cmd_shot_duplicate")) {
        gxActions* actions = Basket().Actions();
        if (fLastTouched > 0 && actions && actions->DuplicateShot(fLastTouched, nullptr) != 0) set_dirty();
        return true;
    }
    if (starts(command, kCmdGlimmerpostPopup)) {
        send_screen_menu_item(command);
        return true;
    }
    if (same(command, "cmd_shot_delete_touched")) {
        delete_shot(fLastTouched);
        return true;
    }
    int a = 0, b = 0;
    if (document && starts(command, kCmdAddPictForTag) && parse_int(command + kCmdAddPictForTagLen, a)) {
        fFilePanelTag = a;
        gxGUIUtils::OpenPicturePanel(*document, FilePanel(), 0, z4CC("*pic"));
        return true;
    }
    if (document && starts(command, kCmdAddMovForTag) && parse_int(command + kCmdAddMovForTagLen, a)) {
        fFilePanelTag = a;
        gxGUIUtils::OpenVideoPanel(*document, FilePanel(), 0, z4CC("*vid"));
        return true;
    }
    if (document && std::strcmp(command, "cmd_add_sound_file") == 0) {
        fFilePanelTag = 0;
        gxGUIUtils::OpenMusicPanel(*document, FilePanel(), 0, z4CC("*aud"));
        return true;
    }
    if (document && std::strcmp(command, "cmd_add_picture_shot") == 0) {
        gxGUIUtils::OpenPicturePanel(*document, FilePanel(), 1, z4CC("+pic"));
        return true;
    }
    if (document && std::strcmp(command, "cmd_add_video_shot") == 0) {
        gxGUIUtils::OpenVideoPanel(*document, FilePanel(), 1, z4CC("+vid"));
        return true;
    }
    if (document && std::strcmp(command, "cmd_add_music_shot") == 0) {
        gxGUIUtils::OpenMusicPanel(*document, FilePanel(), 1, z4CC("+aud"));
        return true;
    }
    if (starts(command, kCmdSwapSources)) {
        bShot shot;
        if (std::sscanf(command + kCmdSwapSourcesLen, "%d_%d", &a, &b) == 2 && GetLastTouchedShot(shot) == 0)
            swapSourcesByTag(shot, a, b, false);
        return true;
    }
    if (starts(command, kAddSourceShot, true) && parse_int(command + std::strlen(kAddSourceShot), a)) {
        const zRecord* source = a >= 0 && a < fSourceList->ChildCount() ? fSourceList->Child(a) : nullptr;
        const char* uniqueID = source ? source->AsCString(kUniqueID, nullptr) : nullptr;
        if (uniqueID && *uniqueID && add_source_and_shot(uniqueID) > 0) set_dirty();
        return true;
    }
    if (same(command, "cmd_add_title_shot")) {
        add_title_shot();
        return true;
    }
    if (same(command, "cmd_add_empty_shot")) {
        add_blank_shot();
        return true;
    }
    if (starts(command, kAddChangeSourceAsset, true) &&
        parse_int(command + std::strlen(kAddChangeSourceAsset), a)) {
        // A sound source that is no asset yet: made one, then played in the touched shot.
        const zRecord* source = a >= 0 && a < fSourceList->ChildCount() ? fSourceList->Child(a) : nullptr;
        const char* uniqueID = source ? source->AsCString(kUniqueID, nullptr) : nullptr;
        gxSourcesManager* sources = Sources();
        const int asset = uniqueID && *uniqueID && sources && document
                              ? sources->AddNewAssetToManager(uniqueID, document->AssetManager())
                              : 0;
        if (asset != 0) {
            char next[64];
            std::snprintf(next, sizeof next, "%s%ld", kCmdChangeAudioAsset, static_cast<long>(asset));
            TriggerCommand(next);
        }
        return true;
    }
    if (const char* key = std::strstr(command, kKeyMap)) {
        map_touched_shot_to_key(key + std::strlen(kKeyMap));
        return true;
    }
    if (same(command, "cmd_shot_key_unmap_all")) {
        if (document) {
            document->ClearAllShotToKeyMapping();
            set_dirty();
        }
        return true;
    }
    return false;
}

void gxShotGlass::WindowModalRequest_Response(int what, int button, const char* text) {
    if (static_cast<unsigned>(what) != kRenameShot) return;
    gxDocument* document = Basket().document;
    if (button == 1 && fRenameAssetID && document && text) {
        document->AssetManager()->SetAssetPrettyName(fRenameAssetID, text);
        document->AssetManager()->TouchAssetForRedraw(fRenameAssetID);
        set_dirty();
    }
    fRenameAssetID = 0;
}

// ---- shots

int gxShotGlass::add_blank_shot() {
    gxDocument* document = Basket().document;
    if (!document) return 0;
    const be_master_layer layer =
        static_cast<be_master_layer>(gxDocument::DocLayerToTheaterLayer(SelectedLayerID()));
    int shotID = 0, assetID = 0;
    bShotUtils::CreateBlankShot(*document->AssetManager(), *document->LiveShow(), &shotID, &assetID,
                                document->GetDefaultSceneID(), &layer, false, false);
    set_dirty();
    if (assetID) new_shot_added(assetID);
    return assetID;
}

int gxShotGlass::add_title_shot() {
    gxDocument* document = Basket().document;
    if (!document) return 0;
    bAssetManager& assets = *document->AssetManager();
    bTheaterShow& show = *document->LiveShow();
    const int templateAsset = assets.FindAssetForUniqueID(kDefaultTitleTemplate);
    zRecord info, title;
    if (templateAsset == 0 || assets.GetAssetInformation(templateAsset, info) != 0 ||
        bAssetAccessorRO(&info).MediaType() != kBeMediaTitleTemplate ||
        assets.GetAssetSourceRecord(templateAsset, title, false, 0) != 0)
        return add_blank_shot();
    // The shot's title is its own, named like the template; the channel holds a copy of the
    // template's lines, which the shot editor's text tab edits.
    int own = 0;
    if (bAssetUtils::AddEmptyVeilAsset(&assets, bAssetAccessorRO(&info).Name(), nullptr, &own) != 0 ||
        own == 0)
        return 0;
    const be_master_layer layer =
        static_cast<be_master_layer>(gxDocument::DocLayerToTheaterLayer(SelectedLayerID()));
    int shotAsset = 0;
    show.LockWrite();
    const int made = bShotUtils::CreateShotForAssetWithDefaults(
        own, assets, show, document->GetDefaultSceneID(), layer, nullptr, &shotAsset);
    bShot shot;
    bShot::Layer first;
    bShot::Channel channel;
    const bool titled = made == 0 && shotAsset != 0 &&
                        bShotUtils::GetShotForShotAssetID(show, shotAsset, shot) == 0 &&
                        shot.GetFirstLayer(first, false) == 0 && first.ChannelA(channel, false) == 0 &&
                        channel.SetVeilRecord(title) == 0;
    if (titled) {
        channel.IncrementTimestamp();
        if (bShotTemplateManager* templates = Templates())
            bShotUtils::ResetPosition(show, *templates, shot, first);
    }
    show.UnlockWrite();
    if (shotAsset == 0) return 0;
    set_dirty();
    new_shot_added(shotAsset);
    return shotAsset;
}

int gxShotGlass::add_source_and_shot(const char* uniqueID) {
    gxDocument* document = Basket().document;
    if (!document || !uniqueID) return 0;
    // The sources manager makes the source an asset (or finds the one there).
    gxAppFunctions* app = Basket().AppFunctions();
    gxSourcesManager* sources = app ? app->SourceManager() : nullptr;
    const int asset = sources ? sources->AddNewAssetToManager(uniqueID, document->AssetManager())
                              : document->AssetManager()->FindAssetForUniqueID(uniqueID);
    if (asset == 0) return 0;
    int shotAsset = 0;
    const be_master_layer layer =
        static_cast<be_master_layer>(gxDocument::DocLayerToTheaterLayer(SelectedLayerID()));
    bShotUtils::CreateShotForAssetWithDefaults(asset, *document->AssetManager(), *document->LiveShow(),
                                               document->GetDefaultSceneID(), layer, nullptr, &shotAsset);
    if (shotAsset > 0) new_shot_added(shotAsset);
    return shotAsset;
}

int gxShotGlass::changeShotAsset(bShot& shot, int tag, int assetID, bool goLive) {
    gxDocument* document = Basket().document;
    if (!document) return -1;
    bTheaterShow& show = *document->LiveShow();
    show.LockWrite();
    for (int i = 0, n = shot.LayerCount(); i < n; ++i) {
        bShot::Layer layer;
        bShot::Channel channel;
        if (shot.LayerByIndex(layer, i) != 0 || layer.ChannelA(channel, false) != 0) continue;
        if (layer.TemplateTag() != tag) continue;
        show.SetAssetToChannel(assetID, channel, 6);
        break;
    }
    show.UnlockWrite();
    shotChanged(shot, goLive);
    return 0;
}

int gxShotGlass::swapSourcesByTag(bShot& shot, int tagA, int tagB, bool goLive) {
    gxDocument* document = Basket().document;
    if (!document) return -1;
    bTheaterShow& show = *document->LiveShow();
    // One change for every reader of the show: a frame drawn meanwhile shows
    // both sources where they were or both where they go, never one twice.
    show.LockWrite();
    bShot::Layer first, second;
    bShot::Channel a, b;
    if (shot.LayerByTemplateTag(first, tagA) != 0 || shot.LayerByTemplateTag(second, tagB) != 0 ||
        first.ChannelA(a, false) != 0 || second.ChannelA(b, false) != 0) {
        show.UnlockWrite();
        return -1;
    }
    const int assetA = a.AssetID();
    const int assetB = b.AssetID();
    show.SetAssetToChannel(assetB, a, 6);
    show.SetAssetToChannel(assetA, b, 6);
    show.UnlockWrite();
    shotChanged(shot, goLive);
    return 0;
}

void gxShotGlass::shotChanged(bShot& shot, bool goLive) {
    gxDocument* document = Basket().document;
    if (!document) return;
    bTheaterShow& show = *document->LiveShow();
    show.LockWrite();
    show.Shot_SignalChange(shot.EventID(), nullptr);
    show.UnlockWrite();
    set_dirty();
    gxActions* actions = Basket().Actions();
    if (!goLive || !actions || !actions->IsShotInPreviewOrLive(shot.AssetID())) return;
    actions->GoPreview();
    if (document->AutoLive_IsOn()) actions->Go(SelectedLayerID(), false, 0, gxActions::kGoAsync, -1);
}

bool gxShotGlass::map_touched_shot_to_key(const char* key) {
    gxDocument* document = Basket().document;
    zRecord info;
    if (!document || !key || fLastTouched <= 0 ||
        document->AssetManager()->GetAssetInformation(fLastTouched, info) != 0)
        return false;
    const int layer = bAssetAccessorRO(&info).CreatedForLayer();
    // A key holds at most one shot per master layer.
    zList<int> onKey;
    document->GetShotAssetsIDForKey(key, onKey);
    for (int other : onKey) {
        zRecord otherInfo;
        if (other == fLastTouched || document->AssetManager()->GetAssetInformation(other, otherInfo) != 0)
            continue;
        if (bAssetAccessorRO(&otherInfo).CreatedForLayer() == layer)
            document->RemoveShotAssetIDFromKey(key, other);
    }
    // A shot holds at most one key.
    zList<zString> keys;
    document->GetKeysForShotAssetID(fLastTouched, keys);
    for (const zString& held : keys)
        if (std::strcmp(held.Str(), key) != 0) document->RemoveShotAssetIDFromKey(held.Str(), fLastTouched);
    const bool changed = document->MapShotAssetIDToKey(key, fLastTouched);
    if (changed) set_dirty();
    return changed;
}

// ---- sound, templates and file panels

int gxShotGlass::changeAudioShotAsset(bShot& shot, int assetID, bool goLive) {
    gxDocument* document = Basket().document;
    if (!document) return -1;
    bTheaterShow& show = *document->LiveShow();
    zRecord info;
    const bool audioOnly = document->AssetManager()->GetAssetInformation(assetID, info) == 0 &&
                           bAssetAccessorRO(&info).IsAudioOnly();
    bool shown = false;
    show.LockWrite();
    for (int i = 0; i < shot.LayerCount();) {
        bShot::Layer layer;
        bShot::Channel channel;
        if (shot.LayerByIndex(layer, i) != 0) break;
        if (layer.ChannelA(channel, false) != 0 || channel.AssetID() != assetID) {
            ++i;
            continue;
        }
        shown = true;
        bool remove = audioOnly;
        if (!remove) {
            roPositionSettings position;
            show.LockRead();
            remove = channel.AssignToPositionSettings(position) != 0 || position.GetTransparency() <= 0.0f;
            show.UnlockRead();
        }
        if (remove) {
            // The same index is looked at again: the next layer moved there.
            shot.DeleteLayer(layer);
            continue;
        }
        roTheater& theater = *document->Theater();
        theater.LockWrite();
        roAudioSettings audio(theater.GetRecord(layer.EventID()), nullptr);
        audio.SetVolume(audio.Volume() > 0.0f ? 0.0f : 1.0f);
        theater.UnlockWrite();
        ++i;
    }
    show.UnlockWrite();
    if (!shown) {
        gxAppFunctions* app = Basket().AppFunctions();
        const int most = app ? app->MaxShotLayerCount() : 7;
        if (shot.LayerCount() >= most) {
            eDialog::AppModalAlert(ePatois::Lookup("p_max_layers_cant_add"),
                                   ePatois::Lookup("p_max_layers_cant_add2"));
            return -1;
        }
        show.LockWrite();
        bShotUtils::RefreshZOrder(shot);
        bShot::Layer layer;
        bShot::Channel channel;
        if (shot.CreateLayer(layer) != 0) {
            show.UnlockWrite();
            return -1;
        }
        layer.SetZOrder(1, true);
        shot.SortLayersByZOrder();
        if (layer.ChannelA(channel, true) != 0) {
            show.UnlockWrite();
            return -1;
        }
        show.SetAssetToChannel(assetID, channel, 6);
        if (!audioOnly) {
            // Added for its sound only: its picture stays invisible.
            roPositionSettings position;
            roTheater& theater = *document->Theater();
            theater.LockWrite();
            if (channel.AssignToPositionSettings(position) == 0) position.SetTransparency(0.0f);
            theater.UnlockWrite();
        }
        show.UnlockWrite();
    }
    shotChanged(shot, goLive);
    return 0;
}

int gxShotGlass::applyTemplateToCurrentShot(int templateID, bool goLive) {
    gxDocument* document = Basket().document;
    bShotTemplateManager* templates = Templates();
    bShot shot;
    if (!document || !templates || GetLastTouchedShot(shot) != 0) return -1;
    templates->ApplyTemplateTo(templateID, shot, *document->LiveShow());
    shotChanged(shot, goLive);
    return 0;
}

eFilePanel* gxShotGlass::FilePanel() {
    // The window's panel, so that the window waits for it; a glass without
    // a window on the screen asks application-modally.
    if (eFilePanel* window = eGlass::FilePanel()) return window;
    if (!fFilePanel) fFilePanel = eFilePanel::Factory(SashObserverID(), nullptr);
    return fFilePanel;
}

int gxShotGlass::first_asset_from_files(const zRecord& reply) {
    gxDocument* document = Basket().document;
    if (!document) return 0;
    zRecord sorted(reply);
    eFilePanelRecord::Sort(sorted);
    for (int i = 0, n = eFilePanelRecord::GetFileCount(sorted); i < n; ++i) {
        int asset = 0;
        if (bAssetUtils::AddFileAsset(document->AssetManager(), eFilePanelRecord::GetFile(sorted, i, ""),
                                      Purse(), &asset, nullptr, false, nullptr) == 0 &&
            asset != 0)
            return asset;
    }
    return 0;
}

int gxShotGlass::add_shots_from_files(const zRecord& reply) {
    gxDocument* document = Basket().document;
    if (!document) return 0;
    zRecord sorted(reply);
    eFilePanelRecord::Sort(sorted);
    const be_master_layer layer =
        static_cast<be_master_layer>(gxDocument::DocLayerToTheaterLayer(SelectedLayerID()));
    const int count = eFilePanelRecord::GetFileCount(sorted);
    zRecord failures;
    int added = 0;
    for (int i = 0; i < count; ++i) {
        int shotAsset = 0;
        if (bShotUtils::LoadIntoShot(eFilePanelRecord::GetFile(sorted, i, ""), *document->LiveShow(),
                                     &shotAsset, document->GetDefaultSceneID(), Purse(), &layer, false,
                                     nullptr, count > 1, count > 1 ? &failures : nullptr) == 0 &&
            shotAsset) {
            new_shot_added(shotAsset);
            ++added;
        }
    }
    if (added) set_dirty();
    if (count > 1 && failures.ChildCount() > 0) {
        zString names;
        for (const zRecord* failure : failures.ChildList()) {
            const char* name = failure->AsCString("file name", nullptr);
            if (!name) continue;
            if (names.Length()) names += ", ";
            names += name;
        }
        eDialog::AppModalAlert(ePatois::Lookup("unable_to_open_media"), names.Str());
    }
    return added;
}

bool gxShotGlass::handle_Default(unsigned what, zRecord* message, zRecord* changed, zRecord* old) {
    static const struct {
        unsigned kind;
        const char* folder;
    } kReplies[] = {{z4CC("*aud"), "import_music_default_dir"},  {z4CC("*pic"), "import_images_default_dir"},
                    {z4CC("*vid"), "import_video_default_dir"},  {z4CC("+aud"), "import_music_default_dir"},
                    {z4CC("+pic"), "import_images_default_dir"}, {z4CC("+vid"), "import_video_default_dir"}};
    gxDocument* document = Basket().document;
    for (const auto& reply : kReplies) {
        if (what != reply.kind || !message) continue;
        if (!document) return true;
        if (const char* location = eFilePanelRecord::GetLocation(*message, nullptr))
            document->SetMediaDirectory(reply.folder, location);
        if (what == z4CC("*aud")) {
            int selected = 0;
            bShot shot;
            if (GetSelectedShot(selected) &&
                bShotUtils::GetShotForShotAssetID(*document->LiveShow(), selected, shot) == 0)
                if (const int asset = first_asset_from_files(*message))
                    changeAudioShotAsset(shot, asset, false);
        } else if (what == z4CC("*pic") || what == z4CC("*vid")) {
            bShot shot;
            if (GetLastTouchedShot(shot) == 0)
                if (const int asset = first_asset_from_files(*message)) {
                    bShot::Layer layer;
                    bShot::Channel channel;
                    bTheaterShow& show = *document->LiveShow();
                    show.LockWrite();
                    const bool placed = shot.LayerByTemplateTag(layer, fFilePanelTag) == 0 &&
                                        layer.ChannelA(channel, true) == 0;
                    if (placed) show.SetAssetToChannel(asset, channel, 6);
                    show.UnlockWrite();
                    if (placed) shotChanged(shot, false);
                }
        } else {
            add_shots_from_files(*message);
        }
        return true;
    }
    return gxGlass::handle_Default(what, message, changed, old);
}
