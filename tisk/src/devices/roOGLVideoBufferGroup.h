#pragma once

#include "roBuffer.h"
#include "roBufferGroup.h"
#include "roXIDOGLContext.h"
#include "roXIOGLGroupResources.h"
#include "roXIOGLTexture.h"
#include "roXIOGLTextureContent.h"
#include "roXISolAssets.h"
#include "soXIRenderTarget.h"
#include "zRefCount.h"

#include <atomic>
#include <mutex>
#include <vector>

class oglContext;
class oglPbuffer;
class oglPixelFormat;
class soOGLObjectManager;

// A pool of OpenGL contexts sharing with the first device's context, which
// buffers borrow to draw into their pbuffers or to read their textures back.
// Held by the group and by each buffer it made, so that a buffer that outlives
// the group still has the contexts it borrowed, and one to go in.
class roOGLSurfaceContextManager : public zRefCount {
public:
    struct Entry {
        oglContext* context = nullptr;
        bool inUse = false;
    };

    explicit roOGLSurfaceContextManager(oglContext* share);
    ~roOGLSurfaceContextManager() override;
    roOGLSurfaceContextManager(const roOGLSurfaceContextManager&) = delete;
    roOGLSurfaceContextManager& operator=(const roOGLSurfaceContextManager&) = delete;

    // -1 without pixel format, -30 when no context could be made.
    int BorrowSurfaceContext(Entry** out);
    // -22 for none, -1 without pixel format.
    int ReturnSurfaceContext(Entry* entry);
    oglPixelFormat* PixelFormat() const { return m_format; }
    size_t PoolSize();
    // The group goes, and the context shared with may go with it: from now on the pool only
    // lends the contexts it has, with one left idle for the buffers that still hold the pool.
    void GroupGone();

private:
    oglContext* m_share;
    bool m_groupGone = false;
    oglPixelFormat* m_format;
    std::mutex m_lock;
    std::vector<Entry*> m_pool;
};

