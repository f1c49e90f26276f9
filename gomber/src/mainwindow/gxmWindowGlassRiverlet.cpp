// The window's Riverlet account: the session it keeps signed in (a refresh
// every ten minutes of the ticker, a logout when the window goes), the login
// dialog with the document's Riverlet preferences, the outputs the dialog
// fills, and the recording dialog after a broadcast the service recorded.
#include "gxmWindowGlass.h"

#include "RiverletDocPrefs.h"
#include "RiverletLoginDialog.h"
#include "RiverletRecordingMetaDataDialog.h"
#include "RiverletSession.h"
#include "bOrimUtils.h"
#include "eDialog.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxRiverletAPI.h"
#include "gxRtmpCredentials.h"
#include "moOutputAccessor.h"
#include "zRecord.h"
#include "zString.h"
#include "zTrace.h"

#include <cstring>
#include <memory>

namespace {

constexpr const char* kBrand = "riverlet";

bool same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

bool filled(const char* text) {
    return text && *text;
}

// The document's Riverlet output of the type (2 broadcast, 1 recording), or none.
const zRecord* riverlet_output(const zRecord& outputs, int type) {
    for (const zRecord* output : outputs.ChildList()) {
        const moOutputAccessor access(const_cast<zRecord*>(output));
        if (same(access.OutputBranding(), kBrand) && access.OutputType() == type) return output;
    }
    return nullptr;
}

} // namespace

void gxmWindowGlass::riverlet_tick(long long now) {
    if (!fRiverlet->HasValidSessionID()) {
        fRiverletRefreshDue = 0;
        return;
    }
    // The first tick of a session starts its period.
    if (fRiverletRefreshDue == 0) {
        fRiverletRefreshDue = now + kRiverletRefreshPeriod;
        return;
    }
    if (now < fRiverletRefreshDue) return;
    fRiverletRefreshDue = now + kRiverletRefreshPeriod;
    send_riverlet_request(kRiverletRefresh);
}

void gxmWindowGlass::send_riverlet_request(unsigned what) {
    if (what == kRiverletRefresh)
        gxRiverletAPI::RefreshSession(SashObserverID(), what, fRiverlet->BrandID(), fRiverlet->SessionID());
    else if (what == kRiverletLogout)
        gxRiverletAPI::Logout(SashObserverID(), what, fRiverlet->BrandID(), fRiverlet->SessionID());
}

void gxmWindowGlass::LogoutRiverlet() {
    if (!fRiverlet->HasValidSessionID()) return;
    send_riverlet_request(kRiverletLogout);
    fRiverlet->SetRecord(zRecord());
    fRiverletRefreshDue = 0;
}

int gxmWindowGlass::open_riverlet_dialog(unsigned what, eDialogGlass* glass, const char* guiFile) {
    std::unique_ptr<zRecord> gui(bOrimUtils::LoadXMLFileFromResources(Purse(), guiFile));
    if (!gui || WindowModalCustom_Request(int(what), "dialog_alert", "gui_request", glass, gui.get()) != 0) {
        delete glass;
        return -1;
    }
    return 0;
}

int gxmWindowGlass::OpenRiverletLoginDialog() {
    gxDocument* d = doc();
    if (!d) return -1;
    RiverletDocPrefs prefs(*d);
    zRecord outputs;
    d->GetUserAdvancedOutputSettings(outputs);
    // The dialog works on copies of the document's Riverlet outputs (two empty ones the first time).
    fRiverletOutputs.MakeEmpty();
    fRiverletOutputs.RemoveAndDeleteAllChildren();
    const zRecord* broadcast = riverlet_output(outputs, 2);
    const zRecord* recording = riverlet_output(outputs, 1);
    fRiverletOutputs.AddChild(broadcast ? new zRecord(*broadcast) : new zRecord());
    fRiverletOutputs.AddChild(recording ? new zRecord(*recording) : new zRecord());
    zRecord& stream = *fRiverletOutputs.Child(0);

    // What the preferences remember fills in what the outputs do not have.
    zRecord login, settings;
    prefs.Get("login", login);
    prefs.Get("settings", settings);
    zString password;
    const bool kept = FlashAuthAdobe::GetPassword(stream, password) && password.Length() > 0;
    const char* user = stream.AsCString("output_username", "");
    if (!kept && login.AsBool("rememberMe", false) && filled(login.AsCString("userName", ""))) {
        zString stored;
        // A password that earlier versions kept in the preferences moves to the keychain.
        const char* old = login.AsBool("rememberPwd", false) && filled(login.AsCString("userPwd", ""))
                              ? RiverletLoginDialog::decodeUserPwd(login.AsCString("userPwd", ""), stored)
                              : "";
        if (filled(old)) {
            FlashAuthAdobe().StoreUsernamePassword(stream, login.AsCString("userName", ""), old);
        } else if (!filled(user)) {
            stream.SetCString("output_username", login.AsCString("userName", ""));
        }
    }
    if (!filled(stream.AsCString("selected_channel_code", "")) &&
        filled(settings.AsCString("channelCode", "")))
        stream.SetCString("selected_channel_code", settings.AsCString("channelCode", ""));
    moOutputAccessor access(&stream);
    if (!filled(access.PresetName()) && filled(settings.AsCString("encoding_preset", "")))
        access.SetPresetName(settings.AsCString("encoding_preset", ""));

    // Stored credentials sign in again at once; else the dialog asks for them.
    password = "";
    const bool stored = filled(stream.AsCString("output_username", "")) &&
                        FlashAuthAdobe::GetPassword(stream, password) && password.Length() > 0;
    auto* glass =
        new RiverletLoginDialog(*Purse(), &Basket(), SashObserverID(), fRiverletOutputs, *fRiverlet,
                                prefs.AsBool("recording", "recordToRiverlet"), !stored, false, false);
    return open_riverlet_dialog(kRiverletLoginDialog, glass, RiverletLoginDialog::kGuiFile);
}

