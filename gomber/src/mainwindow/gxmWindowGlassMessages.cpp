// What the main window hears: document and asset changes, output reports,
// file panel answers, the feedback alarm, alert answers and close requests.
#include "gxmWindowGlass.h"

#include "Social_Network/SocialTimelineAggregator.h"

#include "bAssetManager.h"
#include "bBeamFunctions.h"
#include "bDecibelConverter.h"
#include "bLauncher.h"
#include "bMediaIcons.h"
#include "bPrefs.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bTheaterShow.h"
#include "eApp.h"
#include "eWindowManager.h"
#include "eDialog.h"
#include "eFilePanel.h"
#include "ePatois.h"
#include "eView.h"
#include "gx3DViewGlass.h"
#include "gxActions.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxEncoderPresets.h"
#include "gxmShotGlass.h"
#include "moOutputAccessor.h"
#include "zTable.h"
#include "zTime.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr unsigned kQueueReport = 0x4D737461;    // 'Msta'
constexpr unsigned kOutputStarting = 0x67784F2B; // 'gxO+'
constexpr unsigned kOutputStarted = 0x67784F73;  // 'gxOs'
constexpr unsigned kOutputStopped = 0x67784F2D;  // 'gxO-'
constexpr unsigned kFeedback = 0x6664426B;       // 'fdBk'
constexpr unsigned kAlertClose = 0x636C6F73;     // 'clos'
constexpr unsigned kAlertFeedback = 0x67784642;  // 'gxFB'
constexpr unsigned kAlertReplace = 0x67786D4F;   // 'gxmO'
constexpr unsigned kAlertNoWrite = 0x6E6F5774;   // 'noWt'
constexpr unsigned kPrettyName = 0x62504E6D;     // 'bPNm'
constexpr unsigned kDeviceAspect = 0x44764152;   // 'DvAR'
constexpr unsigned kName = 0x6E616D65;           // 'name'
constexpr unsigned kCommand = 0x636D642E;        // 'cmd.'
constexpr unsigned kAlternateIcon = 0x6169636E;  // 'aicn'
constexpr long long kStaleReport = 1000000;      // microseconds

bool file_exists(const char* path) {
    struct stat st {};
    return path && *path && ::stat(path, &st) == 0;
}

} // namespace

