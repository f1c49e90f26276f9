#include "clVeilRecord.h"
#include "clRecordKeys.h"

#include "zRecord.h"

namespace {

using namespace clKeys;

// Depth first, parents before children; only layers that carry a text id
// count, so a layer without one never passes for id 0.
zRecord* find_text(const zRecord& record, int id) {
    for (zRecord* child : record.ChildList()) {
        if (child->ExistsID(kTextID) && child->AsInt32(kTextID, 0) == id) return child;
        if (zRecord* found = find_text(*child, id)) return found;
    }
    return nullptr;
}

// Text fields read with the caller's default; the pointer lives as long as the
// field, and numbers read as text go through a per-thread buffer.
const char* text_of(const zRecord* record, unsigned id, const char* def) {
    thread_local char buffer[64];
    return record ? record->AsCString(id, def, &buffer) : def;
}

void set_or_remove(zRecord* record, unsigned id, const char* text) {
    if (!record) return;
    if (text)
        record->SetCString(id, text);
    else
        record->RemoveID(id);
}

} // namespace

bool clVeilRecord::HasBackGroundColor() const {
    return fRecord && fRecord->ExistsID(kColour);
}

zColor clVeilRecord::BackGroundColor(const zColor& def) const {
    return fRecord ? fRecord->AsColor(kColour, def) : def;
}

void clVeilRecord::SetBackGroundColor(const zColor& colour) {
    if (fRecord) fRecord->SetColor(kColour, colour);
}

const char* clVeilRecord::DefaultPosition(const char* def) const {
    return text_of(fRecord, kDefaultPosition, def);
}

int clVeilRecord::GetText(Text& text, int id, bool create) {
    text.fRecord = fRecord ? find_text(*fRecord, id) : nullptr;
    if (!text.fRecord && create && fRecord) {
        zRecord* layer = new zRecord("text");
        layer->SetInt32(kTextID, id);
        fRecord->AddChild(layer);
        text.fRecord = layer;
    }
    return text.fRecord ? 0 : -1;
}

int clVeilRecord::GetImages(zList<zRecord*>& list) const {
    if (!fRecord) return 0;
    return fRecord->FindChildByStrVariable(list, zRecord::kXMLTagID, "image", false, kAnyDepth,
                                           zRecord::kMatchExact);
}

int clVeilRecord::Text::TextID(int def) const {
    return fRecord ? fRecord->AsInt32(kTextID, def) : def;
}

const char* clVeilRecord::Text::String(const char* def) const {
    return text_of(fRecord, kText, def);
}

const char* clVeilRecord::Text::FontFamily(const char* def) const {
    return text_of(fRecord, kFamily, def);
}

const char* clVeilRecord::Text::FontJust(const char* def) const {
    return text_of(fRecord, kJust, def);
}

int clVeilRecord::Text::FontSize(int def) const {
    return fRecord ? fRecord->AsInt32(kSize, def) : def;
}

const char* clVeilRecord::Text::FontStyle(const char* def) const {
    return text_of(fRecord, kStyle, def);
}

zColor clVeilRecord::Text::Color(const zColor& def) const {
    return fRecord ? fRecord->AsColor(kColour, def) : def;
}

zRect clVeilRecord::Text::Rect(const zRect& def) const {
    return fRecord ? fRecord->AsRect(kRect, def) : def;
}

void clVeilRecord::Text::SetTextID(const char* id) {
    if (!fRecord) return;
    // Stored as a parsed description would hold it: a number as a number.
    if (id)
        fRecord->SetAuto(kTextID, id);
    else
        fRecord->RemoveID(kTextID);
}

void clVeilRecord::Text::SetFontID(const char* id) {
    set_or_remove(fRecord, kFontID, id);
}

void clVeilRecord::Text::SetString(const char* text) {
    if (fRecord) fRecord->SetCString(kText, text ? text : "");
}

void clVeilRecord::Text::SetFontFamily(const char* family) {
    if (fRecord) fRecord->SetCString(kFamily, family ? family : "");
}

void clVeilRecord::Text::SetFontStyle(const char* style) {
    if (fRecord) fRecord->SetCString(kStyle, style ? style : "");
}

void clVeilRecord::Text::SetFontSize(int size) {
    if (fRecord) fRecord->SetInt32(kSize, size);
}

void clVeilRecord::Text::SetFontJust(const char* letters) {
    if (fRecord) fRecord->SetCString(kJust, letters ? letters : "");
}

void clVeilRecord::Text::SetColor(const zColor& colour) {
    if (fRecord) fRecord->SetColor(kColour, colour);
}

void clVeilRecord::Text::SetRect(const zRect& rect) {
    if (fRecord) fRecord->SetRect(kRect, rect);
}
