#pragma once

#include "zList.h"
#include "zString.h"

class clMacFont;
class zRecord;
struct clFontData;

// Font ids to fonts, through font tables by platform and language. A table
// (as read from "fonts.xml") holds font entries ('fnID'), each holding
// platform entries ('name'; only "mac" is read), each holding variants by
// language ('lang': a code, or "*" or nothing for any) with 'FFam', 'FSiz',
// 'FSty' and the GUI font attributes. Takes no lock: its callers take turns.
class clFontManager {
public:
    static constexpr int kMaxLanguage = 15;

    // Language "en"; the default application font is the system font.
    clFontManager();
    ~clFontManager();
    clFontManager(const clFontManager&) = delete;
    clFontManager& operator=(const clFontManager&) = delete;

    // The first table is copied whole; each later one adds copies of its
    // top-level entries behind those there.
    void AddTable(const zRecord& table);
    // At most kMaxLanguage characters are kept.
    void SwitchLanguage(const char* code);
    const char* Language() const { return fLanguage; }

    // The variant of the font id for the platform and language: the first
    // child of the platform entry whose 'lang' (default "*") is the language,
    // else the last one whose 'lang' is "*" or empty; null when none.
    zRecord* FindFont(const char* fontID, const char* platform, const char* language) const;
    // Copies the "mac" variant for the current language into `out`: 0, or -1
    // (out untouched) when there is none.
    int GetFontRecord(const char* fontID, zRecord& out) const;
    // The variant's family and size (null or empty id: "gui_default"), each
    // the default application font's where the variant (or the table) says nothing.
    void FindFontFaceSize(const char* fontID, zString* family, int* size) const;
    // The font for the id (null or empty: "gui_default"), made once per id
    // and variant language and owned by the manager; the default application
    // font when the table has no variant for it.
    clMacFont* MacFont_ByID(const char* fontID);

    const char* DefaultFamily() const { return fDefaultFamily.Str(); }
    clMacFont* DefaultFont() const { return fDefaultFont; }
    int DefaultSize() const { return fDefaultSize; }

private:
    // The cached font for the id made from a variant of that language (for
    // any language: the last one made for "*" or ""); null when none.
    clMacFont* cached(const char* fontID, const char* language) const;

    zRecord* fTable = nullptr;
    char fLanguage[kMaxLanguage + 1];
    zString fDefaultFamily;
    int fDefaultSize = 0;
    clMacFont* fDefaultFont = nullptr;
    zList<clFontData*> fCache;
};
