#include "gxInstantReplayDialog.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bShot.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "eFilePanel.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "ePurse.h"
#include "eResources.h"
#include "eView.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "roEventKeys.h"
#include "zObserverRouterBase.h"
#include "zString.h"
#include "zTrace.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr unsigned kReplayValue = z4CC("valu");
constexpr unsigned kReplayText = z4CC("text");
constexpr unsigned kReplaySelection = z4CC("sele");
constexpr unsigned kReplayFocus = z4CC("focu");

constexpr const char* kQuality = "replay_quality";
constexpr const char* kAudio = "replay_audio_enabled";
constexpr const char* kLimited = "replay_limit_record_duration";
constexpr const char* kUnit = "replaydialog_record_unit";
constexpr const char* kMaxDuration = "replay_max_record_duration";
constexpr const char* kFolder = "replay_record_folder";
constexpr const char* kShotDuration = "replay_shot_default_duration";
constexpr const char* kLayer = "replay_create_in_layer";
constexpr const char* kPlaylist = "replay_create_in_playlist";
constexpr const char* kPreview = "replay_show_preview";
constexpr const char* kOnRecord = "replay_activate_on_record";
constexpr const char* kOnBroadcast = "replay_activate_on_broadcast";
constexpr const char* kPrompt = "replay_prompt_delete_shot";
constexpr const char* kKeep = "replay_keep_record_on_delete_shot";
constexpr const char* kFromTemplate = "replay_create_from_template";
constexpr const char* kTemplate = "replay_shot_template_asset_id";
constexpr const char* kChannel = "replay_shot_channel";

constexpr const char* kPlaylistCommand = "cmd_create_in_playlist_";
constexpr const char* kLayerCommand = "cmd_create_in_layer_";
constexpr const char* kTemplateCommand = "cmd_replay_template_";
constexpr const char* kChannelCommand = "cmd_replay_template_channel_";

// Milliseconds per unit of the recording limit.
long long unit_length(int unit) {
    switch (unit) {
    case 0:
        return 1000;
    case 1:
        return 60000;
    case 2:
        return 3600000;
    default:
        return 1;
    }
}

std::string command_with(const char* prefix, long long number) {
    return prefix + std::to_string(number);
}

// The number after the prefix; false when the command does not carry one.
bool number_after(const char* command, const char* prefix, long long* number) {
    const size_t n = std::strlen(prefix);
    if (!command || std::strncmp(command, prefix, n) != 0 || !command[n]) return false;
    char* end = nullptr;
    *number = std::strtoll(command + n, &end, 10);
    return end && *end == '\0';
}

std::string localised(const char* key) {
    const char* text = ePatois::Lookup(key);
    return text && *text ? text : key;
}

std::string format_float(const char* key, double value) {
    char out[256];
    std::snprintf(out, sizeof out, localised(key).c_str(), value);
    return out;
}

class ReplayViewHandler : public zObserverRouterBase {
public:
    ReplayViewHandler(gxInstantReplayDialog* dialog, bool templateChange)
        : fDialog(dialog), fTemplate(templateChange) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        fDialog->Changed(fTemplate);
        return true;
    }

private:
    gxInstantReplayDialog* fDialog;
    bool fTemplate;
};

} // namespace

// The item lists the dialog installed, by popup name.
struct gxInstantReplayDialog::Popups {
    std::map<std::string, zRecord> items;
};

gxInstantReplayDialog::gxInstantReplayDialog(gxBasket& basket, int replyObserverID, const zRecord& settings)
    : eDialogGlass(*basket.Purse(), replyObserverID), fBasket(basket), fPopups(new Popups) {
    fSettings.Copy(settings, true, false);
}

gxInstantReplayDialog::~gxInstantReplayDialog() {
    delete fPanel;
    delete fPopups;
}

int gxInstantReplayDialog::view(const char* name) {
    return ViewIDByName(name);
}

const zRecord& gxInstantReplayDialog::Items(const char* popup) {
    return fPopups->items[popup];
}

void gxInstantReplayDialog::set_popup(const char* name, const zRecord& items) {
    zRecord& kept = fPopups->items[name];
    kept.MakeEmpty();
    kept.Copy(items, true, false);
    Init_Popup(name, kept);
}

