#pragma once

#include <string>

// What a private OpenGL context of the system reports: made on the process's
// surfaceless EGL display (a 4.5 compatibility-profile context), read, and
// destroyed again, leaving no context current on the calling thread.
struct glContextInfo {
    std::string renderer;
    // Space-separated names: the driver's own, plus the names of the features
    // this layer stands in for with an equivalent of the driver's.
    std::string extensions;
    bool hasExtensions = false;
};

enum : int {
    glErrNoPixelFormat = -1, // no display, or no config that renders OpenGL
    glErrNoContext = -2,     // the context could not be made or made current
};

// 0, glErrNoPixelFormat or glErrNoContext.
int glReadContextInfo(glContextInfo* out);

// Whether `name` stands as a whole word in the space-separated list; false
// for a null or empty name or list.
bool glCheckExtension(const char* name, const char* extensions);

// The driver's extension list with the stand-in names added: YCbCr 4:2:2
// textures ("GL_APPLE_ycbcr_422") where the driver has the same texture
// formats (GL_MESA_ycbcr_texture), and client storage
// ("GL_APPLE_client_storage") where uploads stream through pixel buffer
// objects (GL_ARB_pixel_buffer_object).
std::string glWithStandInExtensions(const std::string& driverExtensions);
