#pragma once

#include "coreimage/ciImage.h"

#include <memory>

class oglContext;
class oglPixelFormat;

// Draws images of the graph with OpenGL into whatever framebuffer is bound, in
// the context it was made for (which must be current for every call, also for
// the destruction). Intermediate results live in textures the context keeps
// between draws. Every GL state a draw touches is restored before it returns.
class ciContext {
public:
    // Null when the GL context is missing or the kernels do not compile.
    static std::unique_ptr<ciContext> Create(oglContext* context, const oglPixelFormat* format);
    ~ciContext();
    ciContext(const ciContext&) = delete;
    ciContext& operator=(const ciContext&) = delete;

    // Draws the part 'from' of the image with its lower left corner at (x, y)
    // in the current model-view and projection, over what is there (blending
    // as the caller set it). False when the image or a kernel is missing.
    bool DrawImage(const ciImageRef& image, double x, double y, const ciRect& from);
    // Frees the intermediate textures.
    void ClearCaches();
    oglContext* GLContext() const { return m_context; }

private:
    ciContext() = default;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    oglContext* m_context = nullptr;
};
