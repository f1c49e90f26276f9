#include "gxPlaylistDurationDialogGlass.h"

#include "bAssetManager.h"
#include "eView.h"
#include "gxActions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxShotUtils.h"
#include "moMediaIDs.h"
#include "zObserverRouterBase.h"
#include "zRecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kHourField = "playlist_duration_hour";
constexpr const char* kMinuteField = "playlist_duration_minute";
constexpr const char* kSecondField = "playlist_duration_second";
constexpr unsigned kDurationText = z4CC("text");
constexpr unsigned kDurationFocus = z4CC("focu");
constexpr int kAlertRequest = 0x64675768; // 'dgWh'

class FocusHandler : public zObserverRouterBase {
public:
    FocusHandler(gxPlaylistDurationDialogGlass* dialog, const char* field) : fDialog(dialog), fField(field) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        fDialog->FieldFocused(fField);
        return false;
    }

private:
    gxPlaylistDurationDialogGlass* fDialog;
    const char* fField;
};

std::string two_digits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

} // namespace

gxPlaylistDurationDialogGlass::gxPlaylistDurationDialogGlass(gxBasket& basket, int replyObserverID, int asset)
    : eDialogGlass(*basket.Purse(), replyObserverID), fBasket(basket), fAsset(asset) {}

void gxPlaylistDurationDialogGlass::InstallHandlers() {
    for (const char* field : {kHourField, kMinuteField, kSecondField})
        AddViewHandler(new FocusHandler(this, field), field, kDurationFocus);
    Show();
}

void gxPlaylistDurationDialogGlass::Show() {
    gxDocument* document = fBasket.document;
    const long long duration =
        document ? gxShotUtils::GetDuration(fAsset, *document, fBasket.Actions(), false) : 0;
    const long long seconds = duration < 1 ? 0 : duration / 1000000;
    const int h = static_cast<int>(seconds / 3600);
    const int m = static_cast<int>(seconds / 60 - 60LL * h);
    const int s = static_cast<int>(seconds % 3600 - 60LL * m);
    LockWrite();
    DataToScreen_Text(ViewIDByName(kHourField), h == 0 ? "--" : two_digits(h).c_str());
    DataToScreen_Text(ViewIDByName(kMinuteField), h == 0 && m == 0 ? "--" : two_digits(m).c_str());
    DataToScreen_Text(ViewIDByName(kSecondField), h == 0 && m == 0 && s == 0 ? "--" : two_digits(s).c_str());
    UnlockWrite();
}

void gxPlaylistDurationDialogGlass::FieldFocused(const char* name) {
    LockWrite();
    if (eView* field = ViewFindByName(name)) {
        char buffer[64];
        const char* text = field->AsCString(kDurationText, "", &buffer);
        if (text && std::strcmp(text, "--") == 0) DataToScreen_Text(field->RecordID(), "");
    }
    UnlockWrite();
}

bool gxPlaylistDurationDialogGlass::confirm_reset() {
    eDialogOptions options(kAlertRequest, "playlist_duration_reset_warning", "playlist_duration_reset_warning2", true);
    options.button1 = "dialog_yes";
    options.button2 = "dialog_cancel";
    return AppModalAlert(options) == eDialog::kButton1;
}

void gxPlaylistDurationDialogGlass::invalid_alert() {
    eDialogOptions options(kAlertRequest, "playlist_duration_invalid", "playlist_duration_invalid2", true);
    options.button1 = "dialog_ok";
    AppModalAlert(options);
}

bool gxPlaylistDurationDialogGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_ok") == 0) {
        TriggerCloseWindow();
        return true;
    }
    if (std::strcmp(command, "cmd_cancel") == 0) {
        fCancelled = true;
        TriggerCloseWindow();
        return true;
    }
    if (std::strcmp(command, "cmd_playlist_reset_duration") == 0) {
        bAssetManager* assets = fBasket.document ? fBasket.document->AssetManager() : nullptr;
        if (assets && confirm_reset()) {
            {
                zTableAutoLockWrite lock(assets);
                if (zRecord* record = assets->GetRecord(fAsset)) record->RemoveID(kMoDuration);
            }
            Show();
        }
        return true;
    }
    return eDialogGlass::HandleCommand(command);
}

zRecord* gxPlaylistDurationDialogGlass::BuildResultRecord() {
    zRecord* result = eDialogGlass::BuildResultRecord();
    if (!result) return result;
    result->SetBool("playlist_duration_ok", !fCancelled);
    result->SetInt32("playlist_duration_assetID", fAsset);
    if (fCancelled) return result;
    long long values[3] = {0, 0, 0};
    const char* fields[3] = {kHourField, kMinuteField, kSecondField};
    LockRead();
    for (int i = 0; i < 3; ++i)
        if (eView* field = ViewFindByName(fields[i])) {
            char buffer[64];
            const char* text = field->AsCString(kDurationText, "", &buffer);
            values[i] = text && std::strcmp(text, "--") != 0 ? std::strtoll(text, nullptr, 10) : 0;
        }
    UnlockRead();
    if (values[0] < 0 || values[1] < 0 || values[2] < 0) {
        invalid_alert();
        return result;
    }
    const unsigned long long seconds =
        static_cast<unsigned long long>(3600 * values[0] + 60 * values[1] + values[2]);
    result->SetUInt64("playlist_duration_results", seconds * 1000000ull);
    return result;
}
