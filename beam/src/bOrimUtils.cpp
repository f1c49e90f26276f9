#include "bOrimUtils.h"

#include "ePopup_XI.h"
#include "ePurse.h"
#include "eResources.h"
#include "eView.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

#include <cstring>
#include <memory>

zRecord* bOrimUtils::LoadXMLFileFromResources(ePurse* purse, const char* fileName) {
    if (!purse || !purse->resources || !fileName) return nullptr;
    zString path;
    if (purse->resources->GetResourcePath(fileName, path) != 0) return nullptr;
    auto record = std::make_unique<zRecord>();
    if (zXML::ParseFile(1, record.get(), path.Str()) != 0) return nullptr;
    zXML::RemoveOSSpecificAreas(*record);
    return record.release();
}

void bOrimUtils::View_SetSelectedMenuItemByStringVariable(eView* view, unsigned variable, const char* text) {
    if (!view || !text) return;
    void* found = nullptr;
    if (view->QueryInterface(ePopup_XI::kName, &found) != 0 || !found) return;
    ePopup_XI* popup = static_cast<ePopup_XI*>(found);
    zRecord items;
    popup->CopyItems(items);
    for (int i = 0; i < items.ChildCount(); ++i) {
        const zRecord* item = items.Child(static_cast<unsigned>(i));
        char buffer[64];
        const char* value =
            item && item->ExistsID(variable) ? item->AsCString(variable, nullptr, &buffer) : nullptr;
        if (value && std::strcmp(value, text) == 0) {
            popup->SelectItem(i);
            break;
        }
    }
    popup->Release();
}
