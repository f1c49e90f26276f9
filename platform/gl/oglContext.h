#pragma once

#include <atomic>
#include <cstdint>

// OpenGL contexts without windows: one surfaceless EGL display on Mesa (its
// software device when there is no GPU), compatibility-profile 4.5 contexts,
// and pbuffers that are framebuffer objects over rectangle textures. All
// contexts of the process share one object namespace, so a texture made in one
// is visible in every other. A context is current on one thread at a time: it
// holds a recursive lock while current, and oglCurrentScope makes one current
// for a scope and then restores what was current before.

class oglContext;

// Renderer ids a pixel format can ask for.
enum : int {
    kOglSoftwareRendererID = 0x20400,
};

// The context parameter that answers whether a context has the fragment
// pipeline of the GPU (always 1 here).
enum : int {
    kOglGPUFragmentProcessing = 311,
};

struct oglPixelFormatAttributes {
    bool doubleBuffered = false;
    bool accelerated = false;
    bool noRecovery = false;
    int rendererID = 0; // 0: any renderer
};

class oglPixelFormat {
public:
    // Null when no renderer fits (a renderer id other than the software one).
    static oglPixelFormat* Choose(const oglPixelFormatAttributes& attributes);
    static void Destroy(oglPixelFormat* format);

    const oglPixelFormatAttributes& Attributes() const { return m_attributes; }

private:
    explicit oglPixelFormat(const oglPixelFormatAttributes& a) : m_attributes(a) {}
    oglPixelFormatAttributes m_attributes;
};

// An off-screen drawable: a rectangle texture of fixed size. Nothing drawn here
// tests depth or stencil (scenes sort their objects), so it has neither buffer:
// clearing or keeping one would cost a frame's worth of memory traffic for nothing.
// Its storage is made when it is first attached to a context.
class oglPbuffer {
public:
    // Null for a size of 0 or above the texture limit, or a target other than
    // GL_TEXTURE_RECTANGLE / GL_TEXTURE_2D, or mipmap levels.
    static oglPbuffer* Create(int width, int height, unsigned target, unsigned internalFormat, int maxLevel);
    // Gives up the caller's hold. A context it is attached to keeps it until it is
    // detached or the context goes; the last hold deletes the storage in whatever
    // context is current (or the layer's own).
    static void Destroy(oglPbuffer* pbuffer);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    unsigned Target() const { return m_target; }
    // The texture that holds the pixels (0 before the first attachment).
    unsigned Texture() const { return m_texture; }

private:
    friend class oglContext;
    oglPbuffer(int w, int h, unsigned target) : m_width(w), m_height(h), m_target(target) {}
    bool make_storage();
    static void release(oglPbuffer* pbuffer);

    int m_width, m_height;
    unsigned m_target;
    unsigned m_texture = 0;
    unsigned m_generation = 0;
    std::atomic<int> m_holds{1}; // the creator's and each attached context's
};

class oglContext {
public:
    // Null when the display or the context cannot be had. share only documents
    // the caller's wish: every context shares with every other.
    static oglContext* Create(const oglPixelFormat* format, oglContext* share);
    // Clears it from current on this thread first.
    static void Destroy(oglContext* context);

    // The context current on the calling thread, or null.
    static oglContext* Current();
    // Makes the context current on this thread (null: none); waits while
    // another thread has it current. False when EGL refuses.
    static bool SetCurrent(oglContext* context);

    // Attaches a pbuffer as the drawable (null detaches) and holds it while it is
    // attached; its framebuffer is bound whenever this context is made current.
    // False when its storage cannot be made.
    bool SetPbuffer(oglPbuffer* pbuffer, int screen);
    oglPbuffer* Pbuffer() const { return m_pbuffer; }
    int VirtualScreen() const { return 0; }
    const oglPixelFormatAttributes& Format() const { return m_format; }
    // Binds this context's drawable (its pbuffer, else nothing) for drawing and reading.
    void BindDrawable();
    // Ends drawing into the drawable without waiting for it: puts up a fence after
    // everything queued and flushes. Any other context made current afterwards (or
    // made current again while it is already) has the GPU wait for that fence
    // before its own commands, so it reads the finished pixels.
    void FlushDrawable();
    // Context parameters: kOglGPUFragmentProcessing answers 1, anything else 0.
    int Parameter(int name) const;

    // GL_EXTENSIONS of the device plus the names the layer provides itself.
    static const char* ExtensionString();
    static int RendererID() { return kOglSoftwareRendererID; }
    // The texture becomes a view of the pbuffer's pixels (a context must be
    // current; the name must be fresh from glGenTextures). False on failure.
    static bool TexImagePbuffer(unsigned texture, oglPbuffer* pbuffer);

private:
    oglContext() = default;
    ~oglContext();
    struct Impl;
    Impl* m_impl = nullptr;
    oglPixelFormatAttributes m_format;
    oglPbuffer* m_pbuffer = nullptr;
    unsigned m_framebuffer = 0;
    unsigned m_framebufferFor = 0; // the pbuffer texture the framebuffer was made over
    friend struct oglLayer;
};

// Makes a context current for a scope, then restores the one current before.
class oglCurrentScope {
public:
    explicit oglCurrentScope(oglContext* context);
    ~oglCurrentScope();
    oglCurrentScope(const oglCurrentScope&) = delete;
    oglCurrentScope& operator=(const oglCurrentScope&) = delete;
    bool ok() const { return m_ok; }

private:
    oglContext* m_previous;
    bool m_ok;
};

// The 4:2:2 texture enums the callers use, mapped by oglTexImage2D onto the
// device's YCbCr texture extension (same byte-order types).
enum : unsigned {
    kOglYCbCr422 = 0x85B9,
    kOglUnsignedShort88 = 0x85BA,
    kOglUnsignedShort88Rev = 0x85BB,
};

// glTexImage2D / glTexSubImage2D that understand the 4:2:2 enums above.
void oglTexImage2D(unsigned target, int internalFormat, int width, int height, unsigned format, unsigned type,
                   const void* pixels);
void oglTexSubImage2D(unsigned target, int width, int height, unsigned format, unsigned type,
                      const void* pixels);
// Ends the current context's work on a texture for other contexts, as FlushDrawable
// does for a drawable: they wait on the GPU for it when they are made current
// (texture uploads copy their pixels, so that covers any use of a texture).
void oglFinishObject(unsigned texture);
// True once the texture's pending work is done (uploads are copies: always).
bool oglTestObject(unsigned texture);
