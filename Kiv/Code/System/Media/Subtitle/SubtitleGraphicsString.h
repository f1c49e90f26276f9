#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CString;

// One run of text with one style in a subtitle scene. The base answers the
// defaults; formats derive their own strings and override what they set.
class CSubtitleGraphicsString : public CObject {
public:
    // Family names handed to the text engine.
    static const char* const FontFamily_MonospaceSerif;
    static const char* const FontFamily_MonospaceSansSerif;
    static const char* const FontFamily_ProportionalSerif;
    static const char* const FontFamily_ProportionalSansSerif;
    static const char* const FontFamily_Casual;

    enum FontStyle { FontStyleBold = 1, FontStyleItalic = 2, FontStyleUnderline = 4, FontStyleLineThrough = 8 };
    enum FontBaseline { FontBaselineLowered = -1, FontBaselineNormal = 0, FontBaselineRaised = 1 };
    enum TextDirection {
        TextDirectionNone = 0,
        TextDirectionLeftToRightEmbedding = 1,
        TextDirectionRightToLeftEmbedding = 2,
        TextDirectionLeftToRightOverride = 3,
        TextDirectionRightToLeftOverride = 4,
    };

    // Keeps the text (a reference added; null allowed).
    explicit CSubtitleGraphicsString(CString* text);
    ~CSubtitleGraphicsString() override;

    // With a reference for the caller.
    CString* GetString() const;
    CString* GetAnnotation() const;
    void SetAnnotation(CString* annotation);

    // The family name, a reference for the caller.
    virtual CString* GetFontFamily() const = 0;
    virtual double GetFontSize() const { return 12.0; }
    virtual int GetFontStyle() const { return 0; }
    virtual int GetFontBaseline() const { return 0; }
    // NaN when not set.
    virtual double GetFontKerning() const;
    // The outline width; the colour goes to the out-parameters.
    virtual double GetFontOutline(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const;
    virtual void GetForegroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const;
    virtual void GetBackgroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const;
    // 0 left, 1 right, 2 centre.
    virtual int GetTextAlignment() const { return 0; }
    virtual int GetTextDirection() const { return 0; }
    virtual double GetIndent() const { return 0.0; }
    // 0 no wrapping (clipped), 1 at word boundaries, 2 at characters.
    virtual int GetLineBreak() const { return 0; }
    // Multiple of the natural line height; 0 natural.
    virtual double GetLineHeight() const { return 0.0; }

private:
    CString* text;
    CString* annotation = nullptr;
};

} // namespace Orvelle::Kiv
