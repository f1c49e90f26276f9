#pragma once

#include "moMediaRecord.h"

#include <string>
#include <vector>

class oglContext;
class oglPbuffer;
class roXIDOutputView_oglmac;

// Reads an OpenGL video output device's frame back into memory: straight from
// the device's context, or through a transform that redraws the view's picture
// at the output's size and, for 4:2:2 outputs, converts it on the GPU with ARB
// programs. A 4:2:2 output of the view's own size is read straight from the
// view's context and converted on the CPU (no redraw and no wait for a second
// context). The asynchronous mode copies into textures (or, for those outputs,
// pixel buffers) over the destinations and fills them when the read is completed.
class roOGLReadPixelSession {
public:
    static constexpr int kRingSize = 10;

    roOGLReadPixelSession();
    ~roOGLReadPixelSession();
    roOGLReadPixelSession(const roOGLReadPixelSession&) = delete;
    roOGLReadPixelSession& operator=(const roOGLReadPixelSession&) = delete;

    // True only for renderer ids 0x21801 and 0x21901 (bit 8 ignored).
    static bool DoesMainDisplaySupportAsyncRead();
    static bool RendererSupportsAsyncRead(int rendererID);
    // The folder the ARB program files are read from.
    static void SetResourcesPath(const char* path);
    static std::string ResourcesPath();

    void SetupWithoutTransform(oglContext* context, int width, int height);
    int SetupTransform(roXIDOutputView_oglmac* view, const moMediaRecord& format, bool useGPUYUV);
    // picture: a stamp of the device's picture (its change count), or -1 for none. A picture
    // read before and unchanged since is handed out again from memory from its second read on,
    // without reading back or converting.
    int ReadOutput(void* destination, int size, int* outSize, bool alphaOpaque, long long picture = -1);
    int BeginReadOutput(void* destination, int size, int* outSize, int* outIndex);
    int CompleteOutput(void* destination, int index);
    void FreeResources();

    const moMediaRecord& Format() const { return m_format; }
    int RingCount() const { return m_ringCount; }
    // How many reads read the picture back (the rest were handed out from memory).
    long long ReadBacks() const { return m_readBacks; }

private:
    struct RingEntry {
        unsigned texture = 0;
        unsigned pixels = 0; // the pixel buffer of a read straight from the view
        bool direct = false; // the last read began into the pixel buffer
        void* destination = nullptr;
        int inUse = 0;
    };

    int load_yuv_programs();
    int load_program(unsigned target, const char* name, unsigned* out);
    int create_pbuffer(int width, int height);
    void draw_into_pbuffer();
    bool is_yuv() const;
    // The view's context when the output is 4:2:2 at the view's size, else null.
    oglContext* direct_context() const;
    // Reads the view's picture as R, G, B, A bytes, rows bottom first, at `to` (null: into the bound
    // pixel buffer).
    void read_view(oglContext& context, void* to);
    // Converts R, G, B, A rows (bottom first) into the output's 4:2:2 rows (top first).
    int convert_rows(const unsigned char* rgba, unsigned char* destination) const;
    int bytes_per_row() const;
    int read_back(void* destination, int* outSize, bool alphaOpaque);
    void forget_picture();
    // Makes the staging memory at least size bytes; false when it cannot be had.
    bool stage(size_t size);

    oglContext* m_deviceContext = nullptr;
    roXIDOutputView_oglmac* m_view = nullptr;
    moMediaRecord m_format;
    oglContext* m_context = nullptr;
    oglPbuffer* m_pbuffer = nullptr;
    unsigned m_viewTexture = 0;
    oglPbuffer* m_viewTextureOf = nullptr;
    unsigned m_fragmentProgram = 0;
    unsigned m_vertexProgram = 0;
    unsigned char* m_staging = nullptr;
    size_t m_stagingSize = 0;
    RingEntry m_ring[kRingSize];
    int m_ringCount = 0;
    // The last picture read: its stamp, and its bytes once it was asked for again.
    long long m_readStamp = -1;
    std::vector<unsigned char> m_kept;
    bool m_keptValid = false;
    long long m_readBacks = 0;
};
