#pragma once

#include "zColor.h"
#include "zPoint.h"

class clFontManager;
class zRecord;

// A font description: what GUI records and title layers say about the text
// they draw (family, style letters, size, colours, justification, shadow).
// A plain value: copy it freely.
class clFont {
public:
    // Justification flags.
    enum : unsigned char {
        kJustLeft = 0x01,
        kJustTop = 0x02,
        kJustRight = 0x04,
        kJustBottom = 0x08,
        kJustHCenter = 0x10,
        kJustVCenter = 0x20,
    };
    // Style flags of FontStyleFromString.
    enum : int {
        kStyleBold = 1,
        kStyleItalic = 2,
        kStyleUnderline = 4,
        kStyleOutline = 8,
    };
    // Longest family and style texts kept, in bytes (longer ones are cut at
    // a character boundary).
    static constexpr int kMaxText = 127;

    // Empty family and style, size 0, opaque black glyphs, no justification,
    // an opaque black shadow of no offset and no blur.
    clFont();
    // The defaults, then SetFromGUIRecord.
    clFont(clFontManager* manager, const zRecord& guiRecord);
    clFont(const clFont& other) = default;
    clFont& operator=(const clFont& other) = default;

    // Clears family, style, size, justification and shadow blur.
    void init();

    // From a GUI record or title layer. With 'fnID' the font table's variant
    // for that id (through the manager) gives the font, and the record's own
    // 'colr', 'just' and 'FSty' override it; without, 'FFam' ("Arial"),
    // 'FSty' (""), 'FSiz' (9), 'colr' (opaque black) and the letters of
    // 'just' (none). Then the shadow: 'shdT' turns on a translucent black
    // shadow (2, 2) blurred by 2, and 'shdC', 'shdO', 'shdB' set its parts.
    void SetFromGUIRecord(clFontManager* manager, const zRecord& record);
    // From the form GetAsRecord writes: 'FFam' ("Arial"), 'FSty' (""),
    // 'FSiz' (12), 'just' as flags, and 'shdB', 'shdC', 'shdO' when present.
    void SetFromRecord(const zRecord& record);
    // Writes 'FFam', 'FSty', 'FSiz', and what differs from nothing: 'just'
    // (flags), 'shdB', 'shdO' and a shadow colour other than black.
    void GetAsRecord(zRecord& record) const;

    void SetRequiredUTF8(const char* family, const char* style, int size);
    void SetGlyphColor(const zColor& colour) { fGlyphColor = colour; }
    void SetJustification(unsigned char flags) { fJustification = flags; }
    void SetShadow(const zColor& colour, const zPoint& offset, float blur);

    // Letters to justification flags: 'l' left, 't' top, 'r' right,
    // 'b' bottom, 'h' horizontal centre, 'v' vertical centre, 'c' both
    // centres; other characters count for nothing.
    static unsigned char JustificationFromString(const char* text);
    // Style letters to flags: 'b' bold, 'i' italic, 'u' underline,
    // 'o' outline; 0 for null.
    static int FontStyleFromString(const char* text);

    // True when the shadow is offset or blurred.
    bool HasShadow() const;

    const char* Family() const { return fFamily; }
    const char* Style() const { return fStyle; }
    int Size() const { return fSize; }
    const zColor& GlyphColor() const { return fGlyphColor; }
    unsigned char Justification() const { return fJustification; }
    const zColor& ShadowColor() const { return fShadowColor; }
    const zPoint& ShadowOffset() const { return fShadowOffset; }
    float ShadowBlur() const { return fShadowBlur; }

private:
    void set_from_gui_record(clFontManager* manager, const zRecord& record, bool useFontID);

    char fFamily[kMaxText + 1];
    char fStyle[kMaxText + 1];
    int fSize = 0;
    zColor fGlyphColor;
    unsigned char fJustification = 0;
    zColor fShadowColor;
    zPoint fShadowOffset;
    float fShadowBlur = 0;
};
