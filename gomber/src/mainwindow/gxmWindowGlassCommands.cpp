// The main window's commands: saving, import, canvas size, mutes, the
// external display, capture devices, layer windows, scoreboard keys and
// adverts on the video service.
#include "gxmWindowGlass.h"
#include "gxPlaylistShot.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bEncoderFormat.h"
#include "bMediaDisplay.h"
#include "bMediaIcons.h"
#include "bShot.h"
#include "bShotEditShow.h"
#include "bTheaterShow.h"
#include "bTheaterTimings.h"
#include "bPreviewShow.h"
#include "eDialog.h"
#include "eFilePanel.h"
#include "eOSData_Provider.h"
#include "eSash.h"
#include "ePatois.h"
#include "eResources.h"
#include "eView.h"
#include "gx3DViewGlass.h"
#include "gxActions.h"
#include "gxSourcesManager.h"
#include "gxSplashBuilder.h"
#include "SourceSDKManager.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxEncoderPresets.h"
#include "gxMediaSystem.h"
#include "gxmState.h"
#include "moOutputAccessor.h"
#include "moSystemClock.h"
#include "roAudioMixer.h"
#include "roOutputDevice.h"
#include "roXICapturePlugs.h"
#include "roXIExternalDisplay.h"
#include "zString.h"
#include "zTrace.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct AspectCommand {
    const char* command;
    unsigned type;
};

// The fixed canvas sizes; the menus check them in this order.
const AspectCommand kAspectCommands[] = {
    {"cmd_aspect_ratio_640x480", 0x7667612E},   // 'vga.'
    {"cmd_aspect_ratio_NTSC", 0x6E747363},      // 'ntsc'
    {"cmd_aspect_ratio_PAL", 0x70616C2E},       // 'pal.'
    {"cmd_aspect_ratio_NTSC_169", 0x6E743139},  // 'nt19'
    {"cmd_aspect_ratio_PAL_169", 0x706C3139},   // 'pl19'
    {"cmd_aspect_ratio_HDV_1080", 0x31303856},  // '108V'
    {"cmd_aspect_ratio_HDV_720", 0x37323056},   // '720V'
    {"cmd_aspect_ratio_640x360", 0x33363070},   // '360p'
    {"cmd_aspect_ratio_1920x1080", 0x31303830}, // '1080'
};
constexpr unsigned kAspectAuto = 0x41757443;   // 'AutC'
constexpr unsigned kAspectCustom = 0x43555354; // 'CUST'

struct LayerCommand {
    const char* command;
    gx_master_layer layer;
};

const LayerCommand kLayerCommands[] = {
    {"cmd_open_text_layer", kgxMasterLayerTitle},    {"cmd_new_layer_window", kgxMasterLayerTitle},
    {"cmd_open_fore_layer", kgxMasterLayerOverlay},  {"cmd_open_norm_layer", kgxMasterLayerNormal},
    {"cmd_open_back_layer", kgxMasterLayerUnderlay}, {"cmd_open_audio_layer", kgxMasterLayerAudio},
};

constexpr const char* kScoreboardSource = "8D90D246-7741-4033-B459-6227C1C59E28";
constexpr const char* kVideoServiceBranding = "vidmoor";

// The wanted monitor state of a mute command: its number, or the checkbox's value.
bool monitor_wanted(gxmWindowGlass& glass, const char* command, const char* prefix, const char* view) {
    const char* found = std::strstr(command, prefix);
    if (found) return std::atoi(found + std::strlen(prefix)) != 0;
    glass.LockWrite();
    eView* box = glass.ViewFindByName(view);
    const bool value = box && box->AsBool(gxmWindowGlass::kValue, false);
    glass.UnlockWrite();
    return value;
}

} // namespace

