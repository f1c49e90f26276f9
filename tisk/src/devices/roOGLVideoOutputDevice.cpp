#include "roOGLVideoOutputDevice.h"

#include "roOGLEncodedViewDisplay.h"
#include "roXIDOGLContext.h"
#include "roXIOGLSharedVideoBuffer.h"

#include "gl/oglContext.h"
#include "graphics/grImage.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "roBuffer2.h"
#include "roCoreImageManager.h"
#include "roOGLReadPixelSession.h"
#include "roOGLSolSceneRenderer.h"
#include "roOGLVideoRenderer.h"
#include "roSceneRenderer.h"
#include "roXIDisplay.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <png.h>
#include <vector>

namespace {

constexpr const char* kAsyncRead = "ro:async_readoutput";
constexpr const char* kHasFragment = "ro:has_fragment";
constexpr const char* kUseGPUYUV = "ro:use_gpu_yuv";

// Writes BGRA words (premultiplied alpha) as an RGBA PNG, rows top first.
int write_png(const char* path, const std::vector<uint32_t>& words, int width, int height) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return -1;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = words[static_cast<size_t>(y) * width + x];
            const unsigned a = p >> 24;
            auto straight = [a](unsigned c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
            row[x * 4 + 0] = static_cast<unsigned char>(straight((p >> 16) & 255));
            row[x * 4 + 1] = static_cast<unsigned char>(straight((p >> 8) & 255));
            row[x * 4 + 2] = static_cast<unsigned char>(straight(p & 255));
            row[x * 4 + 3] = static_cast<unsigned char>(a);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 ? 0 : -1;
}

// Whether the file's name asks for a JPEG picture (".jpg" or ".jpeg", in any case).
bool names_jpeg(const char* path) {
    const char* dot = std::strrchr(path, '.');
    return dot != nullptr && std::strchr(dot, '/') == nullptr &&
           (strcasecmp(dot, ".jpg") == 0 || strcasecmp(dot, ".jpeg") == 0);
}

// Writes BGRA words (premultiplied alpha) as a JPEG, rows top first: the picture over black.
int write_jpeg(const char* path, std::vector<uint32_t>& words, int width, int height) {
    grImageRef image = grImageCreateWithPixels(words.data(), width, height, width * 4, nullptr, nullptr);
    if (image == nullptr) return -1;
    const int result = grImageWriteToFile(image, grImageFileJPEG, path);
    grImageRelease(image);
    return result;
}

} // namespace

bool roOGLVideoOutputDevice_mac::IsProblemGPUModel(const char* model) {
    return model != nullptr && std::strstr(model, "ATY,RV250M9") != nullptr;
}

roOGLVideoOutputDevice_mac::roOGLVideoOutputDevice_mac(xIUnknown* host)
    : m_host(host), m_readSession(new roOGLReadPixelSession), m_encodedPreview(new roOGLEncodedViewDisplay),
      m_coreImage(new roCoreImageManager) {
    if (m_host != nullptr) {
        m_host->AddRef();
        m_host->QueryInterface("roXIDOutputView_oglmac", reinterpret_cast<void**>(&m_view));
        m_host->QueryInterface("roXIDisplay", reinterpret_cast<void**>(&m_display));
    }
    SetBool(kAsyncRead, roOGLReadPixelSession::DoesMainDisplaySupportAsyncRead());
    // Linux has no registry of the graphics device's model: no device is the problem one.
    m_problemGPU = IsProblemGPUModel("");
    SetSampleCount(1);
}

roOGLVideoOutputDevice_mac::~roOGLVideoOutputDevice_mac() {
    {
        oglCurrentScope scope(m_context);
        if (m_display != nullptr) m_display->Release();
        if (m_mixer != nullptr) m_mixer->Release();
        if (m_scene != nullptr) {
            // A session may hold the scene renderer past the context: what it keeps goes now.
            m_scene->FreeDrawingTargets();
            m_scene->Release();
        }
        // The filter engine's contexts were made on the view's: they go before
        // the view, which may take its context along.
        m_coreImage->Release();
        if (m_view != nullptr) m_view->Release();
        if (m_host != nullptr) m_host->Release();
        if (m_context != nullptr) {
            if (m_ownsContext) m_context->SetPbuffer(nullptr, 0);
        }
    }
    if (m_held) oglContext::SetCurrent(nullptr);
    oglPbuffer::Destroy(m_pbuffer);
    // The preview's own context shares with the device's: it goes first.
    m_encodedPreview->Release();
    if (m_ownsContext) oglContext::Destroy(m_context);
    delete m_readSession;
}

