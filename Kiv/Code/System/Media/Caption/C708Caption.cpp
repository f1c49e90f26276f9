#include "Media/Caption/C708Caption.h"

#include "CString.h"
#include "Console.h"
#include "Media/Caption/CaptionDecoder.h"
#include "ObjectReferences.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace Orvelle::Kiv {

namespace {

// The G2 set after EXT1; codes without an entry give nothing.
const char* G2Text(uint8_t code) {
    switch (code) {
    case 0x20:
    case 0x21:
        return " ";
    case 0x2A:
        return "\u0160";
    case 0x2C:
        return "\u0152";
    case 0x30:
        return "\u2588";
    case 0x31:
        return "\u2018";
    case 0x32:
        return "\u2019";
    case 0x33:
        return "\u201C";
    case 0x34:
        return "\u201D";
    case 0x35:
        return "\u2022";
    case 0x39:
        return "\u2122";
    case 0x3A:
        return "\u0161";
    case 0x3C:
        return "\u0153";
    case 0x3D:
        return "\u2120";
    case 0x3F:
        return "\u0178";
    case 0x76:
        return "\u215B";
    case 0x77:
        return "\u215C";
    case 0x78:
        return "\u215D";
    case 0x79:
        return "\u215E";
    case 0x7A:
        return "\u2502";
    case 0x7B:
        return "\u2510";
    case 0x7C:
        return "\u2514";
    case 0x7D:
        return "\u2500";
    case 0x7E:
        return "\u2518";
    case 0x7F:
        return "\u250C";
    default:
        return nullptr;
    }
}

// A code point below 0x10000 as UTF-8 into out (4 bytes at least); false for
// NUL and lone surrogates.
bool EncodeCharacter(unsigned code, char* out) {
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        out[1] = 0;
    } else if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        out[2] = 0;
    } else {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        out[3] = 0;
    }
    return true;
}

CC708Color ColorFromByte(uint8_t byte) {
    return CC708Color{(byte >> 4) & 3, (byte >> 2) & 3, byte & 3, (byte >> 6) & 3};
}

} // namespace

// ---------------------------------------------------------------------------
// Colour and pen

int CC708Color::GetColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
    static const uint8_t levels[4] = {0, 150, 200, 255};
    auto level = [](int value) -> uint8_t { return value >= 0 && value <= 3 ? levels[value] : 0; };
    r = level(red);
    g = level(green);
    b = level(blue);
    a = opacity == 2 ? 127 : opacity == 3 ? 0 : 255;
    return opacity;
}

CString* CC708Pen::ToString() const {
    char fg[48], bg[48];
    snprintf(fg, sizeof(fg), "(%d,%d,%d,%d)", foreground.red, foreground.blue, foreground.green,
             foreground.opacity);
    snprintf(bg, sizeof(bg), "(%d,%d,%d,%d)", background.red, background.blue, background.green,
             background.opacity);
    return CString::WithFormat("FG: %s BG: %s PS: %d FS: %d TT: %d O: %d I: %d U: %d ET: %d", fg, bg, penSize,
                               fontStyle, textTag, offset, italics, underline, edgeType);
}

// ---------------------------------------------------------------------------
// Window

CC708Window::CC708Window(CCaptionDecoder* decoder, int windowId, int serviceNumber)
    : CObject(FourCharCode("c7wn")), decoder(decoder), windowId(windowId), serviceNumber(serviceNumber) {}

void CC708Window::MakeCells() {
    if (cells) return;
    cells.reset(new Row[kRows]);
    for (int row = 0; row < kRows; ++row)
        EmptyRow(row);
}

void CC708Window::Notify(int64_t frame, int event) {
    if (decoder != nullptr)
        decoder->UpdateState(serviceNumber + CCaptionDecoder::kServiceChannelOffset, frame, event);
}

void CC708Window::EmptyRow(int row) {
    if (!cells) return;
    for (Cell& cell : cells[row]) {
        cell.text[0] = 0;
        cell.pen = defaultPen;
    }
}

