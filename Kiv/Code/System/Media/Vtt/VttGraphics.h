#pragma once

#include "Media/Subtitle/SubtitleGraphics.h"
#include "Media/Subtitle/SubtitleGraphicsString.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CVttCue;
class CVttCueNode;
class CVttDocument;
class CVttGraphicsCanvas;
class CVttGraphicsRegion;
class CVttRegion;
template <typename T> class CList;

// A piece of cue text with the style of the tags around it.
class CVttGraphicsString : public CSubtitleGraphicsString {
public:
    CVttGraphicsString(CVttGraphicsRegion* region, CVttCue* cue, CString* text);
    ~CVttGraphicsString() override;

    CString* GetFontFamily() const override;
    // A twentieth-ish of the picture height: height x 0.0533.
    double GetFontSize() const override;
    int GetFontStyle() const override { return fontStyle; }
    double GetFontOutline(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const override;
    void GetForegroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const override;
    void GetBackgroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const override;
    // By the cue's alignment: start and left 0, middle 2 (centre), end and right 1.
    int GetTextAlignment() const override;
    int GetTextDirection() const override { return textDirection; }
    int GetLineBreak() const override { return 1; }
    double GetLineHeight() const override { return 1.0; }

    void SetFontStyle(int value) { fontStyle = value; }
    void SetTextDirection(int value) { textDirection = value; }
    void SetRegion(CVttGraphicsRegion* value) { region = value; }
    // Borrowed.
    CVttCue* GetCue() const { return cue; }

private:
    CVttGraphicsRegion* region;
    CVttCue* cue;
    int fontStyle = 0;
    int textDirection = 0;
};

// The cues of one WebVTT region, or one cue that names no region.
class CVttGraphicsRegion : public CSubtitleGraphicsRegion {
public:
    // The region is referenced (null for a single cue).
    CVttGraphicsRegion(CVttGraphicsCanvas* canvas, CVttRegion* region);
    ~CVttGraphicsRegion() override;

    int GetStringCount() const override { return static_cast<int>(strings.size()); }
    CSubtitleGraphicsString* GetString(int index) const override;
    CString* GetText() const override;
    int GetBitmapCount() const override { return 0; }
    CSubtitleGraphicsBitmap* GetBitmap(int) const override { return nullptr; }
    void GetBackgroundRectangle(double& x, double& y, double& width, double& height) const override;
    void GetBackgroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const override;
    void GetForegroundRectangle(double& x, double& y, double& width, double& height) const override;
    // Vertical cues: 2 for lines growing left to right, 1 for right to left.
    int GetTextProgression() const override;

    // Holds one more reference to the string.
    int AddString(CVttGraphicsString* string);
    CVttGraphicsCanvas* GetCanvas() const { return canvas; }
    // The WebVTT region's id with a reference, or null.
    CString* GetIdentifier() const;
    void GetRectangle(double& x, double& y, double& width, double& height) const;
    // The box of a cue's text: p and e along its lines, q and d across them
    // (on entry e and d hold the whole picture's extents).
    void GetHorizontalRectangle(CVttGraphicsString* string, double& p, double& q, double& e, double& d) const;

private:
    CVttGraphicsCanvas* canvas;
    CVttRegion* region;
    std::vector<CVttGraphicsString*> strings;
};

// Everything a WebVTT document shows over one presentation interval.
class CVttGraphicsCanvas : public CSubtitleGraphicsCanvas {
public:
    // The document is referenced.
    CVttGraphicsCanvas(int width, int height, CVttDocument* document);
    ~CVttGraphicsCanvas() override;

    void GetDimensions(int& width, int& height) const override;
    int GetRegionCount() const override { return static_cast<int>(regions.size()); }
    CSubtitleGraphicsRegion* GetRegion(int index) const override;
    CString* GetText() const;

    // Single cues first, then one region per region definition.
    int AddRegions(int64_t a, int64_t b);
    int AddText(int64_t a, int64_t b);
    int AddText(int64_t a, int64_t b, CVttGraphicsRegion* region);
    int AddText(int64_t a, int64_t b, CVttGraphicsRegion* region, CVttCue* cue, CList<CVttCueNode>* nodes,
                int fontStyle, int textDirection);

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }

private:
    void AddRegion(CVttGraphicsRegion* region);

    int width;
    int height;
    CVttDocument* document;
    std::vector<CVttGraphicsRegion*> regions;
};

} // namespace Orvelle::Kiv
