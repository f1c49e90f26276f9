#pragma once

#include "Media/Caption/CaptionRenderer.h"
#include "Media/Subtitle/SubtitleGraphics.h"
#include "Media/Subtitle/SubtitleGraphicsString.h"

#include <vector>

namespace Orvelle::Kiv {

class CC608Channel;
class CC708Service;
class CC708Window;
struct CC708Color;
struct CC708Pen;
class CCaptionGraphicsCanvas;

// Told of every change of the captions a graphics renderer shows.
class ICaptionGraphicsDelegate {
public:
    virtual ~ICaptionGraphicsDelegate() = default;
    // The scene now shown, or null when nothing is.
    virtual void OnCaptionRendered(CCaptionGraphicsCanvas* canvas) = 0;
};

// A run of caption text in one pen.
class CCaptionGraphicsString : public CSubtitleGraphicsString {
public:
    explicit CCaptionGraphicsString(CString* text);

    // By the caption font style: proportional serif, monospaced sans serif,
    // proportional sans serif, else monospaced serif.
    CString* GetFontFamily() const override;
    double GetFontSize() const override { return fontSize; }
    int GetFontStyle() const override { return fontStyle; }
    int GetFontBaseline() const override { return fontBaseline; }
    double GetFontKerning() const override { return fontSize * 0.088; }
    void GetForegroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const override;
    void GetBackgroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const override;
    int GetTextAlignment() const override { return 0; }
    int GetTextDirection() const override { return 0; }
    double GetIndent() const override { return indent; }
    int GetLineBreak() const override { return 0; }

    int GetFontFamilyIndex() const { return fontFamily; }
    void SetFontFamily(int value) { fontFamily = value; }
    void SetFontSize(double value) { fontSize = value; }
    void SetFontStyle(int value) { fontStyle = value; }
    void SetFontBaseline(int value) { fontBaseline = value; }
    void SetForegroundColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetIndent(double value) { indent = value; }
    // Family, size (scaled by the pen size), style, baseline and colours of a pen.
    void SetPen(const CC708Pen& pen, double size);

private:
    int fontFamily = 0;
    double fontSize = 12.0;
    int fontStyle = 0;
    int fontBaseline = 0;
    uint8_t foreground[4] = {200, 200, 200, 255};
    uint8_t background[4] = {0, 0, 0, 0};
    double indent = 0.0;
};

// One caption box: a 608 style run or a 708 window.
class CCaptionGraphicsRegion : public CSubtitleGraphicsRegion {
public:
    CCaptionGraphicsRegion();
    ~CCaptionGraphicsRegion() override;

    int GetStringCount() const override { return static_cast<int>(strings.size()); }
    CSubtitleGraphicsString* GetString(int index) const override;
    CString* GetText() const override;
    int GetBitmapCount() const override { return 0; }
    CSubtitleGraphicsBitmap* GetBitmap(int) const override { return nullptr; }
    void GetBackgroundRectangle(double& x, double& y, double& width, double& height) const override;
    void GetBackgroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const override;
    void GetForegroundRectangle(double& x, double& y, double& width, double& height) const override;
    int GetTextProgression() const override { return 0; }
    int GetTextAlignment() const override { return 0; }

    void SetBackgroundRectangle(double x, double y, double width, double height);
    void SetForegroundRectangle(double x, double y, double width, double height);
    void SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetBackgroundColor(const CC708Color& color);
    // Holds one more reference to the string.
    void AddString(CCaptionGraphicsString* string);

private:
    double backgroundRect[4] = {0, 0, 0, 0};
    double foregroundRect[4] = {0, 0, 0, 0};
    uint8_t color[4] = {0, 0, 0, 255};
    std::vector<CCaptionGraphicsString*> strings;
};

// The captions shown at one moment.
class CCaptionGraphicsCanvas : public CSubtitleGraphicsCanvas {
public:
    CCaptionGraphicsCanvas(int width, int height);
    ~CCaptionGraphicsCanvas() override;

    void GetDimensions(int& width, int& height) const override;
    int GetRegionCount() const override { return static_cast<int>(regions.size()); }
    CSubtitleGraphicsRegion* GetRegion(int index) const override;
    // Holds one more reference to the region.
    void AddRegion(CCaptionGraphicsRegion* region);
    // The regions' texts, one region a line.
    CString* GetText() const;

private:
    int width;
    int height;
    std::vector<CCaptionGraphicsRegion*> regions;
};

// Turns the captions of its decode channel into a scene at each shown or
// changed event and hands it to the delegate; erasing hands over null.
class CCaptionGraphicsRenderer : public CCaptionRenderer {
public:
    // The delegate is not referenced.
    CCaptionGraphicsRenderer(int width, int height, ICaptionGraphicsDelegate* delegate);

    void RenderCaption(int64_t frame, int event) override;

    // The largest 4:3 rectangle centred in a picture of this size.
    static void Get4x3Rectangle(int width, int height, double& x, double& y, double& w, double& h);
    // That rectangle less a tenth of its size on each side.
    static void GetCaptionArea(int width, int height, double& x, double& y, double& w, double& h);

    void RenderC608Caption(CCaptionGraphicsCanvas* canvas, CC608Channel* channel);
    void RenderC708Caption(CCaptionGraphicsCanvas* canvas, CC708Service* service);

private:
    void RenderC608Row(CCaptionGraphicsCanvas* canvas, CC608Channel* channel, int row, double left, double top,
                       double cellWidth, double rowHeight);
    void RenderC608String(CCaptionGraphicsCanvas* canvas, const std::string& text, int characters, int column,
                          int style, double left, double top, double cellWidth, double rowHeight);
    void RenderC708Window(CCaptionGraphicsCanvas* canvas, CC708Window* window, double left, double top,
                          double areaWidth, double areaHeight);
    void RenderC708Row(CCaptionGraphicsRegion* region, CC708Window* window, int row, double cellWidth,
                       double rowHeight);

    int width;
    int height;
    ICaptionGraphicsDelegate* delegate;
};

} // namespace Orvelle::Kiv
