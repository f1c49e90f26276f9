#include "QTPacketizerDialogGlass.h"

#include "ePopup_XI.h"
#include "eView.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kSelected = z4CC("sele");

} // namespace

QTPacketizerDialogGlass::QTPacketizerDialogGlass(ePurse& purse, int replyObserverID, const zRecord& track,
                                                 unsigned kind)
    : eDialogGlass(purse, replyObserverID), fKind(kind) {
    fTrack.Copy(track, true, false);
}

void QTPacketizerDialogGlass::InstallHandlers() {
    LockWrite();
    if (eView* view = ViewFindByName("qt_packetizers")) {
        zRecord items;
        auto* item = new zRecord;
        item->SetCString(kTitle, fKind == z4CC("vide") ? "H.264 Video" : "AAC Audio");
        items.AddChild(item);
        void* xi = nullptr;
        if (view->QueryInterface(ePopup_XI::kName, &xi) == 0 && xi) {
            static_cast<ePopup_XI*>(xi)->SetItems(items);
            static_cast<ePopup_XI*>(xi)->Release();
        }
        view->SetInt32(kSelected, 0, 2);
        view->SetGhosted(true);
    }
    DataToScreen_TextInt32(ViewIDByName("qt_packet_size"), fTrack.AsInt32("qt_max_packet_size", 0));
    UnlockWrite();
}

bool QTPacketizerDialogGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_cancel") == 0) {
        fCancelled = true;
        TriggerCloseWindow();
        return true;
    }
    if (std::strcmp(command, "cmd_okay") == 0) {
        TriggerCloseWindow();
        return true;
    }
    return false;
}

zRecord* QTPacketizerDialogGlass::BuildResultRecord() {
    zRecord* result = eDialogGlass::BuildResultRecord();
    if (fCancelled || !result) return result;
    char buffer[64];
    const char* size = ScreenToData_Text(ViewIDByName("qt_packet_size"), "", &buffer);
    result->SetInt32("qt_max_packet_size", size ? std::atoi(size) : 0);
    zRecord item;
    const int packetizer = ScreenToData_CopyCurrentPopupItem(ViewIDByName("qt_packetizers"), item) == 0
                               ? item.AsInt32("qt_packetizer_4cc", 0)
                               : 0;
    result->SetInt32("qt_packetizer_4cc", packetizer);
    return result;
}
