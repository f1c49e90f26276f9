#include "clCoreText.h"

#include "graphics/grFont.h"

#include "zRect.h"

#include <climits>
#include <cstring>

namespace {

bool same_setting(const clFont& a, const clFont& b) {
    return strcmp(a.Family(), b.Family()) == 0 && strcmp(a.Style(), b.Style()) == 0 && a.Size() == b.Size() &&
           a.GlyphColor() == b.GlyphColor();
}

// start + extent - 1 within the int range: the inclusive far edge of a measured size.
int far_edge(int start, float extent) {
    long long edge = static_cast<long long>(start) + static_cast<long long>(extent + 1.0f) - 1;
    if (edge > INT_MAX) return INT_MAX;
    if (edge < INT_MIN) return INT_MIN;
    return static_cast<int>(edge);
}

} // namespace

clCoreText::clCoreText() = default;

clCoreText::~clCoreText() {
    drop_framesetter();
    grFontRelease(fAttributes.font);
}

void clCoreText::drop_framesetter() {
    grFramesetterRelease(fFramesetter);
    fFramesetter = nullptr;
}

void clCoreText::SetText(const char* text, int length) {
    if (length == 0) return;
    if (!text) text = "";
    if (fText == text) return;
    // The attributes stay with the new string; only the layout is stale.
    fText = text;
    drop_framesetter();
}

grFramesetter* clCoreText::createFrameSetter(const clFont& font) {
    const char* style = font.Style();
    const float size = static_cast<float>(font.Size());
    grFontRef family = grFontCreateWithFamily(font.Family(), size);
    // A family that is not installed still shows its text, in the system family.
    if (!family) family = grFontCreateSystem(size > 0.0f ? size : kgrFontDefaultSize);
    unsigned traits = 0;
    if (strchr(style, 'i')) traits |= grFontTraitItalic;
    if (strchr(style, 'b')) traits |= grFontTraitBold;
    grFontRef shown = traits ? grFontCreateCopyWithTraits(family, traits, traits) : grFontRetain(family);
    grFontRelease(family);

    grTextAttributes attributes;
    attributes.font = shown;
    attributes.colour = font.GlyphColor().ARGB();
    attributes.underline = strchr(style, 'u') != nullptr;
    attributes.strokeWidth = strchr(style, 'o') ? 3.0f : 0.0f;
    grFramesetter* made = grFramesetterCreate(fText.c_str(), attributes);

    grFontRelease(fAttributes.font);
    fAttributes = attributes; // keeps the reference on `shown`
    return made;
}

grFramesetter* clCoreText::framesetter_for(const clFont& font) {
    if (fFramesetter && !same_setting(font, fFramesetterFont)) drop_framesetter();
    if (!fFramesetter) {
        fFramesetter = createFrameSetter(font);
        fFramesetterFont = font;
    }
    return fFramesetter;
}

int clCoreText::StringBounds(const clFont& font, const char* text, zRect& bounds, int wrapWidth,
                             int wrapHeight) {
    // The layout kept is for the string and font it was made for, never another's.
    SetText(text, -1);
    grFramesetter* layout = framesetter_for(font);
    float width = 0;
    float height = 0;
    grFramesetterSuggestFrameSize(layout, static_cast<float>(wrapWidth), static_cast<float>(wrapHeight),
                                  &width, &height);
    bounds.right = far_edge(bounds.left, width);
    bounds.bottom = far_edge(bounds.top, height);
    return 0;
}

int clCoreText::DrawString(grContext* context, const clFont& font, int x, int y, const char* text, int length,
                           int height, int wrapWidth) {
    if (!context) return -1;
    SetText(text, length);
    zRect measured(x, y, x, y);
    StringBounds(font, fText.c_str(), measured, wrapWidth, 0);
    if (height == 0) height = measured.bottom - measured.top + 1;
    grRect frame{static_cast<float>(x), static_cast<float>(y), static_cast<float>(wrapWidth),
                 static_cast<float>(height)};
    grFramesetterDraw(fFramesetter, context, frame);
    return 0;
}

void clCoreText::StringForFontStyle(char* buffer, unsigned traits, const grTextAttributes* attributes) {
    if (!buffer) return;
    char* out = buffer;
    if (traits & grFontTraitBold) *out++ = 'b';
    if (traits & grFontTraitItalic) *out++ = 'i';
    if (attributes && attributes->underline) *out++ = 'u';
    *out = 0;
}
