// The menus of the shot glass: a shot's submenus (sources, sound, template,
// hot key), the dimming of the shot commands and the bins' "+" buttons.
#include "gxShotGlass.h"

#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bShot.h"
#include "bShotTemplateManager.h"
#include "bTheaterShow.h"
#include "roAudioSettings.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "ePopup_XI.h"
#include "eView.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "SourceSDKManager.h"
#include "cXMLRPC.h"
#include "gxDocument.h"
#include "gxGUIUtils.h"
#include "gxGlimmerpost.h"
#include "roEventKeys.h"
#include "roSourcesPluginMethods.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned kQuadrant = z4CC("bQUd");
constexpr unsigned kCommandVar = z4CC("cmd.");
constexpr unsigned kSelectedVar = z4CC("sele");
const char* const kTagLetters[] = {"", "A", "B", "C"};

std::string printf_text(const char* format, const char* a, const char* b = nullptr) {
    char text[512];
    std::snprintf(text, sizeof text, format ? format : "%s", a ? a : "", b ? b : "");
    return text;
}

// The filter released when it goes.
struct FilterHold {
    bAssetFilter* filter;
    ~FilterHold() {
        if (filter) filter->Release();
    }
};

} // namespace

bShotTemplateManager* gxShotGlass::Templates() {
    gxAppFunctions* app = Basket().AppFunctions();
    return app ? app->TemplateManager() : nullptr;
}

gxSourcesManager* gxShotGlass::Sources() {
    if (fSourcesOverride) return fSourcesOverride;
    gxAppFunctions* app = Basket().AppFunctions();
    return app ? app->SourceManager() : nullptr;
}

int gxShotGlass::fillPictureMenuWithAssetFilter(zRecord& menu, bAssetFilter* filter, int currentAsset,
                                                int tag) {
    gxDocument* document = Basket().document;
    if (!filter || !document) return 0;
    eMenuRecord items(menu);
    int handled = 0;
    for (int i = 0, n = filter->CountAssets(); i < n; ++i) {
        const int asset = filter->AssetAt(i);
        zRecord info;
        if (document->AssetManager()->GetAssetInformation(asset, info) != 0) continue;
        char command[96];
        std::snprintf(command, sizeof command, "%s%d_%d", kCmdChangePictureAsset, tag, asset);
        const char* name = bAssetAccessorRO(&info).Name();
        items.Item_Add(name ? name : "", asset == currentAsset, command, nullptr);
        ++handled;
    }
    return handled;
}

void gxShotGlass::buildChangeShotImagePopup(bShot& shot, zRecord& menu) {
    gxDocument* document = Basket().document;
    if (!document || blankShotDisallowed(shot)) return;
    int byTag[4] = {0, 0, 0, 0};
    for (int i = 0, n = shot.LayerCount(); i < n; ++i) {
        bShot::Layer layer;
        bShot::Channel channel;
        if (shot.LayerByIndex(layer, i) != 0 || layer.ChannelA(channel, false) != 0) continue;
        const int tag = layer.TemplateTag();
        if (tag >= 1 && tag <= 3) byTag[tag] = channel.AssetID();
    }
    std::vector<int> present;
    for (int tag = 1; tag <= 3; ++tag)
        if (byTag[tag] != 0) present.push_back(tag);
    eMenuRecord items(menu);
    if (present.empty()) {
        eMenuRecord(*items.Item_Add("p_no_pictures_to_modify", false, "", nullptr)).SetDimmed(true);
        return;
    }
    FilterHold live{bAssetUtils::FilterForLiveImageSources(document->AssetManager())};
    FilterHold files{bAssetUtils::FilterForFileImageSources(document->AssetManager())};
    if (live.filter) live.filter->Sort(kRoName);
    if (files.filter) files.filter->Sort(kRoName);
    auto picture_items = [&](zRecord& into, int tag) {
        eMenuRecord list(into);
        if (fillPictureMenuWithAssetFilter(into, live.filter, byTag[tag], tag) > 0)
            list.Item_Add("---", false, "", nullptr);
        if (fillPictureMenuWithAssetFilter(into, files.filter, byTag[tag], tag) > 0)
            list.Item_Add("---", false, "", nullptr);
        char command[64];
        std::snprintf(command, sizeof command, "%s%d", kCmdAddPictForTag, tag);
        list.Item_Add("p_picture_from_disk", false, command, nullptr);
        std::snprintf(command, sizeof command, "%s%d", kCmdAddMovForTag, tag);
        list.Item_Add("p_movie_from_disk", false, command, nullptr);
    };
    const char* header = ePatois::Lookup("p_source_ABC");
    if (present.size() == 1) {
        const int tag = present[0];
        eMenuRecord(*items.Item_Add(printf_text(header, kTagLetters[tag]).c_str(), false, "", nullptr))
            .SetDimmed(true);
        items.Item_Add("---", false, "", nullptr);
        picture_items(menu, tag);
        return;
    }
    for (int tag : present)
        if (zRecord* sub = items.Item_Add(printf_text(header, kTagLetters[tag]).c_str(), false, "", nullptr))
            picture_items(*sub, tag);
    if (present.size() == 2) {
        items.Item_Add("---", false, "", nullptr);
        char command[64];
        std::snprintf(command, sizeof command, "%s%d_%d", kCmdSwapSources, present[0], present[1]);
        items.Item_Add(
            printf_text(ePatois::Lookup("p_swap_sources"), kTagLetters[present[0]], kTagLetters[present[1]])
                .c_str(),
            false, command, nullptr);
    }
}

