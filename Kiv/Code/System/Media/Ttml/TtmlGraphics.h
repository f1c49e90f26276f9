#pragma once

#include "Media/Subtitle/SubtitleGraphics.h"
#include "Media/Subtitle/SubtitleGraphicsString.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CTtmlDocument;
class CTtmlElement;
class CTtmlNode;
class CTtmlParameters;

// A run of TTML text (or a line break) styled by the document's styles.
class CTtmlGraphicsString : public CSubtitleGraphicsString {
public:
    // The parameters and node are referenced.
    CTtmlGraphicsString(CTtmlParameters* parameters, CTtmlNode* node, CString* text);
    ~CTtmlGraphicsString() override;

    CString* GetFontFamily() const override;
    double GetFontSize() const override;
    int GetFontStyle() const override;
    double GetFontOutline(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const override;
    void GetForegroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const override;
    void GetBackgroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const override;
    int GetTextAlignment() const override;
    int GetTextDirection() const override;
    int GetLineBreak() const override;
    double GetLineHeight() const override;

    // The node's resolved style value with a reference, or null.
    CString* GetStyleValue(const char* name) const;

private:
    double Opacity() const;

    CTtmlParameters* parameters;
    CTtmlNode* node;
};

// The text shown in one TTML region.
class CTtmlGraphicsRegion : public CSubtitleGraphicsRegion {
public:
    // Both referenced.
    CTtmlGraphicsRegion(CTtmlParameters* parameters, CTtmlElement* region);
    ~CTtmlGraphicsRegion() override;

    int GetStringCount() const override { return static_cast<int>(strings.size()); }
    CSubtitleGraphicsString* GetString(int index) const override;
    CString* GetText() const override;
    int GetBitmapCount() const override { return 0; }
    CSubtitleGraphicsBitmap* GetBitmap(int) const override { return nullptr; }
    void GetBackgroundRectangle(double& x, double& y, double& width, double& height) const override;
    void GetBackgroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const override;
    void GetForegroundRectangle(double& x, double& y, double& width, double& height) const override;
    int GetTextProgression() const override;
    int GetTextAlignment() const override;
    int GetTextOverflow() const override;

    int AddString(CTtmlGraphicsString* string);
    // Borrowed.
    CTtmlElement* GetElement() const { return region; }

private:
    // The first string's value of a style, with a reference, or null.
    CString* FirstStringValue(const char* name) const;
    CString* FirstStringValueOrRegion(const char* name) const;
    void GetPadding(double width, double height, double& left, double& right, double& top, double& bottom) const;

    CTtmlParameters* parameters;
    CTtmlElement* region;
    std::vector<CTtmlGraphicsString*> strings;
};

// What a TTML document shows over one presentation interval.
class CTtmlGraphicsCanvas : public CSubtitleGraphicsCanvas {
public:
    // Both referenced.
    CTtmlGraphicsCanvas(CTtmlDocument* document, CTtmlParameters* parameters);
    ~CTtmlGraphicsCanvas() override;

    void GetDimensions(int& width, int& height) const override;
    int GetRegionCount() const override { return static_cast<int>(regions.size()); }
    CSubtitleGraphicsRegion* GetRegion(int index) const override;
    CString* GetText() const;

    int AddRegions(int64_t from, int64_t to);
    int AddText(int64_t from, int64_t to, CTtmlGraphicsRegion* region);
    int AddText(int64_t from, int64_t to, CTtmlGraphicsRegion* region, CTtmlElement* element);
    static int CompareZIndex(const CTtmlGraphicsRegion* a, const CTtmlGraphicsRegion* b);

private:
    CTtmlDocument* document;
    CTtmlParameters* parameters;
    std::vector<CTtmlGraphicsRegion*> regions;
};

} // namespace Orvelle::Kiv
