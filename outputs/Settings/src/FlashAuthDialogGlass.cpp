#include "FlashAuthDialogGlass.h"

#include "zRecord.h"

#include <cstring>

bool FlashAuthDialogGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_cancel") == 0) {
        fCancelled = true;
        TriggerCloseWindow();
        return true;
    }
    if (std::strcmp(command, "cmd_ok") == 0) {
        TriggerCloseWindow();
        return true;
    }
    return false;
}

zRecord* FlashAuthDialogGlass::BuildResultRecord() {
    zRecord* result = eDialogGlass::BuildResultRecord();
    if (!result || fCancelled) return result;
    LockRead();
    char buffer[64];
    if (ViewFindByName("auth_user"))
        result->SetCString("username", ScreenToData_Text(ViewIDByName("auth_user"), "", &buffer));
    if (ViewFindByName("auth_pwd"))
        result->SetCString("password", ScreenToData_Text(ViewIDByName("auth_pwd"), "", &buffer));
    UnlockRead();
    return result;
}