void gxShotGlass::buildChangeShotAudioPopup(bShot& shot, zRecord& menu) {
    gxDocument* document = Basket().document;
    if (!document || blankShotDisallowed(shot)) return;
    // The sources the shot plays with sound: channel A's asset of every layer
    // whose volume is up (a muted layer's source is offered, not ticked).
    std::vector<int> checked;
    bTheaterShow* show = document->LiveShow();
    if (show) show->LockRead();
    for (int i = 0, n = shot.LayerCount(); i < n; ++i) {
        bShot::Layer layer;
        bShot::Channel channel;
        roAudioSettings audio;
        if (shot.LayerByIndex(layer, i) != 0 || layer.ChannelA(channel, false) != 0 ||
            layer.AssignToAudioSettings(audio) != 0 || audio.Volume() <= 0.0f)
            continue;
        if (const int asset = channel.AssetID()) checked.push_back(asset);
    }
    if (show) show->UnlockRead();
    FilterHold live{bAssetUtils::FilterForLiveAudioSources(document->AssetManager())};
    FilterHold files{bAssetUtils::FilterForAudioFiles(document->AssetManager())};
    // Every source with sound, whether it is an asset yet or not.
    zRecord sources;
    gxGUIUtils::BuildSourcePopup(sources, *fSourceList, Sources(), gxGUIUtils::kWithAudio,
                                 document->AssetManager(), "%s", "cmd_add_change_source_asset_%ld", nullptr,
                                 nullptr, nullptr, false, 0, false);
    createAudioAssetPopup(menu, live.filter, files.filter, checked, &sources, *fSourceList);
}

void gxShotGlass::createAudioAssetPopup(zRecord& menu, bAssetFilter* liveFilter, bAssetFilter* fileFilter,
                                        const std::vector<int>& checked, zRecord* liveMenu,
                                        zRecord& sourceList) {
    eMenuRecord items(menu);
    if (fillAudioMenuWithAssetFilter(menu, liveFilter, checked, liveMenu, sourceList) > 0)
        items.Item_Add("---", false, "", nullptr);
    if (fillAudioMenuWithAssetFilter(menu, fileFilter, checked, nullptr, sourceList) > 0)
        items.Item_Add("---", false, "", nullptr);
    items.Item_Add("p_audio_from_disk", false, "cmd_add_sound_file", nullptr);
}

