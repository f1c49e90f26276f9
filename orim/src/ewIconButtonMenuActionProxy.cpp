#include "ewIconButtonMenuActionProxy.h"

void ewIconButtonMenuActionProxy::PerformAction(akMenuItem* item) {
    if (!item) return;
    itemMenu = item->Menu();
    parentMenu = itemMenu ? itemMenu->Supermenu() : nullptr;
    parentIndex = -1;
    if (parentMenu) {
        for (int i = 0; i < parentMenu->ItemCount(); ++i) {
            if (parentMenu->ItemAt(i)->Submenu() == itemMenu) {
                parentIndex = i;
                break;
            }
        }
    }
    selectedItem = itemMenu ? itemMenu->IndexOfItem(item) : -1;
}