bool gxmWindowGlass::handle_Default(unsigned what, zRecord* message, zRecord* change, zRecord* previous) {
    gxDocument* d = doc();
    if (!d) return false;
    switch (what) {
    case kQueueReport:
        if (message) outputQueueNotification(*message);
        return false;
    case kOutputStarting:
        return false;
    case kOutputStarted:
        if (message && message->ExistsID(kUniqueID)) {
            QueueMapData& entry = fQueueLevels[message->AsInt32(kUniqueID, 0)];
            entry = QueueMapData();
        }
        return false;
    case kOutputStopped:
        // A stopped output queues nothing: the meter shows at once what the
        // outputs still running hold, not the last level of the stopped one.
        if (message && message->ExistsID(kUniqueID)) fQueueLevels.erase(message->AsInt32(kUniqueID, 0));
        if (hasQueueMeter()) updateQueueMeter();
        if (message && message->ExistsID(kUniqueID)) riverlet_output_stopped(message->AsInt32(kUniqueID, 0));
        return false;
    case kRiverletRefresh:
    case kRiverletLogout:
        // Nothing is read from these answers.
        return true;
    case kSavePanel:
        if (message) save_panel_answered(*message);
        return true;
    case kImportPanel:
        if (message && eFilePanelRecord::GetType(*message) == eFilePanelRecord::kOpen)
            import_with_file_panel_record(*message);
        return true;
    case kFeedback:
        feedbackDetected();
        return false;
    case zTable::kModified:
        break;
    default:
        return false;
    }
    if (!message) return false;
    const int table = message->AsInt32(zRecord::kTableIDVar, 0);
    const int record = zTable::Msg_RecordID(message);
    bAssetManager* assets = d->AssetManager();
    if (assets && table == assets->TableID() && change) {
        if (change->ExistsID(kName)) {
            LockWrite();
            set_audio_shot_playing("gxm_preview_layer_audio_title", gxActions::kViewPreview);
            set_audio_shot_playing("gxm_live_layer_audio_title", gxActions::kViewLive);
            UnlockWrite();
        } else if (change->ExistsID(kDeviceAspect) && d->LiveShow()) {
            zList<int> shots;
            d->LiveShow()->LockWrite();
            d->LiveShow()->DeviceAspectRatioChanged(record, change->AsFloat(kDeviceAspect, 0.0f), shots);
            d->LiveShow()->UnlockWrite();
            for (auto* e = shots.Head(); e; e = e->Next()) {
                const int shot = e->Value();
                if (shot == 0) continue;
                if (Basket().Actions()) Basket().Actions()->FlushShotByShotID(shot);
                int asset = 0;
                if (Basket().MediaIcons() && assets->AssetIDForShotID(shot, &asset) == 0 && asset)
                    Basket().MediaIcons()->DirtyIcon(asset);
            }
        }
    } else if (table == d->Table().TableID()) {
        if (change && change->ExistsID(kPrettyName)) set_window_title();
        if (record == d->DirtyID()) {
            if (auto* shell = dynamic_cast<eApp*>(Basket().AppFunctions()); shell && shell->WindowManager())
                shell->WindowManager()->SetWindowAsDirty(Basket().WindowID(), d->IsDirty());
        } else if (record == d->AdvancedOutputSettingsID()) {
            hideShowFlashQueue();
            hideShowInsertAdvertisement();
        } else if (record == d->VolumeID() || record == d->PreviewVolumeID()) {
            const bool program = record == d->VolumeID();
            const float value =
                change ? change->AsFloat(kValue, 0.0f) : (program ? d->GetVolume() : d->GetPreviewVolume());
            if (IsWindowActive()) {
                adjust_audio_volume(value, program ? Basket().AudioOutputDevice()
                                                   : Basket().PreviewAudioOutputDevice());
            } else if (!previous || previous->AsFloat(kValue, -1.0f) != value) {
                LockWrite();
                if (eView* slider =
                        ViewFindByName(program ? "gxm_master_audio_slider" : "gxm_preview_audio_slider"))
                    slider->SetFloat(kDecibels, fDecibels->LinearToDecibel(value));
                UnlockWrite();
            }
        } else if (record == d->GoActionID()) {
            if (fGoPreviewPending) {
                fGoPreviewPending = false;
                if (Basket().Actions()) Basket().Actions()->GoPreview();
                DataToScreen();
            }
        } else if (record == d->AutoLiveID()) {
            DataToScreen();
        } else if (record == d->AspectRatioID()) {
            aspectRatioChanged();
        }
    }
    if (change && std::strcmp(change->AsCString(kCommand, ""), "cmd_gxm_layer_vis") == 0)
        return handle_LayerVisibility(message);
    return false;
}

bool gxmWindowGlass::handle_LayerVisibility(const zRecord* message) {
    if (!message) return false;
    LockWrite();
    eView* view = ViewByID(zTable::Msg_RecordID(message));
    const bool visible = view ? view->AsBool(kValue, true) : true;
    const int layer = view ? view->AsInt32("layer", 0) : 0;
    const int live = view ? view->AsInt32("live", 0) : 0;
    UnlockWrite();
    if (!view) return true;
    // The check boxes name their layer as the shot bins number them; the
    // document keeps the choice, so the bins' own boxes follow it.
    const gx_master_layer master = gxmShotGlass::IndicatorLayer(layer);
    if (gxActions* actions = Basket().Actions())
        actions->SetLayerVisiblity(master, visible,
                                   live != 0 ? gxActions::kViewLive : gxActions::kViewPreview);
    if (gxDocument* d = doc()) d->SetLayerVisibility(master, visible);
    return true;
}

// ---- closing and saving

void gxmWindowGlass::State_CloseRequest() {
    // The file may have moved or been renamed since it was opened: the
    // question and a save in place name where it is now.
    if (gxAppFunctions* app = Basket().AppFunctions()) app->SyncDocumentLocation(&Basket());
    gxDocument* d = doc();
    if (!d || !d->IsDirty()) {
        State_CloseResponse(true);
        return;
    }
    eDialogOptions options(kAlertClose, "app_ask_close_dirty", "app_ask_close_dirty_detail", true);
    options.button1 = "dialog_save";
    options.button2 = "dialog_cancel";
    options.button3 = "dialog_dontsave";
    buildSaveWhenDirtyDialog(options);
    show_alert(options);
}

