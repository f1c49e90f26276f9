#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Orvelle::Kiv::SubtitleText {

// The look of one run of text. Sizes are in pixels of the picture (one
// point per pixel); colours are straight red, green, blue, alpha.
struct Style {
    std::string family;
    double size = 12.0;
    int fontStyle = 0;     // 1 bold, 2 italic, 4 underline, 8 line-through
    int baseline = 0;      // -1 lowered, 0 normal, 1 raised
    double kerning = 0.0;  // extra advance after every character
    double outlineWidth = 0.0; // in percent of the font size; 0 = none
    uint8_t outline[4] = {0, 0, 0, 0};
    uint8_t foreground[4] = {255, 255, 255, 255};
    uint8_t background[4] = {0, 0, 0, 0};
    // Paragraph settings, taken from the run a paragraph begins with.
    int alignment = 0;     // 0 left, 1 right, 2 centre
    double indent = 0.0;   // first-line head indent
    int lineBreak = 1;     // 0 clip, 1 word wrap, 2 character wrap
    double lineHeight = 0; // multiple of the natural line height; 0 = natural
    // Writing direction of the run: 0 as the text says, 1 left-to-right
    // embedding, 2 right-to-left embedding, 3 left-to-right override,
    // 4 right-to-left override.
    int direction = 0;
};

struct Run {
    std::string text; // UTF-8
    Style style;
};

// 8-bit BGRA pixels with premultiplied alpha (blue first in memory).
struct Picture {
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

struct Layout;

// How lines run: horizontal lines top to bottom, or vertical lines (top to
// bottom) that progress right to left or left to right.
enum Progression { Horizontal = 0, VerticalRightToLeft = 1, VerticalLeftToRight = 2 };

// A paragraph-aware layout of runs under a line length (infinite for none):
// lines break at line feeds and, by each paragraph's line-break setting,
// at word or character boundaries; each line is shown in the visual order of
// the bidirectional algorithm. In vertical lines ideographs, kana and other
// upright scripts stand upright (with their vertical presentation forms where
// the font has them) and other text is turned a quarter clockwise.
// Thread-safe; fonts are shared.
class TextBlock {
public:
    // The line length is a width for horizontal lines and a height for vertical ones.
    TextBlock(const std::vector<Run>& runs, double maxLength, Progression progression = Horizontal);
    ~TextBlock();
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    // The size the laid-out text needs (rounded up to whole pixels).
    void GetSize(double& width, double& height) const;
    int GetLineCount() const;

    // Draws the lines into the block rectangle (top-left origin); nothing is
    // drawn outside it or outside the picture.
    void Draw(const Picture& picture, double x, double y, double width, double height) const;

private:
    std::unique_ptr<Layout> layout;
};

// Fills a rectangle (top-left origin) with a straight colour, source over.
void FillRectangle(const Picture& picture, double x, double y, double width, double height,
                   const uint8_t color[4]);

// Draws a straight-alpha BGRA picture scaled into a rectangle, source over, with
// bilinear filtering.
void DrawImage(const Picture& picture, const uint8_t* bytes, int width, int stride, int height, double x,
               double y, double w, double h);

} // namespace Orvelle::Kiv::SubtitleText