void gxInstantReplayDialog::select_popup(const char* name, const char* command) {
    DataToScreen_PopupByCmd(view(name), command, &fPopups->items[name]);
}

void gxInstantReplayDialog::popup_command(const char* name, const char* fallback, zString& out) {
    ScreenToData_PopupCmd(view(name), fallback, out, &fPopups->items[name]);
}

int gxInstantReplayDialog::template_asset() {
    bAssetManager* assets = fBasket.document ? fBasket.document->AssetManager() : nullptr;
    const char* uniqueID = fSettings.AsCString(kTemplate, "");
    if (!assets || !fSettings.AsBool(kFromTemplate, false) || !uniqueID || !*uniqueID) return 0;
    return assets->FindAssetForUniqueID(uniqueID);
}

int gxInstantReplayDialog::BuildShotMenu(zRecord& out, const char* prefix, int selected, bool playlists,
                                         bool separators, bool templatesOnly) {
    gxDocument* document = fBasket.document;
    bAssetManager* assets = document ? document->AssetManager() : nullptr;
    bTheaterShow* show = document ? document->LiveShow() : nullptr;
    if (!assets || !show) return 0;
    std::map<int, zRecord> groups; // show layer -> items
    int count = 0;
    show->LockRead();
    const int total = assets->CountAssets(0);
    for (int i = 0; i < total; ++i) {
        const int asset = assets->AssetAt(i, 0);
        zRecord info;
        if (assets->GetAssetInformation(asset, info) != 0) continue;
        bAssetAccessorRO shot(&info);
        if (shot.MediaType() != kBeMediaShot || *shot.CreatedForPlaylist() || shot.IsSpecialBlankShot() ||
            shot.DontSaveToDisk())
            continue;
        const int layer = shot.CreatedForLayer();
        if (layer > 5 || shot.IsPlaylistShot() != playlists) continue;
        if (templatesOnly) {
            bShot view;
            bool tagged = false;
            if (show->GetShotForID(shot.ShotID(), view) == 0)
                for (int l = 0, n = view.LayerCount(); l < n && !tagged; ++l) {
                    bShot::Layer shotLayer;
                    bShot::Channel channel;
                    tagged = view.LayerByIndex(shotLayer, l) == 0 && shotLayer.ChannelA(channel, false) == 0 &&
                             shotLayer.TemplateTag() != 0;
                }
            if (!tagged) continue;
        }
        eMenuRecord(groups[layer])
            .Item_Add(shot.Name() ? shot.Name() : "", asset == selected,
                      (std::string(prefix) + "_" + std::to_string(asset)).c_str(), nullptr, zRecord::kAppend);
        ++count;
    }
    show->UnlockRead();
    eMenuRecord menu(out);
    for (int i = 0; i < gxDocument::kLayerCount; ++i) {
        auto group = groups.find(gxDocument::DocLayerToTheaterLayer(kgxMasterLayerList[i]));
        if (group == groups.end() || group->second.ChildCount() == 0) continue;
        if (separators) menu.AddSeparatorItem();
        menu.AppendItems(group->second);
    }
    return count;
}