void CC708Window::AppendText(const char* text, int64_t frame) {
    if (cursorRow < 0 || cursorRow >= kRows || cursorColumn < 0 || cursorColumn >= kColumns) return;
    MakeCells();
    Cell& cell = cells[cursorRow][cursorColumn];
    snprintf(cell.text, sizeof(cell.text), "%s", text != nullptr ? text : "");
    cell.pen = currentPen;
    if (cursorColumn < kColumns - 1) ++cursorColumn;
    if (visible) {
        visibleFrames = 0;
        Notify(frame, CCaptionDecoder::EventChanged);
    }
}

void CC708Window::BS(int64_t frame) {
    --cursorColumn;
    if (cursorColumn < 0) cursorColumn = 0;
    if (cursorColumn > kColumns - 1) cursorColumn = kColumns - 1;
    if (cells && cursorRow >= 0 && cursorRow < kRows) cells[cursorRow][cursorColumn].text[0] = 0;
    if (visible) {
        visibleFrames = 0;
        Notify(frame, CCaptionDecoder::EventChanged);
    }
}

void CC708Window::Clear(int64_t frame) {
    if (visible) Notify(frame, CCaptionDecoder::EventAboutToBeRemoved);
    for (int row = 0; row < kRows; ++row)
        EmptyRow(row);
    cursorRow = 0;
    cursorColumn = 0;
    if (visible) {
        visibleFrames = 0;
        Notify(frame, CCaptionDecoder::EventErased);
    }
}

void CC708Window::NoteServiceVisibility() {
    if (visibleServices == nullptr || visibleMask == nullptr || serviceNumber < 1 || serviceNumber > 64) return;
    const uint64_t bit = uint64_t{1} << (serviceNumber - 1);
    if (*visibleMask != 0)
        *visibleServices |= bit;
    else
        *visibleServices &= ~bit;
}

void CC708Window::SetVisible(bool show, int64_t frame) {
    if (show == visible) return;
    if (!show) {
        Notify(frame, CCaptionDecoder::EventAboutToBeRemoved);
        visible = false;
        if (visibleMask != nullptr) *visibleMask &= static_cast<uint8_t>(~(1u << windowId));
        NoteServiceVisibility();
        Notify(frame, CCaptionDecoder::EventErased);
    } else {
        visible = true;
        if (visibleMask != nullptr) *visibleMask |= static_cast<uint8_t>(1u << windowId);
        NoteServiceVisibility();
        visibleFrames = 0;
        Notify(frame, CCaptionDecoder::EventShown);
    }
}

void CC708Window::Reset(int64_t frame) {
    SetVisible(false, frame);
    anchorHorizontal = anchorVertical = 0;
    relative = false;
    anchorPoint = 0;
    rowCount = columnCount = 0;
    defaultPen = CC708Pen();
    currentPen = defaultPen;
    visibleFrames = 0;
    Clear(frame);
}

void CC708Window::SetWindowPosition(int priority, int anchorHorizontal, int anchorVertical, int anchorPoint,
                                    bool relative, int rows, int columns, int64_t frame) {
    if (priority == this->priority && anchorHorizontal == this->anchorHorizontal &&
        anchorVertical == this->anchorVertical && anchorPoint == this->anchorPoint &&
        relative == this->relative && rows == rowCount && columns == columnCount)
        return;
    this->priority = priority;
    this->anchorHorizontal = anchorHorizontal;
    this->anchorVertical = anchorVertical;
    this->anchorPoint = anchorPoint;
    this->relative = relative;
    rowCount = rows;
    columnCount = columns;
    if (visible) Notify(frame, CCaptionDecoder::EventChanged);
}