int roOGLVideoOutputDevice_mac::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXIOGLTexture"))
        return GetInterface(static_cast<roXIOGLTexture*>(this), out);
    if (CompareInterfaceName(name, "roXIDebugDisplay"))
        return GetInterface(static_cast<roXIDebugDisplay*>(this), out);
    if (CompareInterfaceName(name, "roXIDOGLContext"))
        return GetInterface(static_cast<roXIDOGLContext*>(this), out);
    if (CompareInterfaceName(name, "roXIDisplaySnapshot"))
        return GetInterface(static_cast<roXIDisplaySnapshot*>(this), out);
    if (CompareInterfaceName(name, "roXISharableBufferCopier"))
        return GetInterface(static_cast<roXISharableBufferCopier*>(this), out);
    // The window on another screen belongs to the view that shows this device's picture.
    if (CompareInterfaceName(name, "roXIExternalDisplay")) {
        if (out != nullptr) *out = nullptr;
        return m_host != nullptr ? m_host->QueryInterface(name, out) : -1;
    }
    if (CompareInterfaceName(name, "roXICoreImageManager")) return m_coreImage->QueryInterface(name, out);
    if (CompareInterfaceName(name, "moXIEncodedPreviewCallback"))
        return m_encodedPreview->QueryInterface(name, out);
    return roOGLVideoOutputDevice::Concrete_QueryInterface(name, out);
}

int roOGLVideoOutputDevice_mac::InitializeContext(int width, int height, int flags, oglContext** out,
                                                  oglPixelFormat* surfaceFormat) {
    if (m_view == nullptr) return -1;
    oglContext* context = nullptr;
    const int result = m_view->InitializeContext(width, height, flags, &context, surfaceFormat);
    if (result == 0 && context != nullptr) {
        m_context = context;
        m_surfaceFormat = surfaceFormat;
        m_encodedPreview->InitializeWithContext(context, surfaceFormat);
        SetInt32(kMoType, static_cast<int>(kMoVideo));
        SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::krgba));
        SetInt32(kMoWidth, width);
        SetInt32(kMoHeight, height);
        SetInt32(kMoBytesPerRow, width * 4);
        const char* extensions = oglContext::ExtensionString();
        if (extensions != nullptr && std::strstr(extensions, "GL_ARB_fragment_program") != nullptr) {
            m_hasFragment = true;
            SetBool(kHasFragment, true);
            SetBool(kUseGPUYUV, true);
        }
    }
    if (out != nullptr) *out = m_context;
    return result;
}

int roOGLVideoOutputDevice_mac::InitalizeRenderTarget(int width, int height, oglContext* share,
                                                      oglPixelFormat* format) {
    if (format == nullptr || share == nullptr) return -22;
    oglContext* context = oglContext::Create(format, share);
    if (context == nullptr) return -1;
    m_context = context;
    m_ownsContext = true;
    m_surfaceFormat = format;
    m_encodedPreview->InitializeWithContext(context, format);
    m_readSession->SetupWithoutTransform(context, width, height);
    m_pbuffer = oglPbuffer::Create(width, height, GL_TEXTURE_RECTANGLE, GL_RGBA, 0);
    if (m_pbuffer == nullptr) return -1;
    if (!context->SetPbuffer(m_pbuffer, context->VirtualScreen())) return -1;
    SetInt32(kMoType, static_cast<int>(kMoVideo));
    SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::krgba));
    SetInt32(kMoWidth, width);
    SetInt32(kMoHeight, height);
    SetInt32(kMoBytesPerRow, width * 4);
    oglCurrentScope scope(context);
    glViewport(0, 0, width, height);
    glEnable(GL_TEXTURE_RECTANGLE);
    return 0;
}