void gxInstantReplayDialog::InstallHandlers() {
    LockWrite();
    const struct {
        const char* view;
        unsigned change;
        bool templateChange;
    } handlers[] = {
        {"record_duration_units", kReplaySelection, false}, {"create_replay_in", kReplaySelection, false},
        {"activate_replay_action", kReplaySelection, false}, {"replay_delete_action", kReplaySelection, false},
        {"replay_shot_template", kReplaySelection, true},    {"replay_template_channel", kReplaySelection, false},
        {"record_duration_limit", kReplayText, false},       {"replay_folder", kReplayFocus, false},
        {"default_replay_duration", kReplayFocus, false},    {"video_quality_standard", kReplayValue, false},
        {"video_quality_high", kReplayValue, false},         {"capture_audio", kReplayValue, false},
        {"replay_show_in_preview", kReplayValue, false},     {"record_duration_unlimited", kReplayValue, false},
        {"record_duration_limited", kReplayValue, false},
    };
    for (const auto& h : handlers)
        AddViewHandler(new ReplayViewHandler(this, h.templateChange), h.view, h.change);

    if (gxDocument* document = fBasket.document) {
        int width = fWidth, height = fHeight;
        if (document->CalculateWidthHeightForAspectType(&width, &height)) {
            fWidth = width;
            fHeight = height;
        }
    }
    if (gxMediaSystem* media = fBasket.MediaSystem(); media && media->DisplayRate() > 0)
        fFrameRate = static_cast<int>(media->DisplayRate() + 0.5);

    // Fixed choices.
    zRecord units, activation, deletion;
    eMenuRecord(units).Item_Add(localised("p_replay_unit_seconds").c_str(), false, "cmd_replay_unit_seconds",
                                nullptr, zRecord::kAppend);
    eMenuRecord(units).Item_Add(localised("p_replay_unit_minutes").c_str(), false, "cmd_replay_unit_minutes",
                                nullptr, zRecord::kAppend);
    eMenuRecord(units).Item_Add(localised("p_replay_unit_hours").c_str(), false, "cmd_replay_unit_hours", nullptr,
                                zRecord::kAppend);
    for (const char* command :
         {"cmd_replay_activation_manual", "cmd_replay_activation_record", "cmd_replay_activation_broadcast"})
        eMenuRecord(activation).Item_Add(localised(command + 4).c_str(), false, command, nullptr, zRecord::kAppend);
    for (const char* command : {"cmd_replay_delete_prompt", "cmd_replay_delete_keep", "cmd_replay_delete_delete"})
        eMenuRecord(deletion).Item_Add(localised(command + 4).c_str(), false, command, nullptr, zRecord::kAppend);
    set_popup("record_duration_units", units);
    set_popup("activate_replay_action", activation);
    set_popup("replay_delete_action", deletion);

    // Template shots.
    const int templ = template_asset();
    zRecord templates;
    eMenuRecord(templates).Item_Add(localised("p_shot_layer_none").c_str(), templ == 0, "cmd_replay_template_0",
                                    nullptr, zRecord::kAppend);
    zRecord shots;
    BuildShotMenu(shots, "cmd_replay_template", templ, false, true, true);
    eMenuRecord(templates).AppendItems(shots);
    set_popup("replay_shot_template", templates);

    // Where replay shots are made.
    zRecord places;
    const unsigned layer = fSettings.AsUInt32(kLayer, 1);
    for (int i = 1; i <= 5; ++i) {
        char key[64];
        std::snprintf(key, sizeof key, "p_default_master_layer_%d", i);
        eMenuRecord(places).Item_Add(localised(key).c_str(), layer == static_cast<unsigned>(i),
                                     command_with(kLayerCommand, i).c_str(), nullptr, zRecord::kAppend);
    }
    zRecord playlists;
    bAssetManager* assets = fBasket.document ? fBasket.document->AssetManager() : nullptr;
    const char* chosen = fSettings.AsCString(kPlaylist, "");
    const int playlist = assets && chosen && *chosen ? assets->FindAssetForUniqueID(chosen) : 0;
    if (BuildShotMenu(playlists, "cmd_create_in_playlist", playlist, true, false, false) > 0) {
        eMenuRecord(places).AddSeparatorItem();
        eMenuRecord(places).AppendItems(playlists);
    }
    set_popup("create_replay_in", places);
    UnlockWrite();

    DataToScreen();
    DataToScreen_ReplayTemplateChannel();
}