void CC708Window::RollUp(int64_t frame) {
    if (visible) Notify(frame, CCaptionDecoder::EventAboutToScroll);
    // A window of 15 or 16 rows scrolls the whole grid: its bottom row empties.
    const int rows = rowCount < kRows ? rowCount : kRows;
    for (int row = 0; cells && row < rows; ++row) {
        if (row + 1 < kRows)
            memcpy(cells[row], cells[row + 1], sizeof(Row));
        else
            EmptyRow(row);
    }
    for (int row = rows < 0 ? 0 : rows; row < kRows; ++row)
        EmptyRow(row);
    if (visible) {
        visibleFrames = 0;
        Notify(frame, CCaptionDecoder::EventChanged);
    }
}

void CC708Window::UpdateActiveFrames(int64_t frame) {
    if (!visible) return;
    if (visibleFrames >= kMaxVisibleFrames) {
        SetVisible(false, frame);
        Clear(frame);
        visibleFrames = 0;
        return;
    }
    ++visibleFrames;
}

CString* CC708Window::GetAllText() const {
    std::string text;
    for (int row = 0; row < kRows; ++row) {
        if (row >= 1 && row < rowCount) text += '\n';
        if (cells)
            for (const Cell& cell : cells[row])
                text += cell.text;
    }
    return new CString(text.c_str());
}

CString* CC708Window::GetSegment(int row, int firstColumn, int endColumn) const {
    std::string text;
    if (cells && row >= 0 && row < kRows) {
        if (firstColumn < 0) firstColumn = 0;
        if (endColumn > kColumns) endColumn = kColumns;
        for (int column = firstColumn; column < endColumn; ++column)
            text += cells[row][column].text;
    }
    return new CString(text.c_str());
}

int CC708Window::GetStartColumn(int row) const {
    if (!cells || row < 0 || row >= kRows) return kColumns;
    for (int column = 0; column < kColumns; ++column)
        if (cells[row][column].text[0] != 0) return column;
    return kColumns;
}

int CC708Window::GetEndColumn(int row) const {
    if (!cells || row < 0 || row >= kRows) return 0;
    for (int column = kColumns - 1; column >= 0; --column)
        if (cells[row][column].text[0] != 0) return column + 1;
    return 0;
}

CC708Pen CC708Window::GetPen(int row, int column) const {
    if (!cells || row < 0 || row >= kRows || column < 0 || column >= kColumns) return defaultPen;
    return cells[row][column].pen;
}

double CC708Window::GetHorizontalPosition(bool wide) const {
    return anchorHorizontal / (relative ? 100.0 : wide ? 210.0 : 160.0);
}

double CC708Window::GetVerticalPosition() const {
    return anchorVertical / (relative ? 100.0 : 75.0);
}

// ---------------------------------------------------------------------------
// Service

CC708Service::CC708Service(CCaptionDecoder* decoder, int serviceNumber)
    : CObject(FourCharCode("c7sv")), decoder(decoder), serviceNumber(serviceNumber) {
    for (int id = 0; id < kWindowCount; ++id) {
        windows[id] = new CC708Window(decoder, id, serviceNumber);
        windows[id]->visibleMask = &visibleWindows;
    }
}

CC708Service::~CC708Service() = default;

void CC708Service::DetachDecoder() {
    decoder = nullptr;
    for (const RObject<CC708Window>& window : windows) {
        window->decoder = nullptr;
        window->visibleServices = nullptr;
    }
}

void CC708Service::SetVisibleServices(uint64_t* mask) {
    for (const RObject<CC708Window>& window : windows)
        window->visibleServices = mask;
}

void CC708Service::Reset(int64_t frame) {
    currentWindow = -1;
    for (const RObject<CC708Window>& window : windows)
        window->Reset(frame);
}

CC708Window* CC708Service::GetWindow(int id) const {
    if (id < 0 || id >= kWindowCount) return nullptr;
    return windows[id].SafeAcquire();
}

void CC708Service::AppendChar(const char* text, int64_t frame) {
    if (CC708Window* window = Current()) window->AppendText(text, frame);
}

