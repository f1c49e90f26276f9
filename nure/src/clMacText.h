#pragma once

#include "clCoreText.h"

// The text layout pictures and views draw with; see clCoreText.
class clMacText {
public:
    clMacText() = default;
    clMacText(const clMacText&) = delete;
    clMacText& operator=(const clMacText&) = delete;

    void SetText(const char* text, int length) { fText.SetText(text, length); }
    int StringBounds(const clFont& font, const char* text, zRect& bounds, int wrapWidth, int wrapHeight) {
        return fText.StringBounds(font, text, bounds, wrapWidth, wrapHeight);
    }
    int DrawString(grContext* context, const clFont& font, int x, int y, const char* text, int length,
                   int height, int wrapWidth) {
        return fText.DrawString(context, font, x, y, text, length, height, wrapWidth);
    }

private:
    clCoreText fText;
};