void gxInstantReplayDialog::DataToScreen_ReplayTemplateChannel() {
    LockWrite();
    const bool fromTemplate = fSettings.AsBool(kFromTemplate, false);
    DataToScreen_Ghost(view("replay_template_channel_flow"), !fromTemplate);
    zRecord items;
    int chosen = 0;
    const int templ = template_asset();
    gxDocument* document = fBasket.document;
    zRecord info;
    bShot shot;
    if (fromTemplate && templ != 0 && document && document->AssetManager()->GetAssetInformation(templ, info) == 0 &&
        document->LiveShow()->GetShotForID(bAssetAccessorRO(&info).ShotID(), shot) == 0) {
        const int wanted = fSettings.AsInt32(kChannel, 1);
        const char* const names[3] = {"gxse_layer_channel_a", "gxse_layer_channel_b", "gxse_layer_channel_c"};
        bool marked = false;
        for (int l = 0, n = shot.LayerCount(); l < n; ++l) {
            bShot::Layer layer;
            bShot::Channel channel;
            if (shot.LayerByIndex(layer, l) != 0 || layer.ChannelA(channel, false) != 0) continue;
            const int tag = layer.TemplateTag();
            if (tag < 1 || tag > 3) continue;
            eMenuRecord(items).Item_Add(localised(names[tag - 1]).c_str(), tag == wanted,
                                        command_with(kChannelCommand, tag).c_str(), nullptr, zRecord::kAppend);
            if (tag == wanted && !marked) {
                marked = true;
                chosen = tag;
            }
        }
        if (items.ChildCount() > 0 && !marked) {
            eMenuRecord(items).Item_SetChecked(0, true);
            long long first = 0;
            number_after(eMenuRecord(items).Item_Command(0), kChannelCommand, &first);
            chosen = static_cast<int>(first);
        }
    }
    set_popup("replay_template_channel", items);
    if (items.ChildCount() > 0) select_popup("replay_template_channel", command_with(kChannelCommand, chosen).c_str());
    UnlockWrite();
}

void gxInstantReplayDialog::DataToScreen() {
    LockWrite();
    const bool high = std::strcmp(fSettings.AsCString(kQuality, "standard"), "high") == 0;
    DataToScreen_Checkbox(view("video_quality_high"), high);
    DataToScreen_Checkbox(view("video_quality_standard"), !high);
    const double factor = high ? 2.64 : 1.844;
    fWriteRate = static_cast<float>(fFrameRate * (factor * (static_cast<double>(fWidth) * fHeight)) / 1000000.0);
    DataToScreen_Title(view("write_rate"), format_float("p_replay_write_rate", fWriteRate).c_str());
    DataToScreen_Checkbox(view("capture_audio"), fSettings.AsBool(kAudio, false));

    const int unit = fSettings.AsInt32(kUnit, 0);
    DataToScreen_SetSelected(view("record_duration_units"), unit);
    const long long limit =
        static_cast<long long>(fSettings.AsUInt64(kMaxDuration, 1)) / unit_length(unit);
    char shown[64];
    const std::string wanted = std::to_string(limit);
    const char* current = ScreenToData_Text(view("record_duration_limit"), "", &shown);
    if (!current || wanted != current) DataToScreen_Text(view("record_duration_limit"), wanted.c_str());

    const bool limited = fSettings.AsBool(kLimited, false);
    DataToScreen_Checkbox(view("record_duration_limited"), limited);
    DataToScreen_Checkbox(view("record_duration_unlimited"), !limited);
    const long long limitMs = static_cast<long long>(fSettings.AsUInt64(kMaxDuration, 1));
    const double storage = limited ? fWriteRate * static_cast<double>(limitMs / 1000) / 1000.0
                                   : fWriteRate * 3600.0 / 1000.0;
    DataToScreen_Title(view("storage_required"),
                       format_float(limited ? "p_replay_storage_rate_limited" : "p_replay_storage_rate_unlimited",
                                    storage)
                           .c_str());

    DataToScreen_Text(view("replay_folder"), fSettings.AsCString(kFolder, ""));
    DataToScreen_TextInt32(view("default_replay_duration"), fSettings.AsInt32(kShotDuration, 1));

    bAssetManager* assets = fBasket.document ? fBasket.document->AssetManager() : nullptr;
    const char* chosen = fSettings.AsCString(kPlaylist, "");
    const int playlist = assets && chosen && *chosen ? assets->FindAssetForUniqueID(chosen) : 0;
    select_popup("create_replay_in", playlist ? command_with(kPlaylistCommand, playlist).c_str()
                                              : command_with(kLayerCommand, fSettings.AsUInt32(kLayer, 1)).c_str());
    DataToScreen_Checkbox(view("replay_show_in_preview"), fSettings.AsBool(kPreview, false));
    select_popup("activate_replay_action", fSettings.AsBool(kOnRecord, false)      ? "cmd_replay_activation_record"
                                           : fSettings.AsBool(kOnBroadcast, false) ? "cmd_replay_activation_broadcast"
                                                                                    : "cmd_replay_activation_manual");
    select_popup("replay_delete_action", fSettings.AsBool(kPrompt, false)  ? "cmd_replay_delete_prompt"
                                         : fSettings.AsBool(kKeep, false) ? "cmd_replay_delete_keep"
                                                                          : "cmd_replay_delete_delete");
    select_popup("replay_shot_template", command_with(kTemplateCommand, template_asset()).c_str());
    UnlockWrite();
}

