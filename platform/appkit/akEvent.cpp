#include "appkit/akEvent.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace {

struct KeyMap {
    int qt;
    unsigned short code;
};

// Keys that have a virtual code on the standard layout.
const KeyMap kKeys[] = {
    {Qt::Key_A, 0},
    {Qt::Key_S, 1},
    {Qt::Key_D, 2},
    {Qt::Key_F, 3},
    {Qt::Key_H, 4},
    {Qt::Key_G, 5},
    {Qt::Key_Z, 6},
    {Qt::Key_X, 7},
    {Qt::Key_C, 8},
    {Qt::Key_V, 9},
    {Qt::Key_B, 11},
    {Qt::Key_Q, 12},
    {Qt::Key_W, 13},
    {Qt::Key_E, 14},
    {Qt::Key_R, 15},
    {Qt::Key_Y, 16},
    {Qt::Key_T, 17},
    {Qt::Key_1, 18},
    {Qt::Key_2, 19},
    {Qt::Key_3, 20},
    {Qt::Key_4, 21},
    {Qt::Key_6, 22},
    {Qt::Key_5, 23},
    {Qt::Key_Equal, 24},
    {Qt::Key_9, 25},
    {Qt::Key_7, 26},
    {Qt::Key_Minus, 27},
    {Qt::Key_8, 28},
    {Qt::Key_0, 29},
    {Qt::Key_BracketRight, 30},
    {Qt::Key_O, 31},
    {Qt::Key_U, 32},
    {Qt::Key_BracketLeft, 33},
    {Qt::Key_I, 34},
    {Qt::Key_P, 35},
    {Qt::Key_L, 37},
    {Qt::Key_J, 38},
    {Qt::Key_Apostrophe, 39},
    {Qt::Key_K, 40},
    {Qt::Key_Semicolon, 41},
    {Qt::Key_Backslash, 42},
    {Qt::Key_Comma, 43},
    {Qt::Key_Slash, 44},
    {Qt::Key_N, 45},
    {Qt::Key_M, 46},
    {Qt::Key_Period, 47},
    {Qt::Key_QuoteLeft, 50},
    {Qt::Key_Return, akKeyReturn},
    {Qt::Key_Enter, akKeyReturn},
    {Qt::Key_Tab, akKeyTab},
    {Qt::Key_Space, akKeySpace},
    {Qt::Key_Backspace, akKeyDelete},
    {Qt::Key_Escape, akKeyEscape},
    {Qt::Key_F1, akKeyF1},
    {Qt::Key_F2, akKeyF2},
    {Qt::Key_F3, akKeyF3},
    {Qt::Key_F4, akKeyF4},
    {Qt::Key_F5, akKeyF5},
    {Qt::Key_F6, akKeyF6},
    {Qt::Key_F7, akKeyF7},
    {Qt::Key_F8, akKeyF8},
    {Qt::Key_F9, akKeyF9},
    {Qt::Key_F10, akKeyF10},
    {Qt::Key_F11, akKeyF11},
    {Qt::Key_F12, akKeyF12},
    {Qt::Key_Home, akKeyHome},
    {Qt::Key_End, akKeyEnd},
    {Qt::Key_PageUp, akKeyPageUp},
    {Qt::Key_PageDown, akKeyPageDown},
    {Qt::Key_Delete, akKeyForwardDelete},
    {Qt::Key_Left, akKeyLeftArrow},
    {Qt::Key_Right, akKeyRightArrow},
    {Qt::Key_Down, akKeyDownArrow},
    {Qt::Key_Up, akKeyUpArrow},
};

unsigned short code_for(int qtKey) {
    for (const KeyMap& k : kKeys)
        if (k.qt == qtKey) return k.code;
    return akKeyUnknown;
}

std::string utf8(const QString& s) {
    QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace

unsigned akEvent::ModifierFlagsFromQt(unsigned qtModifiers) {
    unsigned flags = 0;
    if (qtModifiers & Qt::ShiftModifier) flags |= akModifierShift;
    if (qtModifiers & Qt::ControlModifier) flags |= akModifierCommand;
    if (qtModifiers & Qt::AltModifier) flags |= akModifierOption;
    if (qtModifiers & Qt::MetaModifier) flags |= akModifierControl;
    if (qtModifiers & Qt::KeypadModifier) flags |= akModifierNumericPad;
    return flags;
}

akEvent akEvent::FromKeyEvent(const QKeyEvent& event) {
    akEvent e;
    e.type = event.type() == QEvent::KeyRelease ? kKeyUp : kKeyDown;
    e.keyCode = code_for(event.key());
    e.modifierFlags = ModifierFlagsFromQt(unsigned(event.modifiers()));
    if (e.keyCode >= akKeyF5 && e.keyCode <= akKeyUpArrow) e.modifierFlags |= akModifierFunction;
    e.characters = utf8(event.text());
    // The key's own character: letters and digits from the key code, else what was typed.
    int key = event.key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z)) {
        e.charactersIgnoringModifiers = std::string(1, char('a' + (key - Qt::Key_A)));
    } else if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
        e.charactersIgnoringModifiers = std::string(1, char(key));
    } else {
        e.charactersIgnoringModifiers = e.characters;
    }
    e.isRepeat = event.isAutoRepeat();
    return e;
}

unsigned akEvent::CurrentModifierFlags() {
    if (!QGuiApplication::instance()) return 0;
    return ModifierFlagsFromQt(unsigned(QGuiApplication::queryKeyboardModifiers()));
}

bool akEvent::ApplicationIsActive() {
    return QGuiApplication::instance() && QGuiApplication::applicationState() == Qt::ApplicationActive;
}
