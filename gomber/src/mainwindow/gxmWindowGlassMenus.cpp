// The main window's menu items: dimmed, checked and titled before a menu
// shows, and the menus whose items depend on the moment.
#include "gxmWindowGlass.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bMediaDisplay.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "eView.h"
#include "gx3DViewGlass.h"
#include "gxActions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxmState.h"
#include "roOutputDevice.h"
#include "roXICapturePlugs.h"
#include "roXIExternalDisplay.h"
#include "zString.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace {

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool is_one_of(const char* command, std::initializer_list<const char*> list) {
    for (const char* entry : list)
        if (std::strcmp(command, entry) == 0) return true;
    return false;
}

struct CheckedAspect {
    const char* command;
    unsigned type;
};

const CheckedAspect kAspectItems[] = {
    {"cmd_aspect_ratio_640x480", 0x7667612E},   {"cmd_aspect_ratio_NTSC", 0x6E747363},
    {"cmd_aspect_ratio_PAL", 0x70616C2E},       {"cmd_aspect_ratio_NTSC_169", 0x6E743139},
    {"cmd_aspect_ratio_PAL_169", 0x706C3139},   {"cmd_aspect_ratio_HDV_1080", 0x31303856},
    {"cmd_aspect_ratio_HDV_720", 0x37323056},   {"cmd_aspect_ratio_640x360", 0x33363070},
    {"cmd_aspect_ratio_1920x1080", 0x31303830}, {"cmd_aspect_ratio_custom", 0x43555354},
};
constexpr unsigned kAspectAuto = 0x41757443; // 'AutC'

void dim_all(zRecord& menu) {
    eMenuRecord record(menu);
    const char* command = record.Command("");
    record.SetDimmed(strcasecmp(command, "cmd_window_minimize") != 0);
    for (zRecord* child : menu.ChildList())
        dim_all(*child);
}

} // namespace

void gxmWindowGlass::Menu_RebuildItem(zRecord& menu, const char* menuName, const char* command) {
    eMenuRecord record(menu);
    if (AnyWindowDialogsActive()) {
        dim_all(menu);
        return;
    }
    gxDocument* d = doc();
    if (menuName) {
        if (std::strcmp(menuName, "switch") == 0) {
            if (gxActions* actions = Basket().Actions()) actions->RebuildSwitchMenu(menu);
            return;
        }
        if (std::strcmp(menuName, "menu_SwitchTransitionSpeed") == 0) {
            record.SetDimmed(false);
            const long long* durations = gxDocument::DurationArray();
            const long long duration = d ? d->GetDurationMicro(gxDocument::DefaultDuration()) : 0;
            int chosen = 4;
            for (int i = 0; i < 4; ++i)
                if ((durations[i + 1] + durations[i]) / 2 < duration) {
                    chosen = i;
                    break;
                }
            for (int i = 0; i < record.ItemCount(); ++i)
                record.Item_SetChecked(i, i == chosen);
            return;
        }
        if (std::strcmp(menuName, "configure_dev") == 0) {
            menu.RemoveAndDeleteAllChildren();
            load_all_capture_devices_into_menu(menu);
            record.SetDimmed(false);
            return;
        }
        if (std::strcmp(menuName, "menu_ExternalDisplay") == 0) {
            update_external_display_menu(menu);
            record.SetDimmed(false);
            menu.RemoveID(eView::kImage);
            return;
        }
        if (std::strcmp(menuName, "menu_AspectRatio") == 0) {
            record.SetDimmed(false);
            return;
        }
    }
    if (!command || !d) return;

    if (std::strcmp(command, "cmd_switch_go") == 0) {
        record.SetDimmed(false);
        return;
    }
    if (is_one_of(command, {"cmd_switch_1", "cmd_switch_2"})) {
        record.SetDimmed(false);
        // The item of the lit transition button, whose transition the next Go uses.
        gxmState state;
        d->GetGxmState(state);
        gxmState::Transition transition;
        const int selected = state.GetTransition(transition) == 0 ? transition.Selected(0) : -1;
        record.SetChecked(selected == (command[11] == '1' ? 0 : 1));
        return;
    }
    if (strcasecmp(command, "cmd_aspect_ratio_auto") == 0) {
        record.SetDimmed(false);
        record.SetChecked(d->AspectRatioType() == kAspectAuto);
        int width = 0, height = 0;
        getAutoAspectRatioDimensions(width, height);
        const char* label = ePatois::Lookup("menu_aspect_ratio_auto");
        char title[256];
        std::snprintf(title, sizeof title, "%s (%dx%d)", label && *label ? label : "menu_aspect_ratio_auto",
                      width, height);
        record.SetTitle(title);
        return;
    }
    for (const CheckedAspect& aspect : kAspectItems)
        if (std::strcmp(command, aspect.command) == 0) {
            record.SetDimmed(false);
            record.SetChecked(d->AspectRatioType() == aspect.type);
            return;
        }
    if (is_one_of(command, {"cmd_edit_encoder",
                            "cmd_riverlet_open_login",
                            "cmd_open_text_layer",
                            "cmd_open_fore_layer",
                            "cmd_open_norm_layer",
                            "cmd_open_back_layer",
                            "cmd_open_audio_layer",
                            "cmd_open_camera_alias_selector",
                            "cmd_edit_transitions",
                            "cmd_set_document_not_dirty",
                            "cmd_new_layer_window",
                            "cmd_gxm_master_out_mute",
                            "cmd_gxm_master_mute",
                            "cmd_save_as",
                            "cmd_save",
                            "cmd_play_all",
                            "cmd_pause_all",
                            "cmd_next_marker",
                            "cmd_prev_marker",
                            "cmd_advanced_export",
                            "cmd_import",
                            "cmd_asset_mgr",
                            "cmd_deactive_external",
                            "cmd_window_minimize",
                            "cmd_window_zoom",
                            "cmd_virtualcamera_toggle"}) ||
        starts_with(command, "cmd_chgdev_") || starts_with(command, "cmd_chgdisplay_") ||
        starts_with(command, "cmd_main_go_") || starts_with(command, "cmd_sns_create_shot")) {
        record.SetDimmed(false);
        return;
    }
    if (std::strcmp(command, "cmd_toggle_autolive") == 0) {
        record.SetChecked(d->AutoLive_IsOn());
        record.SetDimmed(false);
        return;
    }
    if (std::strcmp(command, "cmd_toggle_flipflop") == 0) {
        record.SetChecked(d->FlipFlop_IsOn());
        record.SetDimmed(false);
        return;
    }
    struct VisibleItem {
        const char* command;
        int view;
        bool inherit;
    };
    const VisibleItem visibleItems[] = {
        {"cmd_toggle_preview", fPreviewContainer, false},
        {"cmd_toggle_stats", fStatsContainer, true},
        {"cmd_toggle_layer_helpers", fLiveLayerHelpers, true},
        {"cmd_toggle_master_audio", fMasterAudioGroup, true},
        {"cmd_toggle_gxmshot", fShotListArea, true},
    };
    for (const VisibleItem& item : visibleItems)
        if (std::strcmp(command, item.command) == 0) {
            LockWrite();
            const bool visible = view_visible(item.view, item.inherit);
            UnlockWrite();
            record.SetChecked(visible);
            record.SetDimmed(false);
            return;
        }
    if (std::strcmp(command, "cmd_sns_message_feed") == 0) {
        // The document's copy: the window stores every change of its own there.
        zRecord settings;
        d->GetSocialMediaSettings(settings);
        const zRecord* twitter = nullptr;
        for (const zRecord* child : settings.ChildList())
            if (!twitter && std::strcmp(child->AsCString(zRecord::kXMLTagID, ""), "twitter_setting") == 0)
                twitter = child;
        const bool usable =
            settings.AsBool("use_twitter", false) && twitter && twitter->AsBool("is_valid_credential", false);
        record.SetDimmed(!usable);
        return;
    }
    if (starts_with(command, "cmd_sns_settings")) {
        // Not while the timeline fetches with the account.
        if (fTimelineWindowID != -1 && !window_open(fTimelineWindowID)) {
            fTimelineWindowID = -1;
            fTimelineGlass = nullptr;
        }
        record.SetDimmed(fTimelineWindowID != -1);
        return;
    }
    if (starts_with(command, "cmd_open_webpage_for_active_broadcast") ||
        starts_with(command, "cmd_open_webpage_for_control_room")) {
        record.SetDimmed(!d->GetCurrentVidmoorLiveEventID()[0]);
        return;
    }
    if (starts_with(command, "cmd_open_webpage_for_vod_last_broadcast")) {
        record.SetDimmed(!d->GetPreviousVidmoorLiveEventID()[0]);
        return;
    }
}

