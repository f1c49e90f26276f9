#include "gxOutputUtils.h"

#include "eMenuRecord.h"
#include "moOutputAccessor.h"
#include "zRecord.h"

#include <string>

void gxOutputUtils::CreateUIMenuForEncodedDisplay(const zRecord& outputs, zRecord& menu) {
    menu.RemoveAndDeleteAllChildren();
    eMenuRecord items(menu);
    items.SetDimmed(false);
    for (const zRecord* child : outputs.ChildList()) {
        const char* preset = moOutputAccessor(child).PresetName();
        const std::string name = preset ? preset : "";
        // A string of its own length: preset names of any size make whole commands.
        const std::string command = std::string(kEncodedPreviewPrefix) + name;
        items.Item_Add(name.c_str(), false, command.c_str(), nullptr);
    }
    if (items.ItemCount() == 0) return;
    items.Item_Add("---", false, "", nullptr);
    items.Item_Add("Stop", false, kEncodedPreviewStop, nullptr);
}

int gxOutputUtils::GetActiveOutputCount(const zRecord& outputs, int type) {
    int count = 0;
    for (const zRecord* child : outputs.ChildList()) {
        moOutputAccessor output(child);
        if (output.OutputEnabled() && output.OutputType() == type) ++count;
    }
    return count;
}
