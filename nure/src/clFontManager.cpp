#include "clFontManager.h"
#include "clRecordKeys.h"

#include "clFontData.h"
#include "clMacFont.h"

#include "graphics/grFont.h"

#include "zRecord.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

using namespace clKeys;

// The only platform this library reads from a font table.
const char kPlatform[] = "mac";
const char kDefaultFontID[] = "gui_default";
// Searches reach any depth.

bool is_any_language(const char* language) {
    return !language || !*language || strcmp(language, "*") == 0;
}

const char* font_id_or_default(const char* fontID) {
    return (fontID && *fontID) ? fontID : kDefaultFontID;
}

} // namespace

clFontManager::clFontManager() {
    strcpy(fLanguage, "en");
    std::string family = grFontSystemFamily();
    fDefaultFamily = family.c_str();
    fDefaultSize = static_cast<int>(std::lround(grFontSystemSize()));
    fDefaultFont = new clMacFont(fDefaultFamily.Str(), fDefaultSize, "");
}

clFontManager::~clFontManager() {
    for (clFontData* entry : fCache) {
        delete entry->font;
        delete entry;
    }
    fCache.RemoveAll();
    delete fTable;
    delete fDefaultFont;
}

void clFontManager::AddTable(const zRecord& table) {
    if (!fTable) {
        fTable = new zRecord(table);
        return;
    }
    for (zRecord* entry : table.ChildList())
        fTable->AddChild(new zRecord(*entry));
}

void clFontManager::SwitchLanguage(const char* code) {
    if (!code) code = "";
    size_t length = strnlen(code, kMaxLanguage);
    memcpy(fLanguage, code, length);
    fLanguage[length] = 0;
}

zRecord* clFontManager::FindFont(const char* fontID, const char* platform, const char* language) const {
    if (!fTable || !fontID || !platform) return nullptr;
    zRecord* entry = fTable->FindChildByStrVariable(kFontID, fontID, false, kAnyDepth, zRecord::kMatchExact);
    if (!entry) return nullptr;
    zRecord* forPlatform =
        entry->FindChildByStrVariable(kName, platform, false, kAnyDepth, zRecord::kMatchExact);
    if (!forPlatform) return nullptr;
    if (!language) language = "";
    zRecord* anyLanguage = nullptr;
    char buffer[64];
    for (zRecord* variant : forPlatform->ChildList()) {
        const char* lang = variant->AsCString(kLanguage, "*", &buffer);
        if (strcmp(lang, language) == 0) return variant;
        if (is_any_language(lang)) anyLanguage = variant;
    }
    return anyLanguage;
}

int clFontManager::GetFontRecord(const char* fontID, zRecord& out) const {
    zRecord* variant = FindFont(fontID, kPlatform, fLanguage);
    if (!variant) return -1;
    out.Copy(*variant, true, false);
    return 0;
}

void clFontManager::FindFontFaceSize(const char* fontID, zString* family, int* size) const {
    zRecord* variant = FindFont(font_id_or_default(fontID), kPlatform, fLanguage);
    char buffer[64];
    if (family)
        *family = variant ? variant->AsCString(kFamily, fDefaultFamily.Str(), &buffer) : fDefaultFamily.Str();
    if (size) *size = variant ? variant->AsInt32(kSize, fDefaultSize) : fDefaultSize;
}

clMacFont* clFontManager::cached(const char* fontID, const char* language) const {
    clMacFont* anyLanguage = nullptr;
    for (clFontData* entry : fCache) {
        if (entry->fontID != fontID) continue;
        if (entry->language == language) return entry->font;
        if (is_any_language(language) && is_any_language(entry->language.Str())) anyLanguage = entry->font;
    }
    return anyLanguage;
}

clMacFont* clFontManager::MacFont_ByID(const char* fontID) {
    fontID = font_id_or_default(fontID);
    if (clMacFont* font = cached(fontID, fLanguage)) return font;
    // The table decides between the language's own variant and the one for
    // any language, so a language switched to later still gets its own font
    // when a font for any language was made before.
    zRecord* variant = FindFont(fontID, kPlatform, fLanguage);
    if (!variant) return fDefaultFont;
    char language[64];
    const char* variantLanguage = variant->AsCString(kLanguage, "*", &language);
    if (clMacFont* font = cached(fontID, variantLanguage)) return font;
    char family[64];
    char style[64];
    clFontData* entry = new clFontData;
    entry->fontID = fontID;
    entry->language = variantLanguage;
    entry->font =
        new clMacFont(variant->AsCString(kFamily, fDefaultFamily.Str(), &family),
                      variant->AsInt32(kSize, fDefaultSize), variant->AsCString(kStyle, "", &style));
    fCache.Append(entry);
    return entry->font;
}
