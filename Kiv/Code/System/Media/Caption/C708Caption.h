#pragma once

#include "CObject.h"
#include "RObject.h"

#include <cstdint>
#include <memory>

namespace Orvelle::Kiv {

class CCaptionDecoder;
class CString;

// A digital caption colour: red, green and blue levels 0-3 and an opacity
// (0 solid, 1 flash, 2 translucent, 3 transparent).
struct CC708Color {
    int red = 0;
    int green = 0;
    int blue = 0;
    int opacity = 0;

    // 8-bit components; returns the opacity.
    int GetColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const;
    bool operator==(const CC708Color& other) const = default;
};

// The style of a cell's text.
struct CC708Pen {
    enum FontFamily {
        FontDefault = 0,
        FontMonospacedSerif = 1,
        FontProportionalSerif = 2,
        FontMonospacedSansSerif = 3,
        FontProportionalSansSerif = 4,
        FontCasual = 5,
        FontCursive = 6,
        FontSmallCapitals = 7,
    };

    int penSize = 1; // 0 small, 1 standard, 2 large
    int fontStyle = 0;
    int textTag = 0;
    int offset = 1; // 0 subscript, 1 normal, 2 superscript
    uint8_t italics = 0;
    uint8_t underline = 0;
    int edgeType = 0;
    CC708Color foreground{2, 2, 2, 0};
    CC708Color background{0, 0, 0, 0};
    CC708Color edge{0, 0, 0, 0};

    int GetFontSize() const { return penSize; }
    FontFamily GetFontFamily() const { return static_cast<FontFamily>(fontStyle); }
    int GetBaselineOffset() const { return offset; }
    bool GetItalics() const { return italics != 0; }
    bool GetUnderline() const { return underline != 0; }
    const CC708Color& GetForegroundColor() const { return foreground; }
    const CC708Color& GetBackgroundColor() const { return background; }

    bool operator==(const CC708Pen& other) const = default;
    CString* ToString() const;
};

// One caption window: a grid of cells, each with its text and pen, and where
// the window sits in the caption area.
class CC708Window : public CObject {
public:
    static constexpr int kRows = 15;
    static constexpr int kColumns = 42;
    static constexpr int kCellTextSize = 8;
    // A visible window without a change for this many frames is hidden.
    static constexpr int kMaxVisibleFrames = 300;

    CC708Window(CCaptionDecoder* decoder, int windowId, int serviceNumber);

    void AppendText(const char* text, int64_t frame);
    void BS(int64_t frame);
    void Clear(int64_t frame);
    void SetVisible(bool visible, int64_t frame);
    void Reset(int64_t frame);
    void SetWindowPosition(int priority, int anchorHorizontal, int anchorVertical, int anchorPoint,
                           bool relative, int rows, int columns, int64_t frame);
    void RollUp(int64_t frame);
    void UpdateActiveFrames(int64_t frame);

    CString* GetAllText() const;
    CString* GetSegment(int row, int firstColumn, int endColumn) const;
    int GetStartColumn(int row) const;
    int GetEndColumn(int row) const;
    CC708Pen GetPen(int row, int column) const;
    double GetHorizontalPosition(bool wide) const;
    double GetVerticalPosition() const;
    bool IsVisible() const { return visible; }

    int GetWindowId() const { return windowId; }
    int GetPriority() const { return priority; }
    int GetAnchorPoint() const { return anchorPoint; }
    int GetRowCount() const { return rowCount; }
    int GetColumnCount() const { return columnCount; }
    const CC708Color& GetFillColor() const { return fill; }
    int GetCursorRow() const { return cursorRow; }
    int GetCursorColumn() const { return cursorColumn; }
    const CC708Pen& GetCurrentPen() const { return currentPen; }

private:
    friend class CC708Service;

    struct Cell {
        char text[kCellTextSize];
        CC708Pen pen;
    };

    using Row = Cell[kColumns];

    void Notify(int64_t frame, int event);
    void EmptyRow(int row);
    // Sets or clears the service's bit in the decoder's mask after a visibility change.
    void NoteServiceVisibility();
    // The grid is made when the window is first written: most of a decoder's
    // 504 windows are never used.
    void MakeCells();

    CCaptionDecoder* decoder;
    int windowId;
    int serviceNumber;
    std::unique_ptr<Row[]> cells;
    CC708Pen defaultPen;
    CC708Pen currentPen;
    int priority = 0;
    int anchorHorizontal = 0;
    int anchorVertical = 0;
    bool relative = false;
    int anchorPoint = 0;
    int columnCount = 0;
    int rowCount = 0;
    CC708Color fill;
    int cursorRow = 0;
    int cursorColumn = 0;
    bool visible = false;
    int visibleFrames = 0;
    // The service's mask of visible windows, kept by SetVisible.
    uint8_t* visibleMask = nullptr;
    // The decoder's mask of services with a visible window (bit n for
    // service n + 1), kept beside it; null without a decoder.
    uint64_t* visibleServices = nullptr;
};

// One digital caption service: interprets its service blocks into eight windows.
class CC708Service : public CObject {
public:
    static constexpr int kWindowCount = 8;

    CC708Service(CCaptionDecoder* decoder, int serviceNumber);
    ~CC708Service() override;

    // One service block: buffer[start] up to buffer[end - 1].
    void Decode(int64_t frame, const uint8_t* buffer, int start, int end);
    void Reset(int64_t frame);
    CC708Window* GetWindow(int id) const;
    void AppendChar(const char* text, int64_t frame);
    void UpdateActiveFrames(int64_t frame);
    CString* GetAllText() const;
    bool PosCheck(int position, int end) const;
    // The owning decoder is going away: nothing is reported from here on.
    void DetachDecoder();
    // Where the windows keep this service's bit of the decoder's mask of
    // services with a visible window.
    void SetVisibleServices(uint64_t* mask);

    int GetServiceNumber() const { return serviceNumber; }
    int GetCurrentWindowId() const { return currentWindow; }

private:
    CC708Window* Current() const {
        return currentWindow >= 0 ? windows[currentWindow].ObjectPointer() : nullptr;
    }
    // Interprets the command at position; returns its length, or 0 to drop the rest of the block.
    int DecodeCommand(int64_t frame, const uint8_t* buffer, int position, int end);
    int DecodeExtended(int64_t frame, const uint8_t* buffer, int position, int end);

    CCaptionDecoder* decoder;
    int serviceNumber;
    RObject<CC708Window> windows[kWindowCount];
    int currentWindow = -1;
    bool lastWasSetPenLocation = false;
    uint8_t visibleWindows = 0; // bit n: window n is visible
};

} // namespace Orvelle::Kiv
