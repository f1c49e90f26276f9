#include "Media/Subtitle/CaptionGraphicsRenderer.h"

#include "CString.h"
#include "Console.h"
#include "Media/Caption/C608Caption.h"
#include "Media/Caption/C708Caption.h"
#include "Media/Caption/CaptionDecoder.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <algorithm>
#include <string>

namespace Orvelle::Kiv {

// ---------------------------------------------------------------------------
// String

CCaptionGraphicsString::CCaptionGraphicsString(CString* text) : CSubtitleGraphicsString(text) {}

CString* CCaptionGraphicsString::GetFontFamily() const {
    switch (fontFamily) {
    case CC708Pen::FontProportionalSerif: return new CString(FontFamily_ProportionalSerif);
    case CC708Pen::FontMonospacedSansSerif: return new CString(FontFamily_MonospaceSansSerif);
    case CC708Pen::FontProportionalSansSerif: return new CString(FontFamily_ProportionalSansSerif);
    default: return new CString(FontFamily_MonospaceSerif);
    }
}

void CCaptionGraphicsString::GetForegroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
    r = foreground[0], g = foreground[1], b = foreground[2], a = foreground[3];
}

void CCaptionGraphicsString::GetBackgroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
    r = background[0], g = background[1], b = background[2], a = background[3];
}

void CCaptionGraphicsString::SetForegroundColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    foreground[0] = r, foreground[1] = g, foreground[2] = b, foreground[3] = a;
}

void CCaptionGraphicsString::SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    background[0] = r, background[1] = g, background[2] = b, background[3] = a;
}

void CCaptionGraphicsString::SetPen(const CC708Pen& pen, double size) {
    fontFamily = pen.fontStyle;
    fontSize = pen.penSize == 2 ? size * 1.33 : pen.penSize == 0 ? size * 0.67 : size;
    fontStyle = (pen.GetItalics() ? FontStyleItalic : 0) | (pen.GetUnderline() ? FontStyleUnderline : 0);
    fontBaseline = pen.offset == 2 ? FontBaselineRaised : pen.offset == 0 ? FontBaselineLowered : FontBaselineNormal;
    pen.foreground.GetColor(foreground[0], foreground[1], foreground[2], foreground[3]);
    pen.background.GetColor(background[0], background[1], background[2], background[3]);
}

// ---------------------------------------------------------------------------
// Region

CCaptionGraphicsRegion::CCaptionGraphicsRegion() = default;

CCaptionGraphicsRegion::~CCaptionGraphicsRegion() {
    for (CCaptionGraphicsString* string : strings) string->Release();
}

CSubtitleGraphicsString* CCaptionGraphicsRegion::GetString(int index) const {
    if (index < 0 || index >= static_cast<int>(strings.size())) return nullptr;
    return AddReference(strings[index]);
}

CString* CCaptionGraphicsRegion::GetText() const {
    std::string text;
    for (CCaptionGraphicsString* string : strings) {
        RObject<CString> part = string->GetString();
        if (part != nullptr) text += part->GetChars();
    }
    return new CString(text.c_str());
}

void CCaptionGraphicsRegion::GetBackgroundRectangle(double& x, double& y, double& w, double& h) const {
    x = backgroundRect[0], y = backgroundRect[1], w = backgroundRect[2], h = backgroundRect[3];
}

void CCaptionGraphicsRegion::GetBackgroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
    r = color[0], g = color[1], b = color[2], a = color[3];
}

void CCaptionGraphicsRegion::GetForegroundRectangle(double& x, double& y, double& w, double& h) const {
    x = foregroundRect[0], y = foregroundRect[1], w = foregroundRect[2], h = foregroundRect[3];
}

void CCaptionGraphicsRegion::SetBackgroundRectangle(double x, double y, double w, double h) {
    backgroundRect[0] = x, backgroundRect[1] = y, backgroundRect[2] = w, backgroundRect[3] = h;
}

void CCaptionGraphicsRegion::SetForegroundRectangle(double x, double y, double w, double h) {
    foregroundRect[0] = x, foregroundRect[1] = y, foregroundRect[2] = w, foregroundRect[3] = h;
}

void CCaptionGraphicsRegion::SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    color[0] = r, color[1] = g, color[2] = b, color[3] = a;
}

void CCaptionGraphicsRegion::SetBackgroundColor(const CC708Color& value) {
    value.GetColor(color[0], color[1], color[2], color[3]);
}

void CCaptionGraphicsRegion::AddString(CCaptionGraphicsString* string) {
    if (string != nullptr) strings.push_back(AddReference(string));
}

// ---------------------------------------------------------------------------
// Canvas

CCaptionGraphicsCanvas::CCaptionGraphicsCanvas(int width, int height) : width(width), height(height) {}

CCaptionGraphicsCanvas::~CCaptionGraphicsCanvas() {
    for (CCaptionGraphicsRegion* region : regions) region->Release();
}