bool gxmWindowGlass::HandleCommand(const char* command) {
    if (!command) return false;
    gxDocument* d = doc();
    if (!d) return false;
    gxActions* actions = Basket().Actions();

    // Social posts.
    if (std::strcmp(command, "cmd_riverlet_open_login") == 0) {
        OpenRiverletLoginDialog();
        return true;
    }
    if (std::strcmp(command, "cmd_sns_message_feed") == 0) {
        OpenSocialMediaTimelinevWindow();
        return true;
    }
    if (std::strncmp(command, "cmd_sns_settings", 16) == 0) {
        OpenTwitterSettingsWindow();
        return true;
    }
    if (std::strncmp(command, "cmd_sns_create_shot", 19) == 0) {
        createSocialShot();
        return true;
    }

    // Document and files.
    if (std::strcmp(command, "cmd_insert_advert") == 0) {
        if (sendAdInsertToAllOutputs()) {
            LockWrite();
            if (int id = ViewIDByName("insert_advert_button")) ghost_view(id, true);
            UnlockWrite();
            fAdvertDeadline = now_ms() + 1000;
        }
        return true;
    }
    if (std::strcmp(command, "cmd_ask_user_to_open_tutorial") == 0) {
        gxAppFunctions* app = Basket().AppFunctions();
        if (!(app && app->GetDialogCheckbox("dont_offer_tutorial"))) {
            eDialogOptions options(kAlertTutorial, "tutorial_alert_message", "tutorial_alert_message2", true);
            options.box = "dialog_do_not_offer_again";
            options.button1 = "tutorial_alert_run_it";
            options.button2 = "tutorial_alert_dont_run";
            show_alert(options);
        }
        return true;
    }
    if (std::strncmp(command, "cmd_show_usb_out_of_bandwidth_", 30) == 0) {
        const char* device = command + 30;
        zTrace::Default()->TraceNote("cmd_show_usb_out_of_bandwidth_ %s\n", device);
        const bool busy = actions && (actions->IsStartingAnything() || actions->IsOutputtingAnything());
        if (!busy && !fUSBDevicesDialogIgnore) {
            fUSBOutBandwidthDevice = device;
            const std::string text = LocalisedWith("usb_bus_full_body", device);
            eDialogOptions options(kAlertUSB, "usb_bus_full_header", text.c_str(), true);
            options.box = "usb_bus_dialog_not_again";
            show_alert(options);
        }
        return true;
    }
    if (std::strcmp(command, "cmd_set_document_not_dirty") == 0) {
        d->SetDirty(false);
        return true;
    }
    if (std::strcmp(command, "cmd_save_as") == 0) {
        start_save_as();
        return true;
    }
    if (std::strcmp(command, "cmd_save") == 0) {
        if (SourceSDKManager* sdk = SourceSDKManager::Default())
            sdk->SaveAllDynamicSourcesToCurrentDocument();
        if (gxAppFunctions* app = Basket().AppFunctions()) {
            app->SaveWindowInfoToDocument(&Basket(), WindowID());
            app->SyncDocumentLocation(&Basket());
        }
        if (d->CanSave()) {
            if (d->Save() != 0) {
                // Not written: the user hears of it and a pending close does not go ahead.
                alert_not_written();
                if (fCloseAfterSave) {
                    fCloseAfterSave = false;
                    State_CloseResponse(false);
                }
            } else if (fCloseAfterSave) {
                fCloseAfterSave = false;
                State_CloseResponse(true);
            }
        } else {
            start_save_as();
        }
        return true;
    }
    if (std::strcmp(command, "cmd_import") == 0) {
        zRecord request;
        request.SetInt32("what", static_cast<int>(kImportPanel));
        request.SetInt32("options", 1);
        request.SetCString("filter_name", "Media Files");
        request.SetCString("filter_extensions", "*");
        show_request_panel(kImportPanel, false, request);
        return true;
    }
    if (std::strcmp(command, "cmd_asset_mgr") == 0) {
        show_asset_mgr(0);
        return true;
    }

    // Layer and other windows.
    for (const LayerCommand& layer : kLayerCommands)
        if (std::strcmp(command, layer.command) == 0) {
            open_layer_window(layer.layer);
            return true;
        }
    if (std::strcmp(command, "cmd_open_camera_alias_selector") == 0) {
        open_camera_preview_window();
        return true;
    }
    if (std::strcmp(command, "cmd_edit_transitions") == 0) {
        open_transition_params_window(0);
        return true;
    }

    // Audio.
    if (std::strstr(command, "cmd_gxm_master_out_mute")) {
        const bool on =
            monitor_wanted(*this, command, "cmd_gxm_master_out_mute_", "gxm_master_audio_out_mute");
        if (on) handle_mute_preview_speaker_command(true);
        handle_mute_speaker_command(!on);
        return true;
    }
    if (std::strstr(command, "cmd_gxm_preview_out_mute")) {
        const bool on =
            monitor_wanted(*this, command, "cmd_gxm_preview_out_mute_", "gxm_preview_audio_out_mute");
        if (on) handle_mute_speaker_command(true);
        handle_mute_preview_speaker_command(!on);
        return true;
    }
    if (std::strcmp(command, "cmd_gxm_master_mute") == 0) {
        handle_mute_command();
        return true;
    }

    // Canvas size.
    if (strcasecmp(command, "cmd_aspect_ratio_auto") == 0) {
        setAspectRatioType(kAspectAuto);
        if (d->AspectRatioType() == kAspectAuto) {
            int width = 0, height = 0;
            getAutoAspectRatioDimensions(width, height);
            d->SetCustomAspectRatio(width, height);
        }
        return true;
    }
    for (const AspectCommand& aspect : kAspectCommands)
        if (std::strcmp(command, aspect.command) == 0) {
            setAspectRatioType(aspect.type);
            return true;
        }
    if (std::strcmp(command, "cmd_aspect_ratio_custom") == 0) {
        throwCustomCanvasSizeDialog();
        return true;
    }

    // Playback, switching and transitions.
    if (std::strcmp(command, "cmd_play_all") == 0 || std::strcmp(command, "cmd_pause_all") == 0) {
        gxMediaSystem* media = Basket().MediaSystem();
        if (d->LiveShow()) {
            bTheaterTimings timings(*d->LiveShow(), media ? media->MasterClock() : nullptr, 6);
            if (command[4] == 'p' && command[5] == 'l')
                timings.PlayAll();
            else
                timings.StopAll();
        }
        return true;
    }
    if (std::strcmp(command, "cmd_next_marker") == 0 || std::strcmp(command, "cmd_prev_marker") == 0) {
        gxMediaSystem* media = Basket().MediaSystem();
        if (d->LiveShow() && media) d->LiveShow()->MoveMarker(media->MasterMediaTime(), command[4] == 'n');
        return true;
    }
    if (std::strcmp(command, "cmd_undo") == 0 || std::strcmp(command, "cmd_switch_3") == 0) return true;
    if (std::strcmp(command, "cmd_switch_go") == 0) {
        go_using_transition_popup();
        return true;
    }
    if (std::strcmp(command, "cmd_switch_1") == 0) {
        select_transition_popup(0);
        return true;
    }
    if (std::strcmp(command, "cmd_switch_2") == 0) {
        select_transition_popup(1);
        return true;
    }
    if (std::strcmp(command, "cmd_win_dflt_button") == 0 || std::strcmp(command, "cmd_switch_2_go") == 0) {
        if (IsWindowActive()) {
            select_transition_popup(command[4] == 'w' ? 0 : 1);
            go_using_transition_popup();
        }
        return false;
    }
    if (std::strcmp(command, "cmd_toggle_autolive") == 0) {
        d->AutoLive_UserClickedCheckbox(!d->AutoLive_IsOn());
        shot_glass_optional_auto_live_dialog();
        DataToScreen();
        return true;
    }
    if (std::strcmp(command, "cmd_toggle_flipflop") == 0) {
        d->SetFlipFlop(!d->FlipFlop_IsOn());
        DataToScreen();
        return true;
    }
    if (std::strncmp(command, "cmd_main_go_", 12) == 0) {
        d->SetDurationMicro(gxDocument::DurationForName(command + 12));
        d->SetDirty(true);
        return true;
    }

    // Panels.
    {
        gxmState state;
        bool handled = true;
        if (std::strcmp(command, "cmd_toggle_preview") == 0) {
            const bool shown = toggle_preview(-1, true);
            d->GetGxmState(state);
            state.SetShowPreview(shown);
            LockWrite();
            const bool group = fPreviewContainer && ViewByID(fPreviewContainer) &&
                               ViewFindByName("gxm_preview_audio_group") &&
                               ViewFindByName("gxm_preview_audio_group")->IsVisible(false);
            UnlockWrite();
            toggle_audio_controls(group, Basket().PreviewAudioOutputDevice(), PreviewMeterUpdater(),
                                  "gxm_preview_audio_left", "gxm_preview_audio_right", d->GetPreviewVolume());
        } else if (std::strcmp(command, "cmd_toggle_stats") == 0) {
            const bool shown = toggle_stats(-1, true);
            d->GetGxmState(state);
            state.SetShowStats(shown);
        } else if (std::strcmp(command, "cmd_toggle_layer_helpers") == 0) {
            const bool shown = toggle_layer_helpers(-1, true);
            d->GetGxmState(state);
            state.SetShowLayerHelpers(shown);
        } else if (std::strcmp(command, "cmd_toggle_master_audio") == 0) {
            const bool shown = toggle_master_audio(-1, true);
            d->GetGxmState(state);
            state.SetShowMasterAudio(shown);
        } else if (std::strcmp(command, "cmd_toggle_gxmshot") == 0) {
            const bool shown = toggle_gxm_shot(-1, true);
            d->GetGxmState(state);
            state.SetHideShotList(!shown);
        } else if (std::strcmp(command, "cmd_gxm_layer_splitter_bar") != 0) {
            handled = false;
        }
        if (handled) {
            d->SetDirty(true);
            return true;
        }
    }

    // Devices and displays.
    if (std::strncmp(command, "cmd_chgdev_", 11) == 0) {
        int asset = 0;
        if (std::sscanf(command, "cmd_chgdev_%d", &asset) != 1) asset = 0;
        configure_capture_device(asset);
        return true;
    }
    if (std::strncmp(command, "cmd_chgdisplay_", 15) == 0) {
        unsigned display = 0;
        if (std::sscanf(command, "cmd_chgdisplay_%u", &display) != 1) display = 0;
        change_external_display(display);
        return true;
    }
    if (std::strcmp(command, "cmd_deactive_external") == 0) {
        change_external_display(0);
        return true;
    }

    // What the countdown clock counts.
    if (const char* found = std::strstr(command, "cmd_switch_asset_")) {
        switch_countdown(found + std::strlen("cmd_switch_asset_"));
        return true;
    }

    // Scoreboard and the video service's pages.
    if (std::strncmp(command, "cmd_key_stroke_team", 19) == 0 ||
        std::strncmp(command, "cmd_key_stroke_alt_team", 23) == 0) {
        int team = 0, change = 0;
        if (std::sscanf(command, "cmd_key_stroke_team_%1d%d", &team, &change) == 2 ||
            std::sscanf(command, "cmd_key_stroke_alt_team_%1d%d", &team, &change) == 2)
            changeScore(team, change);
        return true;
    }
    if (std::strncmp(command, "cmd_open_webpage_for_active_broadcast", 37) == 0) {
        open_web_page("/watch", d->GetCurrentVidmoorLiveEventID());
        return true;
    }
    if (std::strncmp(command, "cmd_open_webpage_for_control_room", 33) == 0) {
        open_web_page("/live_event_analytics", d->GetCurrentVidmoorLiveEventID());
        return true;
    }
    if (std::strncmp(command, "cmd_open_webpage_for_vod_last_broadcast", 39) == 0) {
        open_web_page("/watch", d->GetPreviousVidmoorLiveEventID());
        return true;
    }
    return false;
}

