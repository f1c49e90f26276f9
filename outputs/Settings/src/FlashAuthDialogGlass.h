#pragma once

#include "eDialog.h"

// The credentials dialog: its answer holds "username" and "password" unless
// it was cancelled.
class FlashAuthDialogGlass : public eDialogGlass {
public:
    static constexpr int kRequestKind = 0x46417468; // 'FAth'
    static constexpr const char* kGuiFile = "flash_gui_auth_dialog.xml";

    FlashAuthDialogGlass(ePurse& purse, int replyObserverID) : eDialogGlass(purse, replyObserverID) {}
    void InstallHandlers() override {}
    bool HandleCommand(const char* command) override;
    zRecord* BuildResultRecord() override;

private:
    bool fCancelled = false;
};