void gxmWindowGlass::riverlet_login_answered(const zRecord& result) {
    gxDocument* d = doc();
    if (!d || result.AsBool("riverlet_cancelled", true) || fRiverletOutputs.ChildCount() < 2) return;
    zRecord& stream = *fRiverletOutputs.Child(0);
    zRecord& recording = *fRiverletOutputs.Child(fRiverletOutputs.ChildCount() - 1);
    RiverletDocPrefs prefs(*d);

    zRecord login;
    prefs.Get("login", login);
    login.SetBool("rememberMe", true);
    login.SetCString("userName", stream.AsCString("output_username", ""));
    // The password stays in the keychain the output refers to, never in the document.
    login.RemoveVariable("userPwd");
    login.SetBool("rememberPwd", false);
    prefs.Set("login", login);
    zRecord settings;
    prefs.Get("settings", settings);
    settings.SetCString("channelCode", result.AsCString("riverlet_channel_code", ""));
    settings.SetCString("encoding_preset",
                        moOutputAccessor(&stream).PresetName() ? moOutputAccessor(&stream).PresetName() : "");
    prefs.Set("settings", settings);
    prefs.SetBool("recording", "recordToRiverlet", result.AsBool("record_to_riverlet", false));

    // The document's outputs take the dialog's broadcast (once it has its server) and recording.
    zRecord outputs;
    d->GetUserAdvancedOutputSettings(outputs);
    for (int type : {2, 1})
        if (const zRecord* old = riverlet_output(outputs, type))
            delete outputs.RemoveChildPtr(const_cast<zRecord*>(old));
    if (filled(moOutputAccessor(&stream).URL())) outputs.AddChild(new zRecord(stream));
    if (filled(moOutputAccessor(&recording).URL())) outputs.AddChild(new zRecord(recording));
    d->SetUserAdvancedOutputSettings(outputs);
    d->SetDirty(true);
    zTrace::Default()->TraceNote("riverlet: signed in, channel '%s'\n",
                                 result.AsCString("riverlet_channel_code", ""));
}

int gxmWindowGlass::OpenRiverletRecordingDialog() {
    gxDocument* d = doc();
    if (!d) return -1;
    RiverletDocPrefs prefs(*d);
    zRecord metadata;
    prefs.Get("recording_meta_data", metadata);
    metadata.RemoveID(zRecord::kXMLTagID);
    if (!filled(metadata.AsCString("title", "")) && filled(fRiverlet->SelectedChannelTitle()))
        metadata.SetCString("title", fRiverlet->SelectedChannelTitle());
    auto* glass = new RiverletRecordingMetaDataDialog(*Purse(), SashObserverID(), metadata);
    const int result =
        open_riverlet_dialog(kRiverletRecordingDialog, glass, RiverletRecordingMetaDataDialog::kGuiFile);
    fRiverletAsking = result == 0;
    return result;
}

void gxmWindowGlass::riverlet_recording_answered(const zRecord& result) {
    fRiverletAsking = false;
    gxDocument* d = doc();
    if (!d) return;
    const zRecord* metadata =
        result.AsInt32(z4CC("bttn"), 0) == 1 && result.HasChildren() ? result.Child(0) : nullptr;
    if (!metadata) {
        zTrace::Default()->TraceNote("riverlet: the recording is to be deleted\n");
        return;
    }
    // Kept to fill the dialog of the next recording.
    RiverletDocPrefs(*d).Set("recording_meta_data", *metadata);
    zTrace::Default()->TraceNote("riverlet: recording '%s' kept%s\n", metadata->AsCString("title", ""),
                                 metadata->AsBool("private", false) ? " (private)" : "");
}

void gxmWindowGlass::riverlet_output_stopped(int uniqueID) {
    gxDocument* d = doc();
    if (!d || fRiverletAsking || !RiverletDocPrefs(*d).AsBool("recording", "recordToRiverlet")) return;
    zRecord outputs;
    d->GetAdvancedOutputSettings(outputs);
    for (const zRecord* output : outputs.ChildList()) {
        const moOutputAccessor access(const_cast<zRecord*>(output));
        if (access.OutputType() == 2 && same(access.OutputBranding(), kBrand) &&
            static_cast<int>(access.OutputUniqueID()) == uniqueID) {
            OpenRiverletRecordingDialog();
            return;
        }
    }
}