// ---- saving and dialogs

void gxmWindowGlass::start_save_as() {
    gxAppFunctions* app = Basket().AppFunctions();
    zRecord* info = app ? app->ApplicationInfo() : nullptr;
    const char* name = info ? info->AsCString("name", "") : "";
    const char* extension = document_extension();
    const char* document = ePatois::Lookup("p_document");
    char filter[512];
    std::snprintf(filter, sizeof filter, "%s %s", name, document && *document ? document : "p_document");
    char proposed[512];
    std::snprintf(proposed, sizeof proposed, "MyDocument.%s", extension);
    zString folder;
    if (eResources* resources = eResources::Default()) resources->GetDocumentDirectory(folder);
    zRecord request;
    request.SetInt32("what", static_cast<int>(kSavePanel));
    request.SetCString("filter_name", filter);
    request.SetCString("filter_extensions", extension);
    request.SetCString("name", proposed);
    request.SetCString("folder", folder.Str());
    show_request_panel(kSavePanel, true, request);
}

int gxmWindowGlass::show_request_panel(unsigned what, bool save, const zRecord& request) {
    // The window's panel, a sheet on the window: the window runs no command
    // while the user chooses. Without a window on the screen the panel is
    // application-modal. One panel at a time: the open one still answers.
    eFilePanel* panel = FilePanel();
    if (!panel) {
        if (fFilePanel && fFilePanel->IsPanelOpen()) return -1;
        delete fFilePanel;
        fFilePanel = eFilePanel::Factory(SashObserverID(), nullptr);
        panel = fFilePanel;
    }
    if (!panel || panel->IsPanelOpen()) return -1;
    zRecord templ;
    eFilePanelRecord::SetWhat(templ, what);
    eFilePanelRecord::SetOptions(templ, static_cast<unsigned>(request.AsInt32("options", 0)));
    panel->AddFilter(request.AsCString("filter_name", ""), request.AsCString("filter_extensions", "*"));
    const char* name = request.AsCString("name", nullptr);
    const char* folder = request.AsCString("folder", nullptr);
    const int result =
        save ? panel->SaveFile(templ, name, nullptr, folder) : panel->OpenFile(templ, name, nullptr, folder);
    return result;
}

