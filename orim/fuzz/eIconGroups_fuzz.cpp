// Any bytes as the icon group file "icons.xml" of a resources folder, loaded
// as the program loads it and asked what its controls ask: the picture and
// text colour of each visual state, the disabled look and the text border of
// every group it names. Loading from the file agrees with parsing the same
// bytes; every state answers a picture name or the default; the disabled
// state's text colour is the normal one at half strength; groups added after
// loading never hide the ones already there.
#include "eIconGroups.h"
#include "eResources.h"

#include "zBoot.h"
#include "zBuffer.h"
#include "zBufferStream.h"
#include "zColor.h"
#include "zRecord.h"
#include "zRect.h"
#include "zString.h"
#include "zStringID.h"
#include "zXML.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string g_folder;

bool WriteIcons(const uint8_t* data, size_t size) {
    FILE* f = std::fopen((g_folder + "/icons.xml").c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

constexpr int kMaxGroups = 64;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zBoot::Startup();
    char folder[] = "/tmp/halvane_icons_fuzz_XXXXXX";
    if (!mkdtemp(folder)) abort();
    g_folder = folder;
    std::atexit([] {
        unlink((g_folder + "/icons.xml").c_str());
        rmdir(g_folder.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 18) return 0;
    if (!WriteIcons(data, size)) abort();
    eResources resources;
    resources.SetBasePaths(g_folder.c_str(), nullptr);
    eIconGroups icons(&resources);
    const int loaded = icons.LoadIconGroupsFromDisk();

    zBuffer buffer(const_cast<uint8_t*>(data), unsigned(size), false);
    zBufferStream stream(buffer, 4096);
    zRecord file;
    const bool parsed = zXML::ParseStream(zXML::kAttributes, &file, stream) == 0;
    if ((loaded == 0) != parsed) abort();
    const zRecord* table = icons.Table();
    if (!table) abort();
    if (!parsed) {
        if (table->ChildCount() != 0) abort();
        return 0;
    }

    std::vector<std::string> names;
    for (int i = 0; i < table->ChildCount() && int(names.size()) < kMaxGroups; ++i)
        if (const char* name = table->Child(i)->AsCString("name", nullptr)) names.emplace_back(name);
    const char* def = "default.png";
    const unsigned states[] = {0, 1, 2, 3, 4, 5, 6, unsigned(zStringID::ID("normal")), 7, 0xFFFFFFFFu};
    std::vector<std::string> before;
    for (const std::string& name : names) {
        for (unsigned state : states)
            if (!icons.GetIconName(name.c_str(), state, def)) abort();
        before.emplace_back(icons.GetIconName(name.c_str(), 0, def));
        const zColor normal = icons.GetIconFontColor(name.c_str(), 0);
        const zColor disabled = icons.GetIconFontColor(name.c_str(), 3);
        if (disabled.red != normal.red / 2 || disabled.green != normal.green / 2 ||
            disabled.blue != normal.blue / 2 || disabled.alpha != normal.alpha)
            abort();
        for (unsigned state : states)
            icons.GetIconFontColor(name.c_str(), state);
        icons.GetDisabledAlpha(name.c_str(), 0.5f);
        icons.GetDisabledColor(name.c_str(), zColor());
        icons.GetTextBorder(name.c_str(), zRect());
    }

    // The file's groups once more, added after it: the first of each name still answers.
    if (!icons.AddIcons(file)) abort();
    for (size_t i = 0; i < names.size(); ++i)
        if (before[i] != icons.GetIconName(names[i].c_str(), 0, def)) abort();
    return 0;
}
