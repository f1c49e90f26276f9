#include "gxGlass.h"

#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxDocument.h"

gxGlass::gxGlass(gxBasket& basket) : eDynamicGlass(*basket.Purse()), fBasket(&basket) {}

gxGlass::~gxGlass() = default;

bDocument* gxGlass::Document() const {
    return fBasket->document;
}

int gxGlass::ConvertToScreen(zRect& screen, const zRect& local) {
    gxAppFunctions* app = fBasket->AppFunctions();
    if (!app) return -1;
    return app->ConvertToScreen(WindowID(), &screen, local);
}