void gxmWindowGlass::show_asset_mgr(int flag) {
    // 1 when the unlinked-asset check asks: the dialog then lists what is missing.
    fAssetManagerMode = static_cast<unsigned>(flag);
    open_custom_dialog(kAssetManagerDialog, "asset_manager_window", "asset_manager");
}

void gxmWindowGlass::throwCustomCanvasSizeDialog() {
    open_custom_dialog(kCanvasSizeDialog, "dialog_alert", "canvas_size");
}

// ---- canvas size

void gxmWindowGlass::setAspectRatioType(unsigned type) {
    gxDocument* d = doc();
    if (!d) return;
    forget_gone_external_display();
    if (fExternalDisplay != 0) {
        eDialogOptions options(0, "chg_aspect_ratio_while_externaldisplay",
                               "chg_aspect_ratio_while_externaldisplay2", true);
        show_alert(options);
        return;
    }
    gxActions* actions = Basket().Actions();
    if (actions && (actions->IsStartingAnything() || actions->IsOutputtingAnything())) {
        eDialogOptions options(0, "chg_aspect_ratio_while_output", "chg_aspect_ratio_while_output2", true);
        show_alert(options);
        return;
    }
    d->SetAspectRatioType(type);
}

void gxmWindowGlass::getAutoAspectRatioDimensions(int& width, int& height) {
    width = 1280;
    height = 720;
    gxDocument* d = doc();
    gxEncoderPresets* presets = gxEncoderPresets::Default();
    if (!d || !presets) return;
    zRecord outputs;
    d->GetUserAdvancedOutputSettings(outputs);
    long long best = 0;
    for (const zRecord* output : outputs.ChildList()) {
        const moOutputAccessor accessor(output);
        const char* presetName = accessor.PresetName();
        gxEncoderFormatPreset* preset =
            presetName && *presetName ? presets->GetPresetForName(presetName) : nullptr;
        bEncoderFormat* format = preset ? preset->GetFormat() : nullptr;
        bEncoderFormatVideo* video =
            format && format->VideoFormatCount() > 0 ? format->GetVideoFormat(0) : nullptr;
        if (!video) continue;
        const long long area = static_cast<long long>(video->Width()) * video->Height();
        if (area > best) {
            best = area;
            width = static_cast<int>(video->Width());
            height = static_cast<int>(video->Height());
        }
    }
}

