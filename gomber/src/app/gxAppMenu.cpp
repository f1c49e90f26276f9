// The application's menus brought up to date before they show, the presenter
// and replay settings and the placeholder picture of the output library.
#include "gxApp.h"

#include "KivcoreVideoUtil.h"
#include "eAppInfo.h"
#include "eMenuRecord.h"
#include "eResources.h"
#include "eWindowManager.h"
#include "gxSourceFields.h"
#include "gxSourcesManager.h"
#include "roRendererFactory2.h"
#include "roSourcesPluginMethods.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using Orvelle::Kiv::KivcoreVideoUtil;

namespace {

bool begins(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

// Application commands that are always available.
const char* const kEnabledCommands[] = {"cmd_open_audio_inspector",
                                        "cmd_open_source_settings",
                                        "cmd_open_usb_devices",
                                        "cmd_new",
                                        "cmd_open",
                                        "cmd_quit",
                                        "cmd_orim_preferences",
                                        "cmd_open_tutorial_document",
                                        "cmd_open_tutorial",
                                        "cmd_app_feedback",
                                        "cmd_send_support_info",
                                        "cmd_quor_website",
                                        "cmd_open_help",
                                        "cmd_open_help_pdf",
                                        "cmd_download_gw_mac",
                                        "cmd_download_gw_win",
                                        "cmd_visit_downloads",
                                        "cmd_cknowledgments",
                                        "cmd_about_box",
                                        "cmd_show_device_manager",
                                        "cmd_open_event_log",
                                        "cmd_open_sync_window",
                                        "cmd_open_broadcast_settings"};

int find_command(const eMenuRecord& menu, const char* command) {
    for (int i = 0; i < menu.ItemCount(); ++i)
        if (same(menu.Item_Command(i), command)) return i;
    return -1;
}

void remove_item(zRecord& menu, int index) {
    if (index >= 0 && index < menu.ChildCount()) delete menu.RemoveChild(static_cast<unsigned>(index));
}

} // namespace

bool gxApp::support_assistant_can_run() {
    zString path;
    return IsHelvorySupported() && Resources() && Resources()->GetResourcePath("Helvory.app", path) == 0;
}

void gxApp::Menu_RebuildItem(zRecord& menu, const char* menuName, const char* command) {
    eMenuRecord record(menu);
    // An item is available only when someone says so.
    if (command) record.SetDimmed(true);
    bApp::Menu_RebuildItem(menu, menuName, command);

    if (same(menuName, "menu_Downloads")) record.SetDimmed(false);

    if (same(menuName, "recent")) {
        while (menu.ChildCount() > 0)
            remove_item(menu, menu.ChildCount() - 1);
        bPrefs::MRU recent;
        Prefs_GetMRU(recent);
        const int count = recent.Count();
        for (int i = 0; i < count; ++i) {
            const char* path = recent.FileByIndex(i, nullptr);
            if (!path || !*path) continue;
            char itemCommand[64];
            std::snprintf(itemCommand, sizeof(itemCommand), "%s%ld", "cmd_recent_file_",
                          static_cast<long>(i));
            record.Item_Add(path, false, itemCommand, nullptr);
        }
        record.SetDimmed(record.ItemCount() == 0);
    }

    if (same(menuName, "help")) {
        const int at = find_command(record, "cmd_send_support_info");
        if (support_assistant_can_run()) {
            if (at < 0) {
                zRecord* item = record.Item_Add(Localised("menu_SendSupportInfo").c_str(), false,
                                                "cmd_send_support_info", nullptr);
                if (item) item->SetCString("name", "menu_SendSupportInfo");
            }
        } else {
            remove_item(menu, at);
        }
    }

    if (same(menuName, "menu_broadcast") && AppInfo()->Record().AsBool("disableVirtualCamera", false)) {
        for (int i = 0; i < record.ItemCount(); ++i)
            if (same(record.Item_Name(i), "menu_VirtualCamera")) {
                remove_item(menu, i);
                break;
            }
    }

    if (same(menuName, "menu_sources")) {
        // The last two items are fixed; the listed sources go above them.
        while (menu.ChildCount() > 2)
            remove_item(menu, 0);
        std::vector<NewSourceEntry> entries;
        new_source_entries(entries);
        const std::string format = Localised("p_menu_new_source_S");
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i == 0) record.Item_Add("---", false, "", nullptr, 0);
            if (!entries[i].listed) continue;
            std::string title = format;
            const size_t slot = title.find("%s");
            if (slot != std::string::npos)
                title.replace(slot, 2, entries[i].displayName);
            else
                title += " " + entries[i].displayName;
            const std::string itemCommand = "cmd_menu_add_src_" + entries[i].identifier;
            record.Item_Add(title.c_str(), false, itemCommand.c_str(), nullptr, 0);
            record.SetDimmed(false);
        }
    }

    if (same(menuName, "window") && !std::getenv("HalvaneLoadTickmere"))
        remove_item(menu, find_command(record, "cmd_open_sync_window"));

    if (!command) return;
    bool enabled = begins(command, "cmd_menu_add_src_") || begins(command, "cmd_recent_file_");
    for (const char* known : kEnabledCommands)
        enabled = enabled || same(command, known);
    if (enabled) {
        record.SetDimmed(false);
    } else if (same(command, "cmd_close")) {
        record.SetDimmed(!Windows() || Windows()->WindowCount() == 0);
    } else if (same(command, "cmd_broadcast_toggle")) {
        record.SetDimmed(true);
        record.SetTitle(Localised("menu_ToggleBroadcast").c_str());
    } else if (same(command, "cmd_save_to_disk_toggle")) {
        record.SetDimmed(true);
        record.SetTitle(Localised("menu_ToggleRecording").c_str());
    }
}