oglPbuffer* roOGLVideoOutputDevice_mac::DisplayPbuffer() const {
    if (m_view != nullptr) return m_view->GetDisplayPBuffer();
    return m_pbuffer;
}

void roOGLVideoOutputDevice_mac::AcquireCurrent() {
    if (m_context != nullptr && oglContext::SetCurrent(m_context)) m_held = true;
}

void roOGLVideoOutputDevice_mac::ReleaseCurrent() {
    if (m_context == nullptr) return;
    if (oglContext::Current() == m_context) oglContext::SetCurrent(nullptr);
    m_held = false;
}

void roOGLVideoOutputDevice_mac::SwapBuffers() {
    if (m_context != nullptr) m_context->FlushDrawable();
}

void roOGLVideoOutputDevice_mac::Clear() {
    if (m_context == nullptr) return;
    oglCurrentScope scope(m_context);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ++m_changeCount;
}

unsigned roOGLVideoOutputDevice_mac::AllocatedSize() {
    return static_cast<unsigned>(Width()) * static_cast<unsigned>(Height()) * 4;
}

void roOGLVideoOutputDevice_mac::BeginUse(const mo_time_rec& tick) {
    AcquireCurrent();
    roOGLVideoOutputDevice::BeginUse(tick);
}

void roOGLVideoOutputDevice_mac::EndUse(bool) {
    ReleaseCurrent();
}

void roOGLVideoOutputDevice_mac::BeginCue() {
    AcquireCurrent();
}

void roOGLVideoOutputDevice_mac::EndCue() {
    ReleaseCurrent();
}

void roOGLVideoOutputDevice_mac::Show() {
    if (m_display == nullptr || m_view == nullptr || m_context == nullptr) return;
    oglCurrentScope scope(m_context);
    m_view->MakeContextVisible();
}

void roOGLVideoOutputDevice_mac::Hide() {
    Show();
}

void roOGLVideoOutputDevice_mac::Present() {
    if (m_context == nullptr) return;
    oglCurrentScope scope(m_context);
    // The encoders' preview draws over the picture itself.
    if (m_encodedPreview->DrawIfNeeded(0)) ++m_changeCount;
    SwapBuffers();
    if (m_view != nullptr) {
        m_view->DrawContext();
        m_view->SwapContext();
        m_view->MakeContextVisible();
    }
}

void roOGLVideoOutputDevice_mac::FinishDrawingOnDevice(roBuffer* buffer) {
    if (buffer == nullptr || m_context == nullptr) return;
    roXIOGLTexture* texture = nullptr;
    if (buffer->QueryInterface("roXIOGLTexture", reinterpret_cast<void**>(&texture)) != 0 ||
        texture == nullptr)
        return;
    // Asking a buffer without a texture for one would make it: such a buffer has nothing to finish.
    const unsigned name = texture->HasTextureID() ? texture->GetTextureID() : 0;
    texture->Release();
    if (name == 0) return;
    oglCurrentScope scope(m_context);
    oglFinishObject(name);
}

void roOGLVideoOutputDevice_mac::SetDisplayFlags(uint32_t set, uint32_t clear) {
    if (m_display != nullptr) m_display->ChangeDisplayFlags(set, clear);
    roOGLVideoOutputDevice::SetDisplayFlags(set, clear);
}

bool roOGLVideoOutputDevice_mac::GetPreferredOutputFormat(moMediaRecord& format, int index) {
    if (index > 0) return false;
    format.SetInt32(kMoType, static_cast<int>(kMoVideo));
    format.SetInt32(kMoColourSpace,
                    static_cast<int>(m_problemGPU ? moColourSpace::krgb_ : moColourSpace::k2vuy));
    return true;
}

int roOGLVideoOutputDevice_mac::ReadOutput(void* destination, int size, int* outSize) {
    // The change count tells a new picture on the device: a pass that kept the last one, or no
    // pass at all, leaves it, and the outputs get the bytes read before.
    return m_readSession->ReadOutput(destination, size, outSize, m_ownsContext, m_changeCount.load());
}

int roOGLVideoOutputDevice_mac::BeginReadOutput(void* destination, int size, int* outSize, int* token) {
    return m_readSession->BeginReadOutput(destination, size, outSize, token);
}