void gxmWindowGlass::aspectRatioChanged() {
    gxDocument* d = doc();
    if (!d || !d->LiveShow()) return;
    const float ratio = d->AspectRatio();
    const float previous = d->LiveShow()->OutputAspectRatio();
    int width = 0, height = 0;
    if (d->CalculateWidthHeightForAspectType(&width, &height))
        if (SourceSDKManager* sdk = SourceSDKManager::Default()) {
            char resolution[64];
            std::snprintf(resolution, sizeof resolution, "%dx%d", width, height);
            sdk->SetPreference(nullptr, "halvane.canvas_resolution", resolution);
        }
    if (bShotEditShow* editor = Basket().ShotEditorShow()) editor->SetOutputAspectRatio(ratio);
    d->LiveShow()->SetOutputAspectRatio(ratio);
    if (d->PreviewShow()) {
        LockWrite();
        const bool previewShown =
            fPreviewContainer && ViewByID(fPreviewContainer) && ViewByID(fPreviewContainer)->IsVisible(false);
        UnlockWrite();
        if (previewShown) d->PreviewShow()->SetOutputAspectRatio(ratio);
    }
    if (ratio != previous || std::isnan(ratio) || std::isnan(previous)) {
        bTheaterShow& live = *d->LiveShow();
        std::vector<int> shots;
        live.LockWrite();
        live.RebuildAspectRatioForAsset(-1);
        const int count = live.ShotCount();
        for (int i = 0; i < count; ++i) {
            bShot shot;
            if (live.ShotAt(i, shot) == 0 && shot.EventID() != 0) shots.push_back(shot.EventID());
        }
        live.UnlockWrite();
        // The shots are taken again outside the show's lock: a take locks the show itself.
        gxActions* actions = Basket().Actions();
        bAssetManager* assets = d->AssetManager();
        for (int shot : shots) {
            if (actions) actions->FlushShotByShotID(shot);
            int asset = 0;
            if (assets && Basket().MediaIcons() && assets->AssetIDForShotID(shot, &asset) == 0 && asset)
                Basket().MediaIcons()->DirtyIcon(asset);
        }
    }
    gxSplashBuilder::UpdateSplashScreenInLive(Basket(), eResources::Default());
    if (fLiveView && fExternalDisplay == 0) fLiveView->DocumentAspectRatioChanged();
    if (fPreviewView) fPreviewView->DocumentAspectRatioChanged();
}

