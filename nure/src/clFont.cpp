#include "clFont.h"
#include "clRecordKeys.h"

#include "clFontManager.h"

#include "zRecord.h"

#include <cstring>

namespace {

using namespace clKeys;

const zColor kShadowDefault(0, 0, 0, 127);

// Copies at most clFont::kMaxText bytes, never cutting a UTF-8 character in two.
void copy_text(char (&out)[clFont::kMaxText + 1], const char* text) {
    if (!text) text = "";
    size_t length = strnlen(text, clFont::kMaxText + 1);
    if (length > clFont::kMaxText) {
        length = clFont::kMaxText;
        // Back off continuation bytes so the cut falls before a lead byte.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    memcpy(out, text, length);
    out[length] = 0;
}

} // namespace

clFont::clFont() {
    fFamily[0] = 0;
    fStyle[0] = 0;
}

clFont::clFont(clFontManager* manager, const zRecord& guiRecord) : clFont() {
    SetFromGUIRecord(manager, guiRecord);
}

void clFont::init() {
    fFamily[0] = 0;
    fStyle[0] = 0;
    fSize = 0;
    fJustification = 0;
    fShadowBlur = 0;
}

void clFont::SetFromGUIRecord(clFontManager* manager, const zRecord& record) {
    set_from_gui_record(manager, record, true);
}

void clFont::set_from_gui_record(clFontManager* manager, const zRecord& record, bool useFontID) {
    char buffer[64];
    if (useFontID && record.ExistsID(kFontID)) {
        // The table's variant speaks for the font; a variant naming a font id
        // of its own is not followed, so a table cannot send this round in circles.
        zRecord variant;
        if (!manager || manager->GetFontRecord(record.AsCString(kFontID, "", &buffer), variant) != 0)
            variant.MakeEmpty();
        set_from_gui_record(manager, variant, false);
        if (record.ExistsID(kColour)) fGlyphColor = record.AsColor(kColour, fGlyphColor);
        if (record.ExistsID(kJust))
            fJustification = JustificationFromString(record.AsCString(kJust, "", &buffer));
        if (record.ExistsID(kStyle)) copy_text(fStyle, record.AsCString(kStyle, "", &buffer));
    } else {
        copy_text(fFamily, record.AsCString(kFamily, "Arial", &buffer));
        copy_text(fStyle, record.AsCString(kStyle, "", &buffer));
        fSize = record.AsInt32(kSize, 9);
        fGlyphColor = record.AsColor(kColour, zColor());
        fJustification = JustificationFromString(record.AsCString(kJust, "", &buffer));
    }
    if (record.ExistsID(kShadow)) SetShadow(kShadowDefault, zPoint(2, 2), 2.0f);
    if (record.ExistsID(kShadowColour)) fShadowColor = record.AsColor(kShadowColour, kShadowDefault);
    if (record.ExistsID(kShadowOffset)) fShadowOffset = record.AsPoint(kShadowOffset, zPoint());
    if (record.ExistsID(kShadowBlur)) fShadowBlur = record.AsFloat(kShadowBlur, 0.0f);
}

void clFont::SetFromRecord(const zRecord& record) {
    char buffer[64];
    copy_text(fFamily, record.AsCString(kFamily, "Arial", &buffer));
    copy_text(fStyle, record.AsCString(kStyle, "", &buffer));
    fSize = record.AsInt32(kSize, 12);
    fJustification = static_cast<unsigned char>(record.AsInt32(kJust, 0));
    if (record.ExistsID(kShadowBlur)) fShadowBlur = record.AsFloat(kShadowBlur, 0.0f);
    if (record.ExistsID(kShadowColour)) fShadowColor = record.AsColor(kShadowColour, fShadowColor);
    if (record.ExistsID(kShadowOffset)) fShadowOffset = record.AsPoint(kShadowOffset, fShadowOffset);
}

void clFont::GetAsRecord(zRecord& record) const {
    record.SetCString(kFamily, fFamily);
    record.SetCString(kStyle, fStyle);
    record.SetInt32(kSize, fSize);
    if (fJustification != 0) record.SetInt32(kJust, fJustification);
    if (fShadowBlur != 0) record.SetFloat(kShadowBlur, fShadowBlur);
    // Either coordinate alone is a shadow worth keeping (straight down, say),
    // and so is any colour but black.
    if (fShadowOffset.x != 0 || fShadowOffset.y != 0) record.SetPoint(kShadowOffset, fShadowOffset);
    if (fShadowColor.red != 0 || fShadowColor.green != 0 || fShadowColor.blue != 0)
        record.SetColor(kShadowColour, fShadowColor);
}

void clFont::SetRequiredUTF8(const char* family, const char* style, int size) {
    copy_text(fFamily, family);
    copy_text(fStyle, style);
    fSize = size;
}

void clFont::SetShadow(const zColor& colour, const zPoint& offset, float blur) {
    fShadowColor = colour;
    fShadowOffset = offset;
    fShadowBlur = blur;
}

unsigned char clFont::JustificationFromString(const char* text) {
    unsigned char flags = 0;
    if (!text) return flags;
    for (const char* c = text; *c; ++c) {
        switch (*c) {
        case 'l':
            flags |= kJustLeft;
            break;
        case 't':
            flags |= kJustTop;
            break;
        case 'r':
            flags |= kJustRight;
            break;
        case 'b':
            flags |= kJustBottom;
            break;
        case 'h':
            flags |= kJustHCenter;
            break;
        case 'v':
            flags |= kJustVCenter;
            break;
        case 'c':
            flags |= kJustHCenter | kJustVCenter;
            break;
        default:
            break;
        }
    }
    return flags;
}

int clFont::FontStyleFromString(const char* text) {
    int flags = 0;
    if (!text) return flags;
    for (const char* c = text; *c; ++c) {
        switch (*c) {
        case 'b':
            flags |= kStyleBold;
            break;
        case 'i':
            flags |= kStyleItalic;
            break;
        case 'u':
            flags |= kStyleUnderline;
            break;
        case 'o':
            flags |= kStyleOutline;
            break;
        default:
            break;
        }
    }
    return flags;
}

bool clFont::HasShadow() const {
    return fShadowOffset.x != 0 || fShadowOffset.y != 0 || fShadowBlur != 0;
}