void CC708Service::UpdateActiveFrames(int64_t frame) {
    if (visibleWindows == 0) return; // the common case, checked without touching the windows
    for (const RObject<CC708Window>& window : windows)
        window->UpdateActiveFrames(frame);
}

CString* CC708Service::GetAllText() const {
    std::string text;
    for (const RObject<CC708Window>& window : windows) {
        if (!window->IsVisible()) continue;
        RObject<CString> part = window->GetAllText();
        if (part->GetLength() == 0) continue;
        if (!text.empty()) text += '\n';
        text += part->GetChars();
    }
    return new CString(text.c_str());
}

bool CC708Service::PosCheck(int position, int end) const {
    if (position < end) return true;
    Console::SystemLog(2, "CC708Service::PosCheck() SN%d pos=%d len=%d\n", serviceNumber, position, end);
    return false;
}

void CC708Service::Decode(int64_t frame, const uint8_t* buffer, int start, int end) {
    Console::SystemLog(4, "CC708Service::Decode() S%d frame %lld len %d\n", serviceNumber,
                       static_cast<long long>(frame), end);
    if (buffer == nullptr) return;
    int position = start;
    while (position < end) {
        const int length = DecodeCommand(frame, buffer, position, end);
        if (length <= 0) return;
        lastWasSetPenLocation = buffer[position] == 0x92;
        position += length;
    }
}

int CC708Service::DecodeExtended(int64_t frame, const uint8_t* buffer, int position, int end) {
    if (!PosCheck(position + 1, end)) return 0;
    const uint8_t code = buffer[position + 1];
    int length = 2;
    if (code >= 0x08 && code <= 0x0F)
        length = 3;
    else if (code >= 0x10 && code <= 0x17)
        length = 4;
    else if (code >= 0x18 && code <= 0x1F)
        length = 5;
    else if (code >= 0x80 && code <= 0x87)
        length = 6;
    else if (code >= 0x88 && code <= 0x8F)
        length = 7;
    if (!PosCheck(position + length - 1, end)) return 0;
    if (code >= 0x20 && code <= 0x7F) {
        if (const char* text = G2Text(code)) AppendChar(text, frame);
    } else if (code == 0xA0) {
        AppendChar("[CC]", frame);
    }
    return length;
}