// ---- mutes

void gxmWindowGlass::handle_mute_speaker_command(bool mute) {
    gxDocument* d = doc();
    LockWrite();
    if (eView* box = ViewFindByName("gxm_master_audio_out_mute")) box->SetBool(kValue, !mute);
    UnlockWrite();
    if (d) d->SetSpeakerMute(mute);
    if (fLiveView) fLiveView->SetAudioMutedToSpeaker(mute);
    if (d) {
        gxmState state;
        d->GetGxmState(state);
        state.SetMasterAudioMonitor(!mute);
    }
    DataToScreen();
}

void gxmWindowGlass::handle_mute_preview_speaker_command(bool mute) {
    gxDocument* d = doc();
    LockWrite();
    if (eView* box = ViewFindByName("gxm_preview_audio_out_mute")) box->SetBool(kValue, !mute);
    UnlockWrite();
    if (fPreviewView) fPreviewView->SetAudioMutedToSpeaker(mute);
    if (d) {
        gxmState state;
        d->GetGxmState(state);
        state.SetPreviewAudioMonitor(!mute);
    }
    DataToScreen();
}

void gxmWindowGlass::handle_mute_command() {
    gxDocument* d = doc();
    LockWrite();
    eView* box = ViewFindByName("gxm_master_audio_mute");
    const bool mute = box && box->AsBool(kValue, false);
    UnlockWrite();
    if (d) d->SetMasterMute(mute);
    if (roOutputDevice* device = Basket().AudioOutputDevice()) {
        roXIVolume* volume = nullptr;
        if (device->QueryInterface("roXIVolume", reinterpret_cast<void**>(&volume)) == 0 && volume) {
            volume->ToggleMute(mute);
            volume->Release();
        }
    }
    DataToScreen();
}

// ---- devices and displays

roXIExternalDisplay* gxmWindowGlass::external_display() {
    bMediaDisplay* media = fLiveView ? fLiveView->MediaDisplay() : nullptr;
    roOutputDevice* video = media ? media->VideoDevice() : nullptr;
    roXIExternalDisplay* external = nullptr;
    if (!video || video->QueryInterface("roXIExternalDisplay", reinterpret_cast<void**>(&external)) != 0)
        return nullptr;
    return external;
}

