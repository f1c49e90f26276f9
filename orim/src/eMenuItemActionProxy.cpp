#include "eMenuItemActionProxy.h"

#include "eMenuItemInfo.h"

void eMenuItemActionProxy::PerformAction(akMenuItem* item) {
    auto* info = item ? dynamic_cast<eMenuItemInfo*>(item->RepresentedObject()) : nullptr;
    if (info) HandleCommand(info->Command());
}

void eMenuItemActionProxy::HandleCommand(const char*) {}

bool eMenuItemActionProxy::validateMenuItem(akMenuItem* item) {
    return item && item->IsEnabled();
}
