#pragma once

#include <cstdint>

// The application's drawing service for the render engine. The application
// object implements it; holders never delete it through this table.
class moAppFunctions {
public:
    virtual ~moAppFunctions() {}

    // Draws an application picture (a resource image kind; 1 is the
    // replay-missing picture) into a '2vuy' frame of the given size.
    virtual int DrawPlimResourceImage(int image, void* data, unsigned length, int32_t width, int32_t height,
                                      int32_t rowBytes) = 0;
};
