#pragma once

#include "zString.h"

class clMacFont;

// One font the font manager made: the font id and the language of the table
// variant it came from ("*" for any), and the font, which the manager owns.
struct clFontData {
    zString fontID;
    zString language;
    clMacFont* font = nullptr;
};