namespace {

// The first item titled exactly so, at any depth.
zRecord* item_titled(zRecord& menu, const char* title) {
    for (zRecord* item : menu.ChildList()) {
        if (std::strcmp(item->AsCString(z4CC("titl"), ""), title) == 0) return item;
        if (zRecord* inner = item_titled(*item, title)) return inner;
    }
    return nullptr;
}

// The index of the source list's entry for the unique id, -1 when none.
int source_index(zRecord& sourceList, const char* uniqueID) {
    for (int i = 0, n = sourceList.ChildCount(); i < n; ++i)
        if (std::strcmp(sourceList.Child(static_cast<unsigned>(i))->AsCString(z4CC("runi"), ""), uniqueID) ==
            0)
            return i;
    return -1;
}

} // namespace

int gxShotGlass::fillAudioMenuWithAssetFilter(zRecord& menu, bAssetFilter* filter,
                                              const std::vector<int>& checked, zRecord* liveMenu,
                                              zRecord& sourceList) {
    gxDocument* document = Basket().document;
    if (!document) return 0;
    constexpr unsigned kUniqueIDVar = z4CC("runi");
    eMenuRecord items(menu);
    int handled = 0;
    for (int i = 0, n = filter ? filter->CountAssets() : 0; i < n; ++i) {
        const int asset = filter->AssetAt(i);
        zRecord info;
        if (document->AssetManager()->GetAssetInformation(asset, info) != 0) continue;
        ++handled;
        char command[64];
        std::snprintf(command, sizeof command, "%s%d", kCmdChangeAudioAsset, asset);
        const bool on = std::find(checked.begin(), checked.end(), asset) != checked.end();
        const char* name = bAssetAccessorRO(&info).Name();
        if (!liveMenu) {
            items.Item_Add(name ? name : "", on, command, nullptr);
            continue;
        }
        // A source that already is an asset is chosen as that asset.
        zRecord* item = item_titled(*liveMenu, name ? name : "");
        if (!item) continue;
        item->SetCString(kCommandVar, command);
        eMenuRecord(*item).SetChecked(on);
        const int entry = source_index(sourceList, item->AsCString(kUniqueIDVar, ""));
        if (entry >= 0) delete sourceList.RemoveChild(static_cast<unsigned>(entry));
    }
    if (!liveMenu) return handled;
    // The rest become assets when chosen: their commands name their place in the list as it now stands.
    for (zRecord* item : liveMenu->ChildList()) {
        if (!item->ExistsID(kUniqueIDVar)) continue;
        const int entry = source_index(sourceList, item->AsCString(kUniqueIDVar, ""));
        if (entry < 0) continue;
        char command[64];
        std::snprintf(command, sizeof command, "cmd_add_change_source_asset_%u",
                      static_cast<unsigned>(entry));
        item->SetCString(kCommandVar, command);
    }
    while (liveMenu->HasChildren()) {
        menu.AddChild(liveMenu->RemoveChildPtr(liveMenu->Child(0)));
        ++handled;
    }
    return handled;
}

void gxShotGlass::buildChangeShotTemplatePopup(bShot& shot, zRecord& menu) {
    bShotTemplateManager* templates = Templates();
    if (!templates || blankShotDisallowed(shot)) return;
    zString current;
    shot.TemplateUUID(current);
    eMenuRecord items(menu);
    for (int i = 0, n = templates->CountTemplates(); i < n; ++i) {
        zString name, uuid;
        if (!templates->TemplateName(i, name) || !templates->TemplateUUID(i, uuid)) continue;
        char command[64];
        std::snprintf(command, sizeof command, "%s%d", kCmdChangeTemplate, templates->TemplateAt(i));
        items.Item_Add(name.Str(), std::strcmp(uuid.Str(), current.Str()) == 0, command, nullptr);
    }
}

void gxShotGlass::buildShotKeyMappingPopup(bShot& shot, zRecord& menu) {
    gxDocument* document = Basket().document;
    if (!document) return;
    const int asset = shot.AssetID();
    const char* const* keys = nullptr;
    int count = 0;
    gxDocument::GetValidKeyMap(&keys, &count);
    eMenuRecord items(menu);
    for (int i = 0; i < count; ++i) {
        zList<int> mapped;
        document->GetShotAssetsIDForKey(keys[i], mapped);
        bool on = false;
        for (int a : mapped)
            on = on || a == asset;
        items.Item_Add(keys[i], on, (std::string("cmd_change_shot_key_map_") + keys[i]).c_str(), nullptr);
    }
    if (items.ItemCount() > 0) items.Item_Add("---", false, "", nullptr);
    items.Item_Add(ePatois::Lookup("bin_key_shot_unmap_all"), false, "cmd_shot_key_unmap_all", nullptr);
}