void gxmWindowGlass::load_all_capture_devices_into_menu(zRecord& menu) {
    eMenuRecord items(menu);
    gxDocument* d = doc();
    bAssetManager* assets = d ? d->AssetManager() : nullptr;
    bool added = false;
    const int count = assets ? assets->CountAssets(0) : 0;
    for (int i = 0; i < count; ++i) {
        const int asset = assets->AssetAt(i, 0);
        zRecord info;
        if (assets->GetAssetInformation(asset, info) != 0) continue;
        bAssetAccessorRO accessor(&info);
        const be_media_type type = accessor.MediaType();
        if (type != kBeMediaLiveVideo && type != kBeMediaLiveAudio && type != kBeMediaLiveMultiple) continue;
        roXICapturePlugs* plugs = nullptr;
        if (assets->RendererQueryInterface(asset, 0, "roXICapturePlugs", reinterpret_cast<void**>(&plugs)) !=
                0 ||
            !plugs)
            continue;
        if (plugs->HasConfiguration()) {
            char command[64];
            std::snprintf(command, sizeof command, "cmd_chgdev_%d", asset);
            items.Item_Add(accessor.Name(), false, command, nullptr);
            added = true;
        }
        plugs->Release();
    }
    if (!added) {
        if (zRecord* none = items.Item_Add("none_available", false, nullptr, nullptr))
            eMenuRecord(*none).SetDimmed(true);
    }
}

void gxmWindowGlass::update_external_display_menu(zRecord& menu) {
    bMediaDisplay* display = fLiveView ? fLiveView->MediaDisplay() : nullptr;
    roOutputDevice* video = display ? display->VideoDevice() : nullptr;
    if (!video) return;
    forget_gone_external_display();
    menu.RemoveAndDeleteAllChildren();
    eMenuRecord items(menu);
    bool listed = false;
    roXIExternalDisplay* external = nullptr;
    if (video->QueryInterface("roXIExternalDisplay", reinterpret_cast<void**>(&external)) == 0 && external) {
        for (int index = 0;; ++index) {
            zString name;
            unsigned id = 0;
            if (external->GetDisplayAt(index, name, id) != 0) break;
            if (index == 0) items.Item_Add("off", fExternalDisplay == 0, "cmd_deactive_external", nullptr);
            char command[64];
            std::snprintf(command, sizeof command, "cmd_chgdisplay_%u", id);
            items.Item_Add(name.Str(), fExternalDisplay == id, command, nullptr);
            listed = true;
        }
        external->Release();
    }
    if (!listed) {
        if (zRecord* none = items.Item_Add("none_available", false, nullptr, nullptr))
            eMenuRecord(*none).SetDimmed(true);
    }
}