void gxInstantReplayDialog::ScreenToData() {
    LockRead();
    fSettings.SetCString(kQuality, ScreenToData_Checkbox(view("video_quality_high"), false) ? "high" : "standard");
    fSettings.SetBool(kAudio, ScreenToData_Checkbox(view("capture_audio"), false));
    fSettings.SetBool(kLimited, ScreenToData_Checkbox(view("record_duration_limited"), false));

    const int unit = ScreenToData_Selected(view("record_duration_units"), 0);
    fSettings.SetInt32(kUnit, unit);
    char buffer[64];
    const char* limitText = ScreenToData_Text(view("record_duration_limit"), "", &buffer);
    // An empty, zero or negative limit keeps one unit.
    long long limit = std::strtoll(limitText ? limitText : "", nullptr, 10);
    if (limit < 1) limit = 1;
    if (limit > LLONG_MAX / unit_length(unit)) limit = LLONG_MAX / unit_length(unit);
    const long long milliseconds = unit_length(unit) * limit;
    fSettings.SetUInt64(kMaxDuration, static_cast<unsigned long long>(milliseconds));

    const char* folder = ScreenToData_Text(view("replay_folder"), "", &buffer);
    std::string chosenFolder = folder ? folder : "";
    if (eView* field = ViewByID(view("replay_folder"))) {
        // Folders may be longer than the short text buffer.
        const char* full = field->AsCString(kReplayText, "");
        if (full) chosenFolder = full;
    }
    if (chosenFolder.empty()) {
        zString movies;
        if (eResources* resources = fBasket.Purse() ? fBasket.Purse()->resources : nullptr)
            resources->GetMoviesDirectory(movies);
        chosenFolder = movies.Str();
    }
    fSettings.SetCString(kFolder, chosenFolder.c_str());

    const char* lengthText = ScreenToData_Text(view("default_replay_duration"), "", &buffer);
    const long long length = std::strtoll(lengthText ? lengthText : "", nullptr, 10);
    fSettings.SetInt32(kShotDuration, static_cast<int>(length < 1 ? 1 : (length > 0x7FFFFFFF ? 0x7FFFFFFF : length)));

    bAssetManager* assets = fBasket.document ? fBasket.document->AssetManager() : nullptr;
    zString place;
    popup_command("create_replay_in", "cmd_create_in_layer_1", place);
    long long number = 0;
    if (number_after(place.Str(), kPlaylistCommand, &number)) {
        fSettings.SetUInt32(kLayer, 0);
        zRecord info;
        if (assets && number > 0 && assets->GetAssetInformation(static_cast<int>(number), info) == 0) {
            const char* uniqueID = bAssetAccessorRO(&info).UniqueID();
            fSettings.SetCString(kPlaylist, uniqueID ? uniqueID : "");
            fSettings.SetBool(kFromTemplate, true);
        }
    } else {
        if (!number_after(place.Str(), kLayerCommand, &number) || number < 1 || number > 5) number = 1;
        fSettings.SetUInt32(kLayer, static_cast<unsigned>(number));
        fSettings.RemoveVariable(kPlaylist);
    }
    fSettings.SetBool(kPreview, ScreenToData_Checkbox(view("replay_show_in_preview"), false));

    zString activation;
    popup_command("activate_replay_action", "", activation);
    fSettings.SetBool(kOnRecord, std::strcmp(activation.Str(), "cmd_replay_activation_record") == 0);
    fSettings.SetBool(kOnBroadcast, std::strcmp(activation.Str(), "cmd_replay_activation_broadcast") == 0);

    const int deletion = ScreenToData_Selected(view("replay_delete_action"), 0);
    fSettings.SetBool(kPrompt, deletion != 1 && deletion != 2);
    fSettings.SetBool(kKeep, deletion != 2);

    zString templ;
    popup_command("replay_shot_template", "", templ);
    long long templateAsset = 0;
    if (number_after(templ.Str(), kTemplateCommand, &templateAsset) && templateAsset != 0) {
        zRecord info;
        if (assets && assets->GetAssetInformation(static_cast<int>(templateAsset), info) == 0) {
            const char* uniqueID = bAssetAccessorRO(&info).UniqueID();
            fSettings.SetCString(kTemplate, uniqueID ? uniqueID : "");
            fSettings.SetBool(kFromTemplate, true);
        }
        zString channel;
        popup_command("replay_template_channel", "", channel);
        long long tag = 0;
        if (!number_after(channel.Str(), kChannelCommand, &tag) || tag == 0) tag = 1;
        fSettings.SetInt32(kChannel, static_cast<int>(tag));
    } else {
        fSettings.RemoveVariable(kTemplate);
        fSettings.SetBool(kFromTemplate, false);
        fSettings.SetInt32(kChannel, 0);
    }
    UnlockRead();
    zTrace::Default()->TraceNote("instant replay settings: quality %s, limit %llu ms (%s), layer %u, playlist \"%s\", "
                                 "template \"%s\" channel %d\n",
                                 fSettings.AsCString(kQuality, ""), fSettings.AsUInt64(kMaxDuration, 0),
                                 fSettings.AsBool(kLimited, false) ? "limited" : "unlimited",
                                 fSettings.AsUInt32(kLayer, 0), fSettings.AsCString(kPlaylist, ""),
                                 fSettings.AsCString(kTemplate, ""), fSettings.AsInt32(kChannel, 0));
}

