// Any bytes as the font table "fonts.xml", parsed as the application reads
// its resource files and handed to a font manager, then asked for the font of
// every font id it names in a few languages. A font id always answers a font;
// a font is made once per id and variant language, so asking again, or after
// switching the language away and back, answers the same font; a font record
// is there exactly when the table has a variant for the id.
#include "clFontManager.h"
#include "clMacFont.h"

#include "zBoot.h"
#include "zBuffer.h"
#include "zBufferStream.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kMaxIds = 32;
const char* const kLanguages[] = {"en", "de", "*", "", "ja"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zBoot::Startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 18) return 0;
    zBuffer buffer(const_cast<uint8_t*>(data), unsigned(size), false);
    zBufferStream stream(buffer, 4096);
    zRecord table;
    if (zXML::ParseStream(zXML::kAttributes, &table, stream) != 0) return 0;

    std::vector<std::string> ids{"", "gui_default"};
    char text[64];
    for (int i = 0; i < table.ChildCount() && int(ids.size()) < kMaxIds; ++i)
        if (const char* id = table.Child(i)->AsCString(z4CC("fnID"), nullptr, &text)) ids.emplace_back(id);

    clFontManager fonts;
    fonts.AddTable(table);
    // A second table adds its entries behind the first one's.
    fonts.AddTable(table);
    std::vector<clMacFont*> first;
    for (const char* language : kLanguages) {
        fonts.SwitchLanguage(language);
        first.clear();
        for (const std::string& id : ids) {
            clMacFont* font = fonts.MacFont_ByID(id.c_str());
            if (!font || fonts.MacFont_ByID(id.c_str()) != font) abort();
            first.push_back(font);
            zRecord record;
            const bool has =
                fonts.FindFont(id.empty() ? "gui_default" : id.c_str(), "mac", language) != nullptr;
            if (!id.empty() && (fonts.GetFontRecord(id.c_str(), record) == 0) != has) abort();
            if (!has && font != fonts.DefaultFont()) abort();
            zString family;
            int points = 0;
            fonts.FindFontFaceSize(id.c_str(), &family, &points);
        }
        fonts.SwitchLanguage("xx");
        for (const std::string& id : ids)
            if (!fonts.MacFont_ByID(id.c_str())) abort();
        fonts.SwitchLanguage(language);
        for (size_t i = 0; i < ids.size(); ++i)
            if (fonts.MacFont_ByID(ids[i].c_str()) != first[i]) abort();
    }
    return 0;
}