void gxmWindowGlass::change_external_display(unsigned display) {
    fExternalDisplay = display;
    roXIExternalDisplay* external = external_display();
    if (!external) return;
    if (display == 0) {
        external->DisableDisplay();
    } else if (external->ActivateDisplay(display) != 0) {
        zTrace::Default()->TraceNote("ActivateDisplay() failed\n");
        // Nothing shows there: the window does not count it as on, so the
        // canvas may change and the menu offers the display again.
        fExternalDisplay = 0;
    }
    external->Release();
}

void gxmWindowGlass::forget_gone_external_display() {
    if (fExternalDisplay == 0) return;
    roXIExternalDisplay* external = external_display();
    if (!external) return;
    bool listed = false;
    zString name;
    unsigned id = 0;
    for (int index = 0; !listed && external->GetDisplayAt(index, name, id) == 0; ++index)
        listed = id == fExternalDisplay;
    external->Release();
    // The mirror closed itself when its screen went; without this the canvas
    // stays locked and the menu offers no way to turn it off.
    if (!listed) change_external_display(0);
}

void gxmWindowGlass::configure_capture_device(int asset) {
    gxDocument* d = doc();
    if (!d || !d->AssetManager() || asset == 0) return;
    roXICapturePlugs* plugs = nullptr;
    if (d->AssetManager()->RendererQueryInterface(asset, 0, "roXICapturePlugs",
                                                  reinterpret_cast<void**>(&plugs)) != 0 ||
        !plugs)
        return;
    if (plugs->Configure() && Basket().MediaIcons())
        Basket().MediaIcons()->DirtyAllShotIconsReferencingAsset(asset);
    plugs->Release();
}

// ---- scoreboard

void gxmWindowGlass::changeScore(int team, int change) {
    gxDocument* d = doc();
    if (!d || !d->LiveShow() || !d->AssetManager()) return;
    const char* key = team == 1 ? "v2" : "v4";
    bAssetManager& assets = *d->AssetManager();
    for (gx_master_layer layer : {kgxMasterLayerTitle, kgxMasterLayerOverlay, kgxMasterLayerNormal,
                                  kgxMasterLayerUnderlay, kgxMasterLayerAudio, kgxMasterLayerLiveAudio}) {
        bShot live;
        if (d->LiveShow()->GetLiveShot(live, gxDocument::DocLayerToTheaterLayer(layer)) != 0) continue;
        const int layers = live.LayerCount();
        // From the top layer down, each layer's channels in order.
        for (int l = layers > 1 ? layers - 1 : 0; l >= 0; --l) {
            bShot::Layer shotLayer;
            if (live.LayerByIndex(shotLayer, l) != 0) continue;
            for (int c = 0;; ++c) {
                bShot::Channel channel;
                if (shotLayer.IterateChannel(channel, c) != 0) break;
                const int asset = channel.AssetID();
                zRecord info;
                if (asset == 0 || assets.GetAssetInformation(asset, info) != 0) continue;
                if (std::strcmp(info.AsCString(kBeSourceGUIDName, ""), kScoreboardSource) != 0) continue;
                zRecord configuration;
                const char* uniqueID = bAssetAccessorRO(&info).UniqueID();
                gxAppFunctions* app = Basket().AppFunctions();
                gxSourcesManager* sources = app ? app->SourceManager() : nullptr;
                if (sources && sources->GetPersistentConfiguration(uniqueID, configuration, false) == 0) {
                    const int current = configuration.AsInt32(key, 0);
                    if (current > 0 || change >= 0) {
                        configuration.SetInt32(key, current + change);
                        sources->UpdateConfigurationForUniqueID(&assets, d->LiveShow(), uniqueID,
                                                                configuration);
                        sources->SetPersistentConfiguration(uniqueID, configuration, false);
                    }
                }
                return;
            }
        }
    }
}

// ---- adverts on the video service