void gxApp::new_source_entries(std::vector<NewSourceEntry>& out) {
    if (!fSourcesManager) return;
    zList<roRendererFactory2*> factories;
    fSourcesManager->GetRendererFactories(factories);
    for (auto* e = factories.Head(); e; e = e->Next()) {
        if (!e->Value()) continue;
        ro_factory_description description{};
        e->Value()->GetDescription(description);
        const zString id = gxSourceFieldText(description.factoryGUID);
        const zString name = gxSourceFieldText(description.name);
        out.push_back({id.Str(), name.Str(), description.userCanAdd != 0 && id.Length() > 0});
    }
}

void gxApp::GetReplayPreferences(zRecord& out) {
    // Without a stored group the caller keeps what it put in (its defaults).
    zRecord stored;
    if (Prefs_GetGroup("replay", stored) != 0) return;
    out.MakeEmpty();
    out.Copy(stored, true, false);
}

void gxApp::GetPresenterSettings(int& quality, int& fps) {
    bPrefs::Performance performance;
    bPrefs(prefs_load()).GetPerformance(performance);
    const int rate = performance.PresenterFPS(static_cast<int>(z4CC("auto")));
    fps = rate == static_cast<int>(z4CC("auto")) ? 30 : rate;
    const int kind = performance.PresenterQuality(static_cast<int>(z4CC("auto")));
    quality = kind == static_cast<int>(z4CC("low.")) ? 0 : kind == static_cast<int>(z4CC("high")) ? 2 : 1;
}

bool gxApp::set_replay_missing_picture(const std::vector<unsigned char>& picture) {
    if (picture.size() != static_cast<size_t>(kReplayMissingWidth) * kReplayMissingHeight * 2) return false;
    fReplayMissing = picture;
    return true;
}

int gxApp::DrawPlimResourceImage(int image, void* data, unsigned length, int32_t width, int32_t height,
                                 int32_t rowBytes) {
    // Only the replay-missing picture is known; the frame must hold what the
    // copy below writes into it.
    if (image != 1 || !data || width <= 0 || height <= 0 || width % 2 != 0) return -22;
    if (static_cast<long long>(rowBytes) < static_cast<long long>(width) * 2) return -22;
    if (static_cast<long long>(rowBytes) * height > static_cast<long long>(length)) return -22;
    auto* bytes = static_cast<unsigned char*>(data);
    // Black: chroma 0x80, luma 0x10, in whole four-byte units.
    for (unsigned i = 0; i + 4 <= length; i += 4) {
        bytes[i] = bytes[i + 2] = 0x80;
        bytes[i + 1] = bytes[i + 3] = 0x10;
    }
    if (fReplayMissing.empty()) return 0;
    const int pw = kReplayMissingWidth, ph = kReplayMissingHeight, prow = kReplayMissingWidth * 2;
    if (width >= pw && height >= ph) {
        const int left = width / 2 - pw / 2, top = height / 2 - ph / 2;
        unsigned char* at = bytes + static_cast<size_t>(top) * rowBytes + static_cast<size_t>(left) * 2;
        KivcoreVideoUtil::FastCopyYUV(fReplayMissing.data(), pw, ph, prow, at, rowBytes);
        return 0;
    }
    std::vector<unsigned char> rgb(static_cast<size_t>(pw) * ph * 4);
    std::vector<unsigned char> scaled(static_cast<size_t>(width) * height * 4);
    KivcoreVideoUtil::Convert2VUYToRGB32(fReplayMissing.data(), prow, pw, ph, rgb.data(), pw * 4);
    KivcoreVideoUtil::FastScaleRGB32Linear(rgb.data(), pw, ph, pw * 4, scaled.data(), width, height,
                                           width * 4, static_cast<double>(width) / pw,
                                           static_cast<double>(height) / ph);
    KivcoreVideoUtil::ConvertRGB32To2VUY(scaled.data(), width * 4, width, height, bytes, rowBytes);
    return 0;
}