void CCaptionGraphicsCanvas::GetDimensions(int& w, int& h) const {
    w = width;
    h = height;
}

CSubtitleGraphicsRegion* CCaptionGraphicsCanvas::GetRegion(int index) const {
    if (index < 0 || index >= static_cast<int>(regions.size())) return nullptr;
    return AddReference(regions[index]);
}

void CCaptionGraphicsCanvas::AddRegion(CCaptionGraphicsRegion* region) {
    if (region != nullptr) regions.push_back(AddReference(region));
}

CString* CCaptionGraphicsCanvas::GetText() const {
    std::string text;
    for (CCaptionGraphicsRegion* region : regions) {
        RObject<CString> part = region->GetText();
        if (!text.empty()) text += "\n";
        if (part != nullptr) text += part->GetChars();
    }
    return new CString(text.c_str());
}

// ---------------------------------------------------------------------------
// Renderer

CCaptionGraphicsRenderer::CCaptionGraphicsRenderer(int width, int height, ICaptionGraphicsDelegate* delegate)
    : width(width), height(height), delegate(delegate) {}

void CCaptionGraphicsRenderer::Get4x3Rectangle(int width, int height, double& x, double& y, double& w, double& h) {
    if (static_cast<long long>(width) * 3 > 4LL * height) {
        w = 4.0 * height / 3.0;
        h = height;
        x = (width - w) / 2.0;
        y = 0;
    } else {
        w = width;
        h = 3.0 * width / 4.0;
        x = 0;
        y = (height - h) / 2.0;
    }
}

void CCaptionGraphicsRenderer::GetCaptionArea(int width, int height, double& x, double& y, double& w, double& h) {
    Get4x3Rectangle(width, height, x, y, w, h);
    x += 0.1 * w;
    y += 0.1 * h;
    w *= 0.8;
    h *= 0.8;
}

void CCaptionGraphicsRenderer::RenderCaption(int64_t, int event) {
    CCaptionDecoder* decoder = GetDecoder();
    if (decoder == nullptr || delegate == nullptr) return;
    if (event == CCaptionDecoder::EventErased) {
        delegate->OnCaptionRendered(nullptr);
        return;
    }
    if (event != CCaptionDecoder::EventShown && event != CCaptionDecoder::EventChanged) return;
    RObject<CCaptionGraphicsCanvas> canvas = new CCaptionGraphicsCanvas(width, height);
    const int channel = GetDecodeChannel();
    if (channel >= 0 && channel <= 3) {
        RObject<CC608Channel> found = decoder->Get608Channel(channel);
        if (found != nullptr) RenderC608Caption(canvas, found);
    } else if (channel - 10 >= 0 && channel - 10 < CCaptionDecoder::kServiceCount) {
        RObject<CC708Service> service = decoder->Get708Service(channel - 10);
        if (service != nullptr) RenderC708Caption(canvas, service);
    }
    delegate->OnCaptionRendered(canvas);
}

void CCaptionGraphicsRenderer::RenderC608Caption(CCaptionGraphicsCanvas* canvas, CC608Channel* channel) {
    double x, y, w, h;
    GetCaptionArea(width, height, x, y, w, h);
    const double cellWidth = w / CC608Channel::kColumns;
    const double rowHeight = h / CC608Channel::kRows;
    for (int row = 0; row < CC608Channel::kRows; ++row)
        RenderC608Row(canvas, channel, row, x, y + row * rowHeight, cellWidth, rowHeight);
}

void CCaptionGraphicsRenderer::RenderC608Row(CCaptionGraphicsCanvas* canvas, CC608Channel* channel, int row,
                                             double left, double top, double cellWidth, double rowHeight) {
    int first = -1, last = -1;
    for (int column = 0; column < CC608Channel::kColumns; ++column)
        if (channel->GetCell(row, column) != 0) {
            if (first < 0) first = column;
            last = column;
        }
    if (first < 0) return;
    int style = channel->GetRowAttribute(row);
    std::string text;
    int characters = 0;
    int start = -1;
    for (int column = first; column <= last; ++column) {
        const uint8_t cell = channel->GetCell(row, column);
        if (cell >= 0x80 && cell <= 0x8F) {
            if (characters > 0) RenderC608String(canvas, text, characters, start, style, left, top, cellWidth, rowHeight);
            text.clear();
            characters = 0;
            start = -1;
            style = cell & 0x1F;
        } else if (cell != 0) {
            if (start < 0) start = column;
            text += CC608Channel::GetCharacterText(cell);
            ++characters;
        }
    }
    if (characters > 0) RenderC608String(canvas, text, characters, start, style, left, top, cellWidth, rowHeight);
}