int roOGLVideoOutputDevice_mac::CompleteOutput(void* destination, int token) {
    return m_readSession->CompleteOutput(destination, token);
}

bool roOGLVideoOutputDevice_mac::IsAsyncReadOutputSupported() {
    return AsBool(kAsyncRead, false);
}

int roOGLVideoOutputDevice_mac::TransformReadableOutput(const moMediaRecord& format) {
    if (m_view == nullptr) return -1;
    ++m_transforms;
    const bool gpuYUV = m_hasFragment && AsBool(kUseGPUYUV, true);
    return m_readSession->SetupTransform(m_view, format, gpuYUV);
}

long long roOGLVideoOutputDevice_mac::ReadableOutputStamp() {
    // Every pass that draws, a clear, a resize and the encoders' preview drawn at a present
    // count a change of the picture.
    return m_transforms.load() << 32 | static_cast<uint32_t>(m_changeCount.load());
}

void roOGLVideoOutputDevice_mac::FreeTransformOutputResources() {
    ++m_transforms;
    m_readSession->FreeResources();
}

int roOGLVideoOutputDevice_mac::Resize(const moMediaRecord& format) {
    ++m_changeCount;
    SetInt32(kMoWidth, format.Width());
    SetInt32(kMoHeight, format.Height());
    SetInt32(kMoBytesPerRow, format.Width() * 4);
    if (m_scene != nullptr && m_context != nullptr) {
        oglCurrentScope scope(m_context);
        m_scene->UpdateProjectionSize(format.Width(), format.Height());
    }
    if (m_display == nullptr) return 0;
    return m_display->ResizeInternalBacking(format.Width(), format.Height());
}

roRenderer* roOGLVideoOutputDevice_mac::DefaultMixerRenderer() {
    if (m_mixer == nullptr) m_mixer = new roOGLTransformRenderer;
    return m_mixer;
}

roRenderer* roOGLVideoOutputDevice_mac::GetSceneRenderer() {
    if (m_scene == nullptr) {
        if (m_context == nullptr) return nullptr;
        oglCurrentScope scope(m_context);
        m_scene = new roOGLSolSceneRenderer(Width(), Height());
    }
    m_scene->AddRef();
    return m_scene;
}

void roOGLVideoOutputDevice_mac::SetDebugDisplayString(const char* text) {
    m_debugString = text != nullptr ? text : "";
    m_debugChanged = true;
}

int roOGLVideoOutputDevice_mac::SaveSnapshot(const char* path) {
    if (path == nullptr || *path == '\0') return -22;
    // The view's picture; an off-screen device saves its own pbuffer.
    int width = 0, height = 0;
    if (m_view != nullptr) {
        float w = 0, h = 0;
        m_view->GetPBufferSize(&w, &h);
        width = static_cast<int>(w), height = static_cast<int>(h);
    } else if (m_pbuffer != nullptr) {
        width = m_pbuffer->Width(), height = m_pbuffer->Height();
    }
    if (width <= 0 || height <= 0 || m_context == nullptr) return -1;
    std::vector<uint32_t> words(static_cast<size_t>(width) * height);
    {
        oglCurrentScope scope(m_context);
        if (!scope.ok()) return -1;
        m_context->BindDrawable();
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_PACK_ROW_LENGTH, width);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, words.data());
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    // GL rows come bottom first.
    for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(words.begin() + static_cast<long>(y) * width,
                         words.begin() + static_cast<long>(y + 1) * width,
                         words.begin() + static_cast<long>(height - 1 - y) * width);
    // The picture's format follows the name asked for; PNG unless it names a JPEG file.
    return names_jpeg(path) ? write_jpeg(path, words, width, height) : write_png(path, words, width, height);
}

int roOGLVideoOutputDevice_mac::CopySharableBuffer(roBuffer2& from, roBuffer& to) {
    roXIOGLSharedVideoBuffer* shared = nullptr;
    if (from.QueryInterface("roXIOGLSharedVideoBuffer", reinterpret_cast<void**>(&shared)) != 0 ||
        shared == nullptr)
        return kErrCannotCopy;
    const int result = shared->CopySurfaceToTexture(to, m_context);
    shared->Release();
    return result;
}