// A video frame buffer of the GPU path: CPU memory that sources write into,
// mirrored in a rectangle texture that renderers draw from, and on demand a
// pbuffer that renderers draw into.
class roGLVideoBuffer_ext : public roBuffer,
                            public roXIOGLTexture,
                            public roXIOGLTextureContent,
                            public soXIRenderTarget {
public:
    // Allocation flags.
    enum : int {
        kGPUOnly = 2,   // the GPU fills it: no memory
        kFourSlots = 4, // four slots, so a writer fills one while the GPU reads another
        kHighPriority = 0x10,
    };
    // Render-target kinds of BeginRenderTarget.
    enum : int { kClearOpaque = 0, kNoClear = 1, kClearTransparent = 2 };

    roGLVideoBuffer_ext(roXIDOGLContext* context, roOGLSurfaceContextManager* manager);
    ~roGLVideoBuffer_ext() override;

    XCUNKNOWN_FORWARD_IUNKNOWN

    unsigned char* Lock() override;
    void Unlock() override;
    unsigned char* LockForReading() override;
    void UnlockForReading() override;
    void Commit() override;
    void UnloadCommittedBuffer() override {}
    unsigned char* LockBuffer(int index) override;
    void UnlockBuffer(int index) override;
    void CommitBuffer(int index) override;
    bool HasCommitFinished(int index) override;
    bool CanUseFormat(const moMediaRecord& format, unsigned size) override;
    int UnmarkBufferInUse() override;
    unsigned AllocatedSize() override;
    bool IsCommitted() override;
    bool allocate_buffer(const moMediaRecord& format, int sampleCount, int flags) override;
    void resize_buffer(const moMediaRecord&, int) override {}
    void buffer_up_for_adoption() override;
    int Concrete_QueryInterface(const char* name, void** out) override;

    unsigned GetTextureID() override;
    bool HasTextureID() override;
    unsigned GetSurfaceTextureID() override;
    oglPixelFormat* GetSurfaceFormat() override;
    bool isGPUBuffer() override { return m_gpuBuffer; }
    void SetGPUBuffer(bool gpu) override { m_gpuBuffer = gpu; }
    void SetTextureUpsideDown(bool upsideDown) override { m_textureUpsideDown = upsideDown; }
    bool IsTextureUpsideDown() override { return m_textureUpsideDown; }
    int GetUpdatedYUVasRGBTexture(unsigned* out) override;
    // Known for premultiplied pictures uploaded from memory.
    bool GetContentRect(int rect[4]) override;
    // Known for 4:2:2 pictures and pictures with alpha uploaded from memory.
    bool IsOpaque() override;
    // Whether every alpha byte (the fourth of each BGRA word) is 255.
    static bool AllOpaque(const unsigned char* pixels, int rowBytes, int width, int height);
    // Where the premultiplied BGRA words hold a texel that is not 0 (rows top first);
    // width 0 when there is none.
    static void FindContent(const unsigned char* pixels, int rowBytes, int width, int height, int rect[4]);

    void BeginRenderTarget(int kind) override;
    void EndRenderTarget() override;
    bool IsRenderTargetInitialized() override { return m_pbuffer != nullptr && !m_madeAhead; }

    // Makes now what the buffer's first picture would otherwise make on its frame: for a
    // buffer only the GPU fills, its surface context and pbuffer (cleared to transparent
    // black, as a new one is); for one in memory, its pages touched and its first slot's
    // texture storage specified, with the scratch of a 4:2:2 conversion. The buffer still
    // answers as one nothing has been drawn into or uploaded from, and its first picture goes
    // up (or is drawn) as it would have. Called with a context sharing the group's current.
    bool MakeAhead();
    bool IsMadeAhead() const { return m_madeAhead; }
    int AllocationFlags() const { return m_allocationFlags; }
    // Whether a request of this format, sample count and allocation flags would make a
    // buffer like this one; takes the format's YCbCr matrix when it would.
    bool TakeForRequest(const moMediaRecord& format, int sampleCount, int flags);

    // The texture storage of a colour space: format, type and internal format.
    static void GetStorageForColorSpace(int colourSpace, unsigned* format, unsigned* type,
                                        int* internalFormat);
    // Specifies the bound rectangle texture as RGB from packed 4:2:2 pixels ('2vuy'
    // or 'yuvs'), converted with the matrix (0: by the height). The device's
    // YCbCr textures know BT.601 only, and only some devices have them. False,
    // with nothing specified, for other pixels. replace: the texture already
    // holds an RGBA picture of that size, whose pixels are replaced.
    static bool SpecifyYCbCr422AsRGB(const unsigned char* pixels, int rowBytes, int width, int height,
                                     int colourSpace, unsigned matrix, std::vector<unsigned char>& scratch,
                                     bool replace = false);
    // Whether 4:2:2 pictures go up as they are and a shader turns them into the slot's RGB
    // texture (the same integer arithmetic as the CPU conversion, so the same bytes), rather
    // than being converted in memory first. Decided once, in the first context that uploads
    // one: the shader on a GPU, the CPU on a software renderer, where it costs less; a device
    // without integer textures or that GLSL keeps the CPU conversion. TiskShaderYCbCr in the
    // environment (1 or 0) decides instead. Tests and measurements may set it: 1 the shader,
    // 0 the CPU, -1 decided again as at first.
    static void SetShaderConvertsYCbCr422(int choice);
    // Reads the current slot's texture back into its memory: -1 without memory or texture.
    int read_gl_texture_to_cpu();
    bool IsRenderTarget() const { return m_pbuffer != nullptr && !m_madeAhead; }
    // Whether the current slot's picture went up as 4:2:2 pairs turned into RGB by the shader.
    bool ConvertedByShader() const { return m_slots[m_current].byShader; }
    // Whether the shader read the current slot's pairs where its writer put them: the slot's
    // memory is then a buffer the GPU reads in place (mapped for good), so a picture goes up
    // with no copy besides its writer's.
    bool ConvertedInPlace() const { return m_slots[m_current].byShader && m_slots[m_current].mapped != 0; }
    int CurrentSlot() const { return m_current; }

private:
    struct Slot {
        unsigned char* pixels = nullptr;
        std::atomic<int> commit{0};
        unsigned texture = 0;
        bool locked = false;
        // What the texture's storage was last specified as: a new frame of the same
        // size and kind replaces its pixels instead of making the storage again.
        int specifiedWidth = 0, specifiedHeight = 0;
        unsigned specifiedFormat = 0;
        // Where the uploaded picture holds anything, when it is premultiplied.
        bool contentKnown = false;
        int content[4] = {};
        // Every alpha byte of the texture is 255.
        bool opaque = false;
        bool byShader = false;
        // The buffer whose persistent mapping is the slot's memory once the shader converts its
        // 4:2:2 pictures, and the texture that shows it to the shader as pairs.
        unsigned mapped = 0;
        unsigned pairView = 0;
    };

    int make_texture(int slot);
    // Specifies the bound texture from a slot's pixels.
    void upload_pixels(Slot& slot);
    // Uploads the slot's 4:2:2 pixels as pairs and draws them as RGB into its texture;
    // false, with the texture as it was, when the device cannot.
    bool convert_on_gpu(Slot& slot);
    // Makes the slot's memory a buffer the shader reads its pairs from in place, its pixels
    // kept; false, with the memory as it was, where the device or the picture cannot.
    bool map_slot(Slot& slot);
    // Gives the mapped buffers back (a context current).
    void unmap_slots();
    // Whether any GL object is the buffer's (textures, mapped memory, the staging buffer, a fence).
    bool holds_gl_names() const;
    // Waits (in whatever context is at hand) until the last conversion has landed.
    void wait_for_conversion();
    bool borrow_surface();
    void free_memory();

    roXIDOGLContext* m_contextSource;
    roOGLSurfaceContextManager* m_manager;
    unsigned m_glFormat = 0;
    unsigned m_glType = 0;
    int m_internalFormat = 0;
    int m_allocationFlags = 0;
    Slot m_slots[4];
    int m_current = 0;
    roOGLSurfaceContextManager::Entry* m_surface = nullptr;
    oglPbuffer* m_pbuffer = nullptr;
    oglContext* m_previous = nullptr;
    bool m_inTarget = false;
    bool m_needsClear = true;
    bool m_drawnSinceRead = false;
    bool m_adoptionPending = false;
    int m_adoptionOwner = 0;
    bool m_projectionInitialised = false;
    unsigned char* m_allocation = nullptr;
    size_t m_allocationSize = 0;
    // Every slot with memory is mapped: the pages of the allocation are given back.
    bool m_allocationReleased = false;
    unsigned char* m_yuvCopy = nullptr;
    unsigned m_yuvTexture = 0;
    // 4:2:2 pictures go up as RGB converted here with their own matrix.
    std::vector<unsigned char> m_rgbCopy;
    // Or as they are: read in place from the slot's mapped memory, or else copied into a
    // pixel buffer and from there into the integer texture of their pairs (half the width);
    // the fence of the last conversion drawn from either.
    unsigned m_unpackBuffer = 0;
    unsigned m_pairTexture = 0;
    int m_pairWidth = 0, m_pairHeight = 0;
    void* m_converted = nullptr;
    std::mutex m_conversionLock;
    bool m_textureUpsideDown = false;
    bool m_gpuBuffer = false;
    // Storage made ahead, nothing drawn or uploaded into it yet.
    bool m_madeAhead = false;
};

