#pragma once

#include "xIUnknown.h"

class roRendererFactory;

// "roXIPlugin": a plug-in of the plug-in manager that brings molds of its own.
class roXIPlugin : public xIUnknown {
public:
    // Installs the plug-in's molds into the factory.
    virtual void InstallFactoryMolds(roRendererFactory& factory) = 0;
};
