#pragma once

#include "xIUnknown.h"

// What every plug-in says about itself; asked for as "jigXIPluginInfo".
class jigXIPluginInfo : public xIUnknown {
public:
    // Name, author and rights notice; texts owned by the plug-in. 0 on success.
    virtual int Info(const char** name, const char** author, const char** rights) = 0;
    // Version text and its three numbers. 0 on success.
    virtual int Version(const char** text, unsigned int* major, unsigned int* minor,
                        unsigned int* bugfix) = 0;
};