int CC708Service::DecodeCommand(int64_t frame, const uint8_t* buffer, int position, int end) {
    const uint8_t code = buffer[position];
    CC708Window* window = Current();
    // The parameters of a command, when they all lie inside the block.
    auto need = [&](int length) { return PosCheck(position + length - 1, end); };

    if (code >= 0x20 && code <= 0x7F) {
        const char ascii[2] = {static_cast<char>(code), 0};
        AppendChar(code == 0x7F ? "\u266A" : ascii, frame);
        return 1;
    }
    if (code >= 0xA0) {
        char text[4];
        EncodeCharacter(code, text);
        AppendChar(text, frame);
        return 1;
    }
    if (code < 0x10) {
        switch (code) {
        case 0x03:
            if (window != nullptr && window->IsVisible() && decoder != nullptr)
                decoder->UpdateState(serviceNumber + CCaptionDecoder::kServiceChannelOffset, frame,
                                     CCaptionDecoder::EventChanged);
            break;
        case 0x08:
            if (window != nullptr) window->BS(frame);
            break;
        case 0x0D:
            if (window != nullptr) {
                if (lastWasSetPenLocation) window->RollUp(frame);
                int row =
                    window->cursorRow + 1 < window->rowCount ? window->cursorRow + 1 : window->rowCount - 1;
                if (row < 0) row = 0;
                if (row > CC708Window::kRows - 1) row = CC708Window::kRows - 1;
                window->cursorRow = row;
                window->cursorColumn = 0;
            }
            break;
        default:
            break;
        }
        return 1;
    }
    if (code == 0x10) return DecodeExtended(frame, buffer, position, end);
    if (code <= 0x17) return need(2) ? 2 : 0;
    if (code == 0x18) {
        if (!need(3)) return 0;
        char text[4];
        if (EncodeCharacter((buffer[position + 1] << 8) | buffer[position + 2], text))
            AppendChar(text, frame);
        return 3;
    }
    if (code <= 0x1F) return need(3) ? 3 : 0;

    // 0x80-0x9F: window and pen commands.
    if (code <= 0x87) {
        currentWindow = code - 0x80;
        return 1;
    }
    if (code >= 0x93 && code <= 0x96) {
        Console::SystemLog(2, "CC708Service::Decode() b=0x%x\n", code);
        return 0;
    }
    static const int lengths[24] = {2, 2, 2, 2, 2, 2, 1, 1, 3, 4, 3, 0, 0, 0, 0, 5, 7, 7, 7, 7, 7, 7, 7, 7};
    const int length = lengths[code - 0x88];
    if (!need(length)) return 0;
    const uint8_t* p = buffer + position + 1;
    switch (code) {
    case 0x88: // clear windows
    case 0x89: // display windows
    case 0x8A: // hide windows
    case 0x8B: // toggle windows
    case 0x8C: // delete windows
        for (int id = 0; id < kWindowCount; ++id) {
            if ((p[0] & (1 << id)) == 0) continue;
            CC708Window* target = windows[id];
            if (code == 0x88) target->Clear(frame);
            if (code == 0x89) target->SetVisible(true, frame);
            if (code == 0x8A) target->SetVisible(false, frame);
            if (code == 0x8B) target->SetVisible(!target->IsVisible(), frame);
            if (code == 0x8C) target->Reset(frame);
        }
        break;
    case 0x8F: // reset
        Reset(frame);
        break;
    case 0x90: // pen attributes
        if (window != nullptr) {
            CC708Pen& pen = window->currentPen;
            pen.penSize = p[0] & 3;
            pen.offset = (p[0] >> 2) & 3;
            pen.textTag = p[0] >> 4;
            pen.fontStyle = p[1] & 7;
            pen.edgeType = (p[1] >> 3) & 7;
            pen.underline = (p[1] >> 6) & 1;
            pen.italics = (p[1] >> 7) & 1;
        }
        break;
    case 0x91: // pen colours
        if (window != nullptr) {
            CC708Pen& pen = window->currentPen;
            pen.foreground = ColorFromByte(p[0]);
            pen.background = ColorFromByte(p[1]);
            pen.edge = ColorFromByte(p[2] & 0x3F);
            pen.edge.opacity = pen.foreground.opacity;
        }
        break;
    case 0x92: // pen location
        if (window != nullptr) {
            const int row = p[0] & 0x0F;
            const int column = p[1] & 0x3F;
            window->cursorRow = row > CC708Window::kRows - 1 ? CC708Window::kRows - 1 : row;
            window->cursorColumn = column > CC708Window::kColumns - 1 ? CC708Window::kColumns - 1 : column;
        }
        break;
    case 0x97: // window attributes: only the fill colour is used
        if (window != nullptr) {
            window->fill = ColorFromByte(p[0]);
            if (window->IsVisible()) window->Notify(frame, CCaptionDecoder::EventChanged);
        }
        break;
    default:
        if (code >= 0x98) { // define window
            const int id = code - 0x98;
            CC708Window* target = windows[id];
            if (id != currentWindow) {
                currentWindow = id;
                target->Clear(frame);
            }
            target->SetVisible((p[0] & 0x20) != 0, frame);
            target->SetWindowPosition(p[0] & 7, p[2], p[1] & 0x7F, p[3] >> 4, (p[1] & 0x80) != 0,
                                      (p[3] & 0x0F) + 1, (p[4] & 0x3F) + 1, frame);
        }
        break; // delay and delay cancel are not acted on
    }
    return length;
}

} // namespace Orvelle::Kiv