void gxmWindowGlass::save_panel_answered(const zRecord& answer) {
    gxDocument* d = doc();
    const char* file =
        eFilePanelRecord::GetFileCount(answer) > 0 ? eFilePanelRecord::GetFile(answer, 0, "") : "";
    if (d && eFilePanelRecord::GetType(answer) == eFilePanelRecord::kSave && file && *file) {
        zString path;
        d->AppendExtensionToFilename(path, file, document_extension());
        fSaveAsPath = path;
        if (file_exists(path.Str())) {
            const std::string text = LocalisedWith("save_file_overwrite_1", path.Str());
            eDialogOptions options(kAlertReplace, text.c_str(), "save_file_overwrite_2", true);
            options.button1 = "save_file_replace";
            options.button2 = "dialog_cancel";
            options.defaultButton = 2;
            show_alert(options);
            return;
        }
        finish_save_as(path.Str());
    }
    if (fCloseAfterSave) {
        fCloseAfterSave = false;
        State_CloseResponse(false);
    }
}

void gxmWindowGlass::alert_not_written() {
    eDialogOptions options(kAlertNoWrite, "app_cant_write_document", "app_cant_write_document_2", true);
    show_alert(options);
}

void gxmWindowGlass::finish_save_as(const char* path) {
    gxDocument* d = doc();
    // The application saves: the source plug-ins' sources go into the
    // document first and the file joins the recent documents.
    gxAppFunctions* app = Basket().AppFunctions();
    const int saved = !d ? -1 : app ? app->SaveDocumentAs(&Basket(), path) : d->SaveAs(path);
    if (saved != 0) {
        alert_not_written();
    } else {
        set_window_title();
        if (fCloseAfterSave) {
            fCloseAfterSave = false;
            State_CloseResponse(true);
        }
    }
    if (fCloseAfterSave) {
        fCloseAfterSave = false;
        State_CloseResponse(false);
    }
}

void gxmWindowGlass::WindowModalAlert_Response(int what, int button, bool checked) {
    gxAppFunctions* app = Basket().AppFunctions();
    bBeamFunctions* beam = Basket().BeamFunctions();
    switch (static_cast<unsigned>(what)) {
    case kAlertClose:
        if (button == 2) {
            State_CloseResponse(false);
        } else if (button == 1) {
            fCloseAfterSave = true;
            TriggerCommand("cmd_save");
        } else {
            State_CloseResponse(true);
            if (auto* shell = dynamic_cast<eApp*>(app); shell && shell->IsQuitting())
                TriggerCommand("cmd_quit");
        }
        break;
    case kAlertTutorial:
        if (checked && app) app->SetDialogCheckbox("dont_offer_tutorial", true);
        if (button == 1 && app) {
            app->OpenTutorialHTML();
            app->OpenTutorialDocument();
            TriggerCommand("cmd_close");
        }
        break;
    case kAlertV3Scenes:
        if (checked && app) app->SetDialogCheckbox("dont_warn_v3_scenes", true);
        break;
    case kAlertUSB:
        // Whatever the answer, the operator sees the devices of the full bus.
        if (!fUSBDevicesDialogIgnore && app) app->ShowUSBDevicesWindow(fUSBOutBandwidthDevice.Str());
        if (checked) fUSBDevicesDialogIgnore = true;
        fUSBOutBandwidthDevice = "";
        break;
    case kAlertUpgrade:
        if (beam) {
            bPrefs::Update update;
            if (checked && beam->Prefs_GetUpdate(update).Group()) {
                update.SetAutoCheck(false);
                beam->Prefs_Save();
            }
            if (button == 1) {
                char buffer[64];
                const char* direct =
                    beam->Prefs_GetUpdate(update).Group() ? update.DirectDownloadURL("", &buffer) : "";
                const zRecord* info = app ? app->ApplicationInfo() : nullptr;
                const char* address = direct && *direct ? direct
                                      : info            ? info->AsCString("appUpdateURL", "")
                                                        : "";
                if (address && *address) bLauncher::OpenURL(address);
            }
        }
        break;
    case kAlertFeedback:
        if (checked && beam) {
            bPrefs::General general;
            if (beam->Prefs_GetGeneral(general).Group()) {
                general.SetFeedbackDetection(false);
                beam->Prefs_Save();
            }
        }
        break;
    case kAlertReplace:
        if (button == 1) finish_save_as(fSaveAsPath.Str());
        if (fCloseAfterSave) {
            fCloseAfterSave = false;
            State_CloseResponse(false);
        }
        break;
    default:
        break;
    }
}