void CCaptionGraphicsRenderer::RenderC608String(CCaptionGraphicsCanvas* canvas, const std::string& text,
                                                int characters, int column, int style, double left, double top,
                                                double cellWidth, double rowHeight) {
    RObject<CCaptionGraphicsRegion> region = new CCaptionGraphicsRegion();
    const double x = left + column * cellWidth;
    const double width = characters * cellWidth;
    region->SetForegroundRectangle(x, top, width, rowHeight);
    region->SetBackgroundRectangle(x - cellWidth, top, width + 2 * cellWidth, rowHeight);
    region->SetBackgroundColor(0, 0, 0, 255);
    RObject<CCaptionGraphicsString> string = new CCaptionGraphicsString(RObject<CString>(new CString(text.c_str())));
    string->SetFontFamily(0);
    string->SetFontSize(rowHeight);
    int fontStyle = (style & 1) != 0 ? CSubtitleGraphicsString::FontStyleUnderline : 0;
    static const uint8_t colors[8][3] = {{200, 200, 200}, {0, 255, 0},   {0, 0, 255},     {0, 255, 255},
                                         {255, 0, 0},     {255, 255, 0}, {255, 0, 255},   {200, 200, 200}};
    const int index = (style & 0x10) != 0 ? 0 : (style >> 1) & 7;
    if (index == 7) fontStyle |= CSubtitleGraphicsString::FontStyleItalic;
    string->SetFontStyle(fontStyle);
    string->SetForegroundColor(colors[index][0], colors[index][1], colors[index][2], 255);
    string->SetBackgroundColor(0, 0, 0, 0);
    region->AddString(string);
    canvas->AddRegion(region);
}

void CCaptionGraphicsRenderer::RenderC708Caption(CCaptionGraphicsCanvas* canvas, CC708Service* service) {
    double x, y, w, h;
    GetCaptionArea(width, height, x, y, w, h);
    std::vector<RObject<CC708Window>> windows;
    for (int id = 0; id < CC708Service::kWindowCount; ++id) {
        RObject<CC708Window> window = service->GetWindow(id);
        if (window != nullptr && window->IsVisible()) windows.push_back(window);
    }
    std::stable_sort(windows.begin(), windows.end(), [](const RObject<CC708Window>& a, const RObject<CC708Window>& b) {
        return a->GetPriority() < b->GetPriority();
    });
    for (const RObject<CC708Window>& window : windows) RenderC708Window(canvas, window, x, y, w, h);
}

void CCaptionGraphicsRenderer::RenderC708Window(CCaptionGraphicsCanvas* canvas, CC708Window* window, double left,
                                                double top, double areaWidth, double areaHeight) {
    double x = left + window->GetHorizontalPosition(false) * areaWidth;
    double y = top + window->GetVerticalPosition() * areaHeight;
    const double width = window->GetColumnCount() * areaWidth / 32.0;
    const double height = window->GetRowCount() * areaHeight / 15.0;
    switch (window->GetAnchorPoint()) {
    case 1: x -= width / 2; break;
    case 2: x -= width; break;
    case 3: y -= height / 2; break;
    case 4: x -= width / 2, y -= height / 2; break;
    case 5: x -= width, y -= height / 2; break;
    case 6: y -= height; break;
    case 7: x -= width / 2, y -= height; break;
    case 8: x -= width, y -= height; break;
    default: break;
    }
    RObject<CCaptionGraphicsRegion> region = new CCaptionGraphicsRegion();
    region->SetForegroundRectangle(x, y, width, height);
    region->SetBackgroundRectangle(x, y, width, height);
    region->SetBackgroundColor(window->GetFillColor());
    for (int row = 0; row < CC708Window::kRows; ++row)
        RenderC708Row(region, window, row, areaWidth / 32.0, areaHeight / 15.0);
    canvas->AddRegion(region);
}

void CCaptionGraphicsRenderer::RenderC708Row(CCaptionGraphicsRegion* region, CC708Window* window, int row,
                                             double cellWidth, double rowHeight) {
    const int start = window->GetStartColumn(row);
    const int end = window->GetEndColumn(row);
    if (start >= end) return;
    int first = start;
    while (first < end) {
        const CC708Pen pen = window->GetPen(row, first);
        int next = first + 1;
        while (next < end && window->GetPen(row, next) == pen) ++next;
        RObject<CString> text = window->GetSegment(row, first, next);
        RObject<CString> described = pen.ToString();
        Console::SystemLog(3, "CCaptionGraphicsRenderer::RenderC708Row: %d-%d text: \"%s\", pen: %s\n", first, next,
                           CString::GetChars(text), described != nullptr ? described->GetChars() : "");
        RObject<CCaptionGraphicsString> string = new CCaptionGraphicsString(text);
        string->SetPen(pen, rowHeight);
        string->SetIndent(start * cellWidth);
        region->AddString(string);
        first = next;
    }
    RObject<CCaptionGraphicsString> lineEnd = new CCaptionGraphicsString(RObject<CString>(new CString("\n")));
    region->AddString(lineEnd);
}

} // namespace Orvelle::Kiv
