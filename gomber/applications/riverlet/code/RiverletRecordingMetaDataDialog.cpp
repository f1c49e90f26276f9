#include "RiverletRecordingMetaDataDialog.h"

#include "zRecord.h"

#include <cstring>
#include <string>

namespace {

constexpr const char* kMarks = ";:'\"<>,.?/{}[]|\\-_=+)(*&^%$#@!~";
constexpr unsigned kValue = z4CC("valu");

} // namespace

RiverletRecordingMetaDataDialog::RiverletRecordingMetaDataDialog(ePurse& purse, int replyObserverID,
                                                                 const zRecord& metadata)
    : eDialogGlass(purse, replyObserverID), fMetadata(new zRecord(metadata)) {}

RiverletRecordingMetaDataDialog::~RiverletRecordingMetaDataDialog() = default;

int RiverletRecordingMetaDataDialog::alert(eDialogOptions& options) {
    return AppModalAlert(options);
}

bool RiverletRecordingMetaDataDialog::IsValidTitle(const char* title) {
    for (const char* p = title ? title : ""; *p; ++p)
        if (*p != ' ' && !std::strchr(kMarks, *p)) return true;
    return false;
}

void RiverletRecordingMetaDataDialog::InstallHandlers() {
    LockWrite();
    for (const char* key : {"title", "description", "tags"})
        if (fMetadata->ExistsName(key))
            DataToScreen_Text(ViewIDByName((std::string("meta_data_") + key).c_str()),
                              fMetadata->AsCString(key, ""));
    if (fMetadata->AsBool("private", false)) DataToScreen_Checkbox(ViewIDByName("meta_data_private"), true);
    UnlockWrite();
}

bool RiverletRecordingMetaDataDialog::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_ok") == 0) {
        char buffer[64];
        LockRead();
        const std::string title = ScreenToData_Text(ViewIDByName("meta_data_title"), "", &buffer);
        UnlockRead();
        if (IsValidTitle(title.c_str())) {
            fAccepted = true;
            TriggerCloseWindow();
        } else {
            eDialogOptions options(0, "rv_title_field_required", "rv_please_enter_required_data", true);
            alert(options);
        }
        return true;
    }
    if (std::strcmp(command, "cmd_cancel") == 0) {
        fAccepted = false;
        TriggerCloseWindow();
        return true;
    }
    if (std::strcmp(command, "cmd_meta_data_toggle_private_recording") == 0) {
        const int id = ViewIDByName("meta_data_private");
        LockWrite();
        DataToScreen_Checkbox(id, !ScreenToData_Checkbox(id, false));
        UnlockWrite();
        return true;
    }
    return false;
}

void RiverletRecordingMetaDataDialog::State_CloseRequest() {
    if (fAccepted) {
        State_CloseResponse(true);
        return;
    }
    eDialogOptions options(0, "rv_confirm_delete_recording", "", true);
    options.button1 = "dialog_yes";
    options.button2 = "dialog_no";
    State_CloseResponse(alert(options) == 1);
}

zRecord* RiverletRecordingMetaDataDialog::BuildResultRecord() {
    zRecord* result = eDialog::BuildRecord(DialogID(), What(), fAccepted ? 1 : 2, nullptr, false);
    if (!result || !fAccepted) return result;
    char buffer[64];
    LockRead();
    for (const char* key : {"title", "description", "tags"}) {
        const std::string text =
            ScreenToData_Text(ViewIDByName((std::string("meta_data_") + key).c_str()), "", &buffer);
        fMetadata->SetCString(key, text.c_str());
    }
    fMetadata->SetBool("private", ScreenToData_Checkbox(ViewIDByName("meta_data_private"), false));
    UnlockRead();
    result->AddChild(new zRecord(*fMetadata));
    return result;
}
