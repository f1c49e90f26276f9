#include "QTConfigMPEG4DialogGlass.h"

#include "ePopup_XI.h"
#include "eView.h"
#include "moMediaIDs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kChecked = z4CC("chk.");
constexpr unsigned kDimmed = z4CC("dim.");
constexpr unsigned kButton = z4CC("bttn");
constexpr const char* kQuality = "qtQuality";

// The number after a command prefix: false when the command lacks the prefix.
// A number that does not parse leaves ok false.
bool after_prefix(const char* command, const char* prefix, int base, long& value, bool& ok) {
    const size_t length = std::strlen(prefix);
    if (std::strncmp(command, prefix, length) != 0) return false;
    const char* digits = command + length;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(digits, &end, base);
    ok = *digits && end && *end == '\0' && errno == 0;
    return true;
}

void put_menu(eView* view, const zRecord& items) {
    void* xi = nullptr;
    if (!view || view->QueryInterface(ePopup_XI::kName, &xi) != 0 || !xi) return;
    static_cast<ePopup_XI*>(xi)->SetItems(items);
    static_cast<ePopup_XI*>(xi)->Release();
}

} // namespace

QTConfigMPEG4DialogGlass::QTConfigMPEG4DialogGlass(ePurse& purse, int replyObserverID,
                                                   const moMediaRecord& format)
    : eDialogGlass(purse, replyObserverID), fFormat(format) {}

void QTConfigMPEG4DialogGlass::InstallHandlers() {
    RebuildMenus();
    DataToScreen();
}

void QTConfigMPEG4DialogGlass::RebuildMenus() {
    const bool mono = fFormat.Channels() == 1;
    // The bit rate lives in the bits-per-sample field, in kbit/s.
    const long bitRate = fFormat.BitsPerSample();
    const long sampleRate = fFormat.SampleRate();
    const QTAACRateRow* bitRow = QTFindAACRow(mono ? kAACMonoBitRates : kAACStereoBitRates, bitRate);
    zRecord rates;
    for (const QTAACRateRow* row = mono ? kAACMonoSampleRates : kAACStereoSampleRates; row->key != 0; ++row) {
        char title[64];
        std::snprintf(title, sizeof title, "%.3f kHz", double(row->key) / 1000.0);
        char command[64];
        std::snprintf(command, sizeof command, "cmd_samplerate_%ld", row->key);
        auto* item = new zRecord;
        item->SetCString(kTitle, title);
        item->SetCString(kCommand, command);
        item->SetBool(kChecked, row->key == sampleRate);
        if (bitRow && (row->key < bitRow->lowest || row->key > bitRow->highest)) item->SetBool(kDimmed, true);
        rates.AddChild(item);
    }
    const QTAACRateRow* rateRow =
        QTFindAACRow(mono ? kAACMonoSampleRates : kAACStereoSampleRates, sampleRate);
    zRecord bits;
    for (const QTAACRateRow* row = mono ? kAACMonoBitRates : kAACStereoBitRates; row->key != 0; ++row) {
        char title[64];
        std::snprintf(title, sizeof title, "%ld kbits/s", row->key);
        char command[64];
        std::snprintf(command, sizeof command, "cmd_bitrate_%ld", row->key);
        auto* item = new zRecord;
        item->SetCString(kTitle, title);
        item->SetCString(kCommand, command);
        item->SetBool(kChecked, row->key == bitRate);
        if (rateRow && (row->key < rateRow->lowest || row->key > rateRow->highest))
            item->SetBool(kDimmed, true);
        bits.AddChild(item);
    }
    LockWrite();
    put_menu(ViewFindByName("config_mp4_sample_rate"), rates);
    put_menu(ViewFindByName("config_mp4_bit_rate"), bits);
    UnlockWrite();
}

void QTConfigMPEG4DialogGlass::DataToScreen() {
    char command[64];
    LockWrite();
    std::snprintf(command, sizeof command, "cmd_bitrate_%ld", long(fFormat.BitsPerSample()));
    DataToScreen_PopupByCmd(ViewIDByName("config_mp4_bit_rate"), command, nullptr);
    std::snprintf(command, sizeof command, "cmd_samplerate_%ld", long(fFormat.SampleRate()));
    DataToScreen_PopupByCmd(ViewIDByName("config_mp4_sample_rate"), command, nullptr);
    std::snprintf(command, sizeof command, "cmd_quality_%lx", long(fFormat.AsInt32(kQuality, 0)));
    DataToScreen_PopupByCmd(ViewIDByName("config_mp4_quality"), command, nullptr);
    UnlockWrite();
}

bool QTConfigMPEG4DialogGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_cancel") == 0) {
        fCancelled = 1;
        TriggerCloseWindow();
        return true;
    }
    if (std::strcmp(command, "cmd_okay") == 0) {
        TriggerCloseWindow();
        return true;
    }
    long value = 0;
    bool ok = false;
    if (after_prefix(command, "cmd_bitrate_", 10, value, ok)) {
        if (ok) {
            fFormat.SetInt32(kMoBitsPerSample, int(value));
            RebuildMenus();
        }
        return true;
    }
    if (after_prefix(command, "cmd_samplerate_", 10, value, ok)) {
        if (ok) {
            fFormat.SetInt32(kMoSampleRate, int(value));
            RebuildMenus();
        }
        return true;
    }
    if (after_prefix(command, "cmd_quality_", 16, value, ok)) {
        if (ok) fFormat.SetInt32(kQuality, int(value));
        return true;
    }
    return false;
}

zRecord* QTConfigMPEG4DialogGlass::BuildResultRecord() {
    zRecord* result = eDialogGlass::BuildResultRecord();
    if (!result) return result;
    if (!fCancelled) {
        auto* copy = new zRecord;
        copy->Copy(fFormat, true, false);
        result->AddChild(copy);
    }
    result->SetInt32(kButton, fCancelled ? 2 : 1);
    return result;
}
