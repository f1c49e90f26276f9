#pragma once

#include "eDataGlass.h"

class bDocument;
class gxBasket;
class zRect;

// The base of every glass that works on one open document: it binds the
// dynamic glass to the document's basket, through which the derived glasses
// reach the document, the actions, the media system and the application.
// The basket is neither owned nor referenced; it outlives its windows.
class gxGlass : public eDynamicGlass {
public:
    explicit gxGlass(gxBasket& basket);
    ~gxGlass() override;

    gxBasket& Basket() const { return *fBasket; }
    // The basket's show document.
    bDocument* Document() const;
    // A rectangle in the coordinates of this glass's window, in screen coordinates.
    int ConvertToScreen(zRect& screen, const zRect& local);

protected:
    gxBasket* fBasket;
};