void gxInstantReplayDialog::Changed(bool templateChanged) {
    ScreenToData();
    if (templateChanged) DataToScreen_ReplayTemplateChannel();
    DataToScreen();
}

bool gxInstantReplayDialog::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_ok") == 0) {
        ScreenToData();
        TriggerCloseWindow();
        return true;
    }
    if (std::strcmp(command, "cmd_cancel") == 0) {
        fCancelled = true;
        TriggerCloseWindow();
        return true;
    }
    if (std::strcmp(command, "cmd_browse_replay_folder") == 0) {
        // The panel answers later; it lives as long as the dialog.
        if (!fPanel) fPanel = eFilePanel::Factory(SashObserverID(), nullptr);
        if (fPanel) {
            fPanel->EmptyFilters();
            fPanel->AddFilter("Replay Folder", "*");
            zRecord reply;
            eFilePanelRecord::SetWhat(reply, kBrowseReply);
            fPanel->OpenDir(reply, nullptr, nullptr, fSettings.AsCString(kFolder, ""));
        }
        return true;
    }
    if (std::strcmp(command, "cmd_use_defaults") == 0) {
        if (gxAppFunctions* app = fBasket.AppFunctions()) app->SetReplayPreferences(fSettings);
        return true;
    }
    return false;
}

bool gxInstantReplayDialog::handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) {
    if (what == kBrowseReply) {
        const char* folder = message ? eFilePanelRecord::GetFile(*message, 0, nullptr) : nullptr;
        if (folder && *folder) {
            fSettings.SetCString(kFolder, folder);
            DataToScreen();
        }
        return true;
    }
    return eDialogGlass::handle_Default(what, message, child0, child1);
}

void gxInstantReplayDialog::Menu_RebuildItem(zRecord& item, const char*, const char* command) {
    if (command && std::strstr(command, "replay") && IsWindowActive()) eMenuRecord(item).SetDimmed(true);
}

zRecord* gxInstantReplayDialog::BuildResultRecord() {
    zRecord* result = eDialogGlass::BuildResultRecord();
    if (!result) return result;
    if (!fCancelled) {
        auto* copy = new zRecord;
        copy->Copy(fSettings, true, false);
        result->AddChild(copy);
    }
    result->SetInt32(z4CC("bttn"), fCancelled ? 2 : 1);
    return result;
}