void gxmWindowGlass::WindowModalCustom_Response(int what, const zRecord& result) {
    gxDocument* d = doc();
    if (static_cast<unsigned>(what) == kRiverletLoginDialog) riverlet_login_answered(result);
    if (static_cast<unsigned>(what) == kRiverletRecordingDialog) riverlet_recording_answered(result);
    constexpr int kMissing = -2147483647 - 1;
    if (static_cast<unsigned>(what) == kCanvasSizeDialog && d &&
        result.AsInt32("custom_width", kMissing) != kMissing) {
        d->SetCustomAspectRatio(result.AsInt32("custom_width", 720), result.AsInt32("custom_height", 480));
        setAspectRatioType(0x43555354); // 'CUST'
    }
    if (static_cast<unsigned>(what) == kSocialSettingsDialog && result.HasChildren()) {
        fSocialSettings.MakeEmpty();
        fSocialSettings.Copy(*result.Child(0), true, false);
        if (!fSocialSettings.IsEmpty()) {
            if (d) d->SetSocialMediaSettings(fSocialSettings);
            const int period = fSocialSettings.AsInt32("rotation_frequency", 5);
            if (period != fRotationPeriod) {
                fRotationPeriod = period;
                fNextRotation = (now_us() + (long long)period * 1000000) / 1000;
            }
        }
    }
    if (static_cast<unsigned>(what) == kTwitterSettingsDialog && result.HasChildren()) {
        zRecord account(*result.Child(0));
        if (!account.IsEmpty()) {
            for (zRecord* child : fSocialSettings.ChildList())
                if (std::strcmp(child->AsCString(zRecord::kXMLTagID, ""), "twitter_setting") == 0) {
                    delete fSocialSettings.RemoveChildPtr(child);
                    break;
                }
            fSocialSettings.AddChild(new zRecord(account));
            fSocialSettings.SetBool("use_twitter", true);
            fAggregator->setUp(fSocialSettings);
            if (d) d->SetSocialMediaSettings(fSocialSettings);
        }
    }
}

// ---- import and feedback

void gxmWindowGlass::import_with_file_panel_record(zRecord& answer) {
    gxDocument* d = doc();
    if (!d || !d->LiveShow()) return;
    const auto layer =
        static_cast<be_master_layer>(gxDocument::DocLayerToTheaterLayer(shot_glass_selected_layer()));
    const int scene = d->GetDefaultSceneID();
    eFilePanelRecord::Sort(answer);
    bool made = false;
    const int count = eFilePanelRecord::GetFileCount(answer);
    for (int i = 0; i < count; ++i) {
        const char* file = eFilePanelRecord::GetFile(answer, i, "");
        if (!file || !*file) continue;
        int shot = 0;
        if (bShotUtils::LoadIntoShot(file, *d->LiveShow(), &shot, scene, Purse(), &layer, false, nullptr,
                                     false, nullptr) == 0 &&
            shot != 0)
            made = true;
    }
    if (made) d->SetDirty(true);
}

void gxmWindowGlass::feedbackDetected() {
    gxDocument* d = doc();
    if (!d || !d->LiveShow() || !bShotUtils::IsMicrophoneOrPresenterLive(*d->LiveShow())) return;
    LockWrite();
    eView* monitor = ViewFindByName("gxm_master_audio_out_mute");
    const bool on = monitor && monitor->AsBool(kValue, false);
    if (on) monitor->SetBool(kValue, false);
    UnlockWrite();
    if (!on) return;
    if (fLiveView) {
        fLiveView->SetAudioMutedToSpeaker(true);
        eDialogOptions options(0x67784642, "p_audio_feedback_detected", "p_audio_feedback_detected2", true);
        options.box = "p_audio_feedback_no_detection";
        show_alert(options);
    }
}

