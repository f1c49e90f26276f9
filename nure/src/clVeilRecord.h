#pragma once

#include "zColor.h"
#include "zList.h"
#include "zRect.h"

class zRecord;

// Typed access to a title description for the editors. A handle: it neither
// owns nor copies the record.
class clVeilRecord {
public:
    class Text;

    explicit clVeilRecord(zRecord* description) : fRecord(description) {}

    // The root's background colour 'colr'.
    bool HasBackGroundColor() const;
    zColor BackGroundColor(const zColor& def) const;
    void SetBackGroundColor(const zColor& colour);
    // The root's 'dPos'.
    const char* DefaultPosition(const char* def) const;

    // The first layer, at any depth, whose 'txID' is `id`; with `create`, a
    // new "text" layer with that id appended to the root when there is none.
    // 0 with the handle set, or -1 with a null handle.
    int GetText(Text& text, int id, bool create);
    // Appends every "image" element, at any depth, in document order; the count.
    int GetImages(zList<zRecord*>& list) const;

    zRecord* Record() const { return fRecord; }

private:
    zRecord* fRecord;
};

// Typed access to one text layer; a null handle answers the defaults and
// ignores the setters. A text getter's answer lives as long as the field; a
// field stored as a number is formatted into a buffer of the calling thread
// that the next such getter call reuses.
class clVeilRecord::Text {
public:
    explicit Text(zRecord* layer = nullptr) : fRecord(layer) {}

    int TextID(int def) const;
    const char* String(const char* def) const;
    const char* FontFamily(const char* def) const;
    const char* FontJust(const char* def) const;
    int FontSize(int def) const;
    const char* FontStyle(const char* def) const;
    zColor Color(const zColor& def) const;
    zRect Rect(const zRect& def) const;
    zRecord* Record() const { return fRecord; }

    // Null removes the field.
    void SetTextID(const char* id);
    void SetFontID(const char* id);
    void SetString(const char* text);
    void SetFontFamily(const char* family);
    void SetFontStyle(const char* style);
    void SetFontSize(int size);
    void SetFontJust(const char* letters);
    void SetColor(const zColor& colour);
    void SetRect(const zRect& rect);

private:
    friend class clVeilRecord;
    zRecord* fRecord;
};