bool gxmWindowGlass::anyOutputsSupportAdInsertion() {
    gxDocument* d = doc();
    if (!d) return false;
    zRecord outputs;
    d->GetAdvancedOutputSettings(outputs);
    for (const zRecord* output : outputs.ChildList()) {
        const moOutputAccessor accessor(output);
        if (accessor.OutputEnabled() && accessor.IsOutputBranding(kVideoServiceBranding))
            return output->AsBool("vm_end_v1_ad_enabled", false);
    }
    return false;
}

void gxmWindowGlass::hideShowInsertAdvertisement() {
    const bool available = anyOutputsSupportAdInsertion();
    LockWrite();
    if (eView* button = ViewFindByName("insert_advert_button")) {
        if (button->IsVisible(false) != available) {
            button->SetVisibility(available);
            button->ForceReLayout(0, 0);
        }
    }
    UnlockWrite();
}

bool gxmWindowGlass::sendAdInsertToAllOutputs() {
    gxDocument* d = doc();
    if (!d) return false;
    zRecord outputs;
    d->GetAdvancedOutputSettings(outputs);
    bool sent = false;
    for (const zRecord* output : outputs.ChildList()) {
        const moOutputAccessor accessor(output);
        if (!accessor.OutputEnabled() || !accessor.IsOutputBranding(kVideoServiceBranding)) continue;
        const unsigned id = accessor.OutputUniqueID();
        if (static_cast<int>(id) <= 0) continue;
        sendVidmoorAdInsertToOutputID(static_cast<int>(id));
        sent = true;
    }
    return sent;
}

void gxmWindowGlass::sendVidmoorAdInsertToOutputID(int outputID) {
    gxActions* actions = Basket().Actions();
    if (!actions) return;
    zRecord metadata;
    metadata.SetCString("type", "flash_insert");
    auto* meta = new zRecord;
    meta->SetCString(zRecord::kXMLTagID, "meta");
    meta->SetCString("method", "onCuePoint");
    auto* array = new zRecord;
    array->SetCString(zRecord::kXMLTagID, "array");
    array->SetCString("name", "ADSTART");
    array->SetCString("type", "event");
    array->SetDouble("time", 0.0);
    meta->AddChild(array);
    metadata.AddChild(meta);
    actions->OutputInsertMetaDataIntoStream(outputID, static_cast<int>(z4CC("vido")), metadata);
}

const char* gxmWindowGlass::document_extension() {
    // The document's own, from the same application information; the application's when it has none.
    gxDocument* d = doc();
    const char* own = d ? d->get_save_document_extension() : nullptr;
    if (own && *own) return own;
    gxAppFunctions* app = Basket().AppFunctions();
    const zRecord* info = app ? app->ApplicationInfo() : nullptr;
    return info ? info->AsCString("documentExtension", "") : "";
}

void gxmWindowGlass::switch_countdown(const char* rest) {
    // The text after a separator, empty when the separator is not there.
    auto after = [](const char* text, const char* separator) {
        const char* at = std::strstr(text, separator);
        return at ? at + std::strlen(separator) : "";
    };
    auto number = [](const char* text) {
        int value = 0;
        return std::sscanf(text, "%d", &value) == 1 ? value : 0;
    };
    if (strncasecmp(rest, "playlist", 8) == 0) {
        const char* kind = after(rest, "playlist_");
        if (strncasecmp(kind, "time", 4) == 0) {
            const int playlist = number(after(kind, "time_"));
            fCountdown.asset = playlist;
            fCountdown.shot = playlist;
            fCountdown.mode = 1;
            return;
        }
        // A playlist's shot (mode 2) or its next live source (mode 3): counted with its playlist.
        const bool shot = strncasecmp(kind, "shot", 4) == 0;
        if (!shot && strncasecmp(kind, "live", 4) != 0) return;
        const int member = number(after(kind, shot ? "shot_" : "live_"));
        gxDocument* d = doc();
        std::unique_ptr<gxPlaylistShot> playlist(
            d ? gxPlaylistShot::GetPlaylistWithAssetID(*d, Basket().Actions(), member) : nullptr);
        if (!playlist) return;
        fCountdown.asset = member;
        fCountdown.shot = playlist->AssetID();
        fCountdown.mode = shot ? 2 : 3;
        return;
    }
    fCountdown.asset = number(rest);
    fCountdown.mode = 0;
}