void gxShotGlass::buildFileButtonPopup(zRecord& menu, bool withPlaylist) {
    eMenuRecord items(menu);
    items.Item_Add("p_popup_add_video_shot", false, "cmd_add_video_shot", nullptr);
    items.Item_Add("p_popup_add_picture_shot", false, "cmd_add_picture_shot", nullptr);
    items.Item_Add("p_popup_add_music_shot", false, "cmd_add_music_shot", nullptr);
    items.Item_Add("---", false, "", nullptr);
    items.Item_Add("p_popup_add_blank_shot", false, "cmd_add_empty_shot", nullptr);
    if (withPlaylist)
        items.Item_Add(ePatois::Lookup("bin_create_playlist_shot"), false, "cmd_new_playlist_shot", nullptr);
}

void gxShotGlass::buildGlimmerpostPopup(zRecord& menu, bool keepList) {
    cXMLRPC client(gxGlimmerpost::DefaultURL(), 0.25);
    if (!keepList) fSourceList->RemoveAndDeleteAllChildren();
    eMenuRecord items(menu);
    ro_factory_description plugin{};
    SourceSDKManager* sdk = SourceSDKManager::Default();
    const bool local = sdk && sdk->GetFactoryDescriptionByPluginName("LocalGlimmerpost", plugin) == 0;
    const char* newSource = ePatois::Lookup("p_menu_new_source_S");
    if (local)
        items.Item_Add(printf_text(newSource, plugin.name).c_str(), false, "cmd_new_local_presenter",
                       nullptr);
    else if (gxGlimmerpost::IsRunning(client, 0.25))
        eMenuRecord(*items.Item_Add("p_glimmerpost_running", false, "", nullptr)).SetDimmed(true);
    else
        items.Item_Add("p_launch_glimmerpost", false, "cmd_launch_glimmerpost", nullptr);
    const char* presenter = ePatois::Lookup("p_source_presenter");
    items.Item_Add(printf_text(newSource, presenter).c_str(), false, "cmd_new_glimmerpost", nullptr);
    const int separator = items.ItemCount();
    items.Item_Add("---", false, "", nullptr);
    gxDocument* document = Basket().document;
    bAssetManager* assets = document ? document->AssetManager() : nullptr;
    int listed = 0;
    if (local)
        listed += gxGUIUtils::BuildSourcePopup(menu, *fSourceList, Sources(), 0x03u, assets,
                                               "p_gxm_add_live_shot", "cmd_add_source_shot_%ld", nullptr,
                                               plugin.name, nullptr, true, 0, true);
    listed +=
        gxGUIUtils::BuildSourcePopup(menu, *fSourceList, Sources(), 0x03u, assets, "p_gxm_add_live_shot",
                                     "cmd_add_source_shot_%ld", nullptr, presenter, nullptr, false, 0, true);
    if (listed == 0) delete menu.RemoveChild(static_cast<unsigned>(separator));
}

