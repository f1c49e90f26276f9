#include "eIconGroups.h"

#include <cstdio>

#include "eResources.h"
#include "zString.h"
#include "zStringID.h"
#include "zXML.h"

eIconGroups::eIconGroups(eResources* resources) : fResources(resources) {}

eIconGroups::~eIconGroups() = default;

int eIconGroups::LoadIconGroupsFromDisk() {
    fTable.reset(new zRecord);
    zString path;
    if (!fResources || fResources->GetResourcePath("icons.xml", path) != 0) return fLoadResult = -1;
    FILE* probe = fopen(path, "rb");
    if (!probe) return fLoadResult = 0;
    fclose(probe);
    std::unique_ptr<zRecord> table(new zRecord);
    int result = zXML::ParseFile(1, table.get(), path);
    if (result == 0) fTable = std::move(table);
    return fLoadResult = result;
}

const zRecord* eIconGroups::Table() {
    if (!fTable) LoadIconGroupsFromDisk();
    return fTable.get();
}

bool eIconGroups::AddIcons(const zRecord& icons) {
    if (!fTable) LoadIconGroupsFromDisk();
    if (fLoadResult != 0) return false;
    for (int i = 0; i < icons.ChildCount(); ++i)
        fTable->AddChild(new zRecord(*icons.Child(i)));
    return true;
}

const zRecord* eIconGroups::find_group(const char* group) {
    if (!group) return nullptr;
    if (!fTable) LoadIconGroupsFromDisk();
    return fTable->FindChildByStrVariable(z4CC("name"), group, true, 0xFFFFFFFFu, zRecord::kMatchExact);
}

const char* eIconGroups::GetIconName(const char* group, unsigned state, const char* def) {
    static const char* const kStates[] = {"normal", "over", "down", "disabled", "on", "off", "down_over"};
    const zRecord* g = find_group(group);
    if (!g) return def;
    if (state < 7) return g->AsCString(kStates[state], def);
    return g->AsCString(state, def);
}

zColor eIconGroups::GetIconFontColor(const char* group, unsigned state) {
    static const char* const kColours[] = {"normal_text_color", "over_text_color",   "down_text_color",
                                           "normal_text_color", "normal_text_color", "down_text_color",
                                           "down_text_color"};
    const zRecord* g = find_group(group);
    if (!g) return zColor();
    unsigned id = state < 7 ? static_cast<unsigned>(zStringID::ID(kColours[state])) : state;
    if (g->ExistsID(id)) {
        zColor colour = g->AsColor(id, zColor());
        if (state == 3) {
            colour.red /= 2;
            colour.green /= 2;
            colour.blue /= 2;
        }
        return colour;
    }
    return g->AsColor("normal_text_color", zColor());
}

float eIconGroups::GetDisabledAlpha(const char* group, float def) {
    const zRecord* g = find_group(group);
    return g ? g->AsFloat("disabled_alpha", def) : def;
}

zColor eIconGroups::GetDisabledColor(const char* group, const zColor& def) {
    const zRecord* g = find_group(group);
    return g ? g->AsColor("disabled_color", def) : def;
}

zRect eIconGroups::GetTextBorder(const char* group, const zRect& def) {
    const zRecord* g = find_group(group);
    return g ? g->AsRect("text_border", def) : def;
}