// ---- streaming statistics and the queue meter

void gxmWindowGlass::hideShowFlashQueue() {
    gxDocument* d = doc();
    if (!d) return;
    bool flash = false;
    zRecord outputs;
    d->GetAdvancedOutputSettings(outputs);
    gxEncoderPresets* presets = gxEncoderPresets::Default();
    for (const zRecord* output : outputs.ChildList()) {
        zString format;
        const char* preset = moOutputAccessor(output).PresetName();
        if (presets && preset && presets->GetFormatNameForEncoderPreset(preset, format) == 0 &&
            strcasecmp(format.Str(), "Flash") == 0)
            flash = true;
    }
    LockWrite();
    if (eView* stats = ViewFindByName("gxm_flash_stats_parent")) {
        stats->SetVisibility(flash);
        stats->ForceReLayout(0, 0);
    }
    UnlockWrite();
}

void gxmWindowGlass::outputQueueNotification(const zRecord& report) {
    if (!hasQueueMeter()) return;
    QueueMapData& entry = fQueueLevels[report.AsInt32("outputUniqueID", 0)];
    entry.seconds = report.AsDouble("queueSeconds", 0.0);
    entry.time = now_us();
    if (report.AsBool("dropped", false)) ++entry.dropped;
    updateQueueMeter();
}

void gxmWindowGlass::updateQueueMeter() {
    const long long now = now_us();
    fQueueMeterRefresh = now;
    double level = 0.0;
    for (auto& [id, entry] : fQueueLevels) {
        if (entry.time + kStaleReport < now) entry.seconds /= 3.0;
        level = std::max(level, entry.seconds);
    }
    setQueueMeter(level);
}

int gxmWindowGlass::QueueMeterLevel(double seconds, bool broadcasting, bool starting, bool reconnecting) {
    if (!broadcasting) return reconnecting ? 5 : 6;
    if ((starting && reconnecting) || seconds > 6.0) return 5;
    if (seconds > 5.0) return 4;
    if (seconds > 4.0) return 3;
    if (seconds > 3.0) return 2;
    if (seconds > 2.0) return 1;
    return 0;
}

void gxmWindowGlass::setQueueMeter(double seconds) {
    gxActions* actions = Basket().Actions();
    const bool broadcasting = actions && actions->IsOutputting(gxActions::gx_output_broadcast);
    const bool recording = actions && actions->IsOutputting(gxActions::gx_output_disk);
    const bool starting = actions && actions->IsStarting(gxActions::gx_output_broadcast);
    const bool reconnecting = output_controls_reconnecting();
    const int level = QueueMeterLevel(seconds, broadcasting, starting, reconnecting);
    LockWrite();
    if (level == 5 && broadcasting) {
        if (eView* button = ViewFindByName("wb_broadcast"))
            button->SetCString(kAlternateIcon, "stream_btn_no_band_on");
    } else {
        if (broadcasting)
            if (eView* button = ViewFindByName("wb_broadcast"))
                button->SetCString(kAlternateIcon, "stream_btn_on");
        if (recording)
            if (eView* button = ViewFindByName("wb_save_to_disk"))
                button->SetCString(kAlternateIcon, "stream_btn_on");
    }
    if (eView* meter = ViewFindByName("bandwidth")) meter->SetInt32(kValue, level);
    UnlockWrite();
}

long long gxmWindowGlass::now_us() {
    return zTime::MicroNow();
}

std::string gxmWindowGlass::LocalisedWith(const char* key, const char* value) {
    // The value goes where the text has its "%s"; the text is never used as a format itself.
    const char* looked = ePatois::Lookup(key);
    const std::string format = looked && *looked ? looked : key;
    const std::string inserted = value ? value : "";
    const size_t at = format.find("%s");
    return at == std::string::npos ? format + " " + inserted
                                   : format.substr(0, at) + inserted + format.substr(at + 2);
}