void gxShotGlass::BuildAddShotMenu(zRecord& menu, bool withPlaylist) {
    gxDocument* document = Basket().document;
    bAssetManager* assets = document ? document->AssetManager() : nullptr;
    eMenuRecord items(menu);
    items.Item_Add("Add New Title Shot", false, "cmd_add_title_shot", nullptr);
    buildFileButtonPopup(menu, withPlaylist);
    // Cameras, capture devices, screens and the source plug-ins' sources,
    // each factory offering a new source where the user may add one; then
    // the sources without pictures. The source list grows across the parts.
    items.Item_Add("---", false, "", nullptr);
    const int before = items.ItemCount();
    const char* presenter = ePatois::Lookup("p_source_presenter");
    gxGUIUtils::BuildSourcePopup(menu, *fSourceList, Sources(), 0x23u, assets, "p_gxm_add_live_shot",
                                 "cmd_add_source_shot_%ld", "cmd_add_grp_%s", nullptr, presenter, false, 0,
                                 false);
    if (items.ItemCount() > before) items.Item_Add("---", false, "", nullptr);
    const int sound = items.ItemCount();
    gxGUIUtils::BuildSourcePopup(menu, *fSourceList, Sources(), 0x43u, assets, "p_gxm_add_live_shot",
                                 "cmd_add_source_shot_%ld", nullptr, nullptr, presenter, false, 0, true);
    if (items.ItemCount() > sound) items.Item_Add("---", false, "", nullptr);
    buildGlimmerpostPopup(menu, true);
    items.Item_Add("---", false, "", nullptr);
    items.Item_Add("p_show_source_settings", false, "cmd_open_source_settings", nullptr);
}

void gxShotGlass::BuildBinButtonMenu(eView& button, zRecord& menu, bool withPlaylist) {
    gxDocument* document = Basket().document;
    // Without a quadrant (the button shows one "+" sign) every way of adding a shot.
    if (!button.ExistsID(kQuadrant)) {
        BuildAddShotMenu(menu, withPlaylist);
        return;
    }
    const int quadrant = button.AsInt32(kQuadrant, 0);
    if (quadrant == 0 || quadrant == 1) {
        gxGUIUtils::BuildSourcePopup(menu, *fSourceList, Sources(), quadrant == 0 ? 0x23u : 0x43u,
                                     document ? document->AssetManager() : nullptr, "p_gxm_add_live_shot",
                                     "cmd_add_source_shot_%ld", nullptr, nullptr,
                                     ePatois::Lookup("p_source_presenter"), true, 0, false);
    } else if (quadrant == 2) {
        buildGlimmerpostPopup(menu, false);
    } else if (quadrant == 3) {
        buildFileButtonPopup(menu, withPlaylist);
    }
}

void gxShotGlass::DoBinButtonPopup(eView* button, bool withPlaylist) {
    if (!button) return;
    LockWrite();
    zRecord menu;
    BuildBinButtonMenu(*button, menu, withPlaylist);
    void* xi = nullptr;
    if (button->QueryInterface(ePopup_XI::kName, &xi) == 0 && xi) {
        auto* popup = static_cast<ePopup_XI*>(xi);
        const zString command(button->AsCString(kCommandVar, ""));
        button->SetInt32(kSelectedVar, -1, 2);
        popup->SetItems(menu);
        popup->PopupNow();
        popup->SetItems(zRecord());
        button->SetCString(kCommandVar, command.Str(), 2);
        popup->Release();
    }
    button->RemoveID(kQuadrant);
    UnlockWrite();
}

eView* gxShotGlass::create_widget(const char* command) {
    gxAppFunctions* app = Basket().AppFunctions();
    ePhoenix* store = app ? app->GuiStore() : nullptr;
    if (!store) return nullptr;
    zRecord description("eHalvaneBinButton");
    description.SetCString("icon", "bin_button_plus.png");
    description.SetBool("borderless", true);
    description.SetCString("command", command ? command : "");
    eView* view = nullptr;
    if (store->NewGUIFromXMLRecord(Purse(), description, &view) != 0) {
        delete view;
        return nullptr;
    }
    return view;
}

void gxShotGlass::Menu_RebuildItem(zRecord& item, const char* menuName, const char* command) {
    gxGlass::Menu_RebuildItem(item, menuName, command);
    if (!command) return;
    static const char* const kShotCommands[] = {"cmd_shot_rename", "cmd_shot_duplicate", "cmd_shot_delete",
                                                "cmd_shot_delete_touched", "cmd_shot_edit"};
    for (const char* shotCommand : kShotCommands) {
        if (std::strcmp(command, shotCommand) != 0) continue;
        int selected = 0;
        eMenuRecord(item).SetDimmed(!GetSelectedShot(selected));
        return;
    }
}
