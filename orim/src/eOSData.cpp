#include "eOSData.h"

#include "appkit/akDragging.h"
#include "appkit/akWindow.h"

eOSData::eOSData(akWindow* w, akView* parentView, akGraphicsContext* context) : window(w), view(parentView) {
    setGraphicsContext(context);
}

eOSData::eOSData(const eOSData& other)
    : window(other.window), view(other.view), windowID(other.windowID),
      graphicsContext(other.graphicsContext), drawingContext(other.drawingContext) {}

eOSData& eOSData::operator=(const eOSData& other) {
    if (this == &other) return *this;
    release_owned();
    window = other.window;
    view = other.view;
    windowID = other.windowID;
    graphicsContext = other.graphicsContext;
    drawingContext = other.drawingContext;
    return *this;
}

eOSData::~eOSData() {
    release_owned();
}

void eOSData::release_owned() {
    if (ownsGraphicsContext && graphicsContext) graphicsContext->Release();
    if (ownsWindow) delete window;
    ownsGraphicsContext = false;
    ownsWindow = false;
}

void eOSData::setGraphicsContext(akGraphicsContext* context) {
    if (ownsGraphicsContext && graphicsContext && graphicsContext != context) graphicsContext->Release();
    ownsGraphicsContext = false;
    graphicsContext = context;
    drawingContext = context ? context->Port() : nullptr;
}

void eOSData::setGraphicsContext(grContext* context) {
    drawingContext = context;
    if (!graphicsContext && context) {
        graphicsContext = new akGraphicsContext(context, true);
        ownsGraphicsContext = true;
    }
}