// The buffer group of the GPU path: makes roGLVideoBuffer_ext buffers and the
// OpenGL output devices, and holds what they share.
class roOGLVideoBufferGroup : public roBufferGroup, public roXISolAssets, public roXIOGLGroupResources {
public:
    roOGLVideoBufferGroup();
    ~roOGLVideoBufferGroup() override;

    int QueryInterface(const char* name, void** out) override;
    int AddRef() override { return roBufferGroup::AddRef(); }
    int Release() override { return roBufferGroup::Release(); }
    int Concrete_QueryInterface(const char* name, void** out) override;

    // -1 when the pixel format or the shared context cannot be had.
    int Initalize() override;
    int CreateOutputDevice(xIUnknown* host, const moMediaRecord& format, int flags,
                           roOutputDevice** out) override;
    roBuffer* allocate_buffer(const moMediaRecord& format, int sampleCount, int flags) override;

    oglContext* SharedContext() override;
    oglPixelFormat* PixelFormat() override { return m_pixelFormat; }
    oglContext* GetSharedCGLContext() const { return m_sharedContext; }
    oglPixelFormat* GetSharedPixelFormat() const { return m_pixelFormat; }
    roOGLSurfaceContextManager* SurfaceContextManager() const { return m_surfaces; }

    // roXISolAssets
    soObjectManager* GetObjectManager() override;
    soTextureManager* GetTextureManager() override;

    // When the group's first device is set up, the buffers a programme of its size needs on
    // its first frame are made ahead, one of each: a target only the GPU fills ('RGBA', as a
    // colour or a transition draws into), a picture in memory with its texture storage
    // ('abgr', as titles hand theirs) and a 4:2:2 picture with its storage ('2vuy', as clips
    // decode). The first request of each such format gets the one made ahead instead of
    // a new one; those never asked for go with the group. TiskMakeAhead=0 in the
    // environment makes none.
    static constexpr int kMadeAheadKinds = 3;
    // Buffers allocate_buffer made anew, and those it handed out from the ones made ahead.
    long BuffersAllocated() const { return m_allocated.load(); }
    long BuffersHandedFromAhead() const { return m_handedAhead.load(); }
    // Those made ahead and not yet asked for, and the bytes they hold (memory and textures).
    int BuffersWaiting();
    unsigned long long BytesWaiting();

private:
    void make_ahead(oglContext* context, int width, int height);
    roGLVideoBuffer_ext* take_ahead(const moMediaRecord& format, int sampleCount, int flags);

    oglPixelFormat* m_pixelFormat = nullptr;
    oglContext* m_sharedContext = nullptr;
    roXIDOGLContext* m_contextSource = nullptr;
    roOGLSurfaceContextManager* m_surfaces = nullptr;
    bool m_rgbaDevices = true;
    soOGLObjectManager* m_objects;
    std::mutex m_aheadLock;
    std::vector<roGLVideoBuffer_ext*> m_ahead;
    bool m_madeAhead = false;
    std::atomic<long> m_allocated{0};
    std::atomic<long> m_handedAhead{0};
};
