#include "roOGLVideoBufferGroup.h"

#include "gl/oglContext.h"
#include "moMediaIDs.h"
#include "roOGLVideoOutputDevice.h"
#include "roXIDOGLContext.h"
#include "roXIOGLGroupResources.h"
#include "roXISolAssets.h"
#include "soOGL.h"

#include <cstdlib>
#include <cstring>

// Devices draw premultiplied ('RGBA'), so the scene objects blend that way.
roOGLVideoBufferGroup::roOGLVideoBufferGroup() : m_objects(new soOGLObjectManager(m_rgbaDevices)) {}

roOGLVideoBufferGroup::~roOGLVideoBufferGroup() {
    DeleteAllBuffers();
    // The device the group took its context from may go with this last
    // reference, and its scene renderer's scenes give their objects back to
    // the group's object manager: the device goes first.
    if (m_contextSource != nullptr) m_contextSource->Release();
    m_contextSource = nullptr;
    {
        // Textures the scenes own go with a context that shares them current.
        oglCurrentScope scope(m_sharedContext);
        delete m_objects;
    }
    delete m_surfaces;
    oglContext::Destroy(m_sharedContext);
    oglPixelFormat::Destroy(m_pixelFormat);
}

int roOGLVideoBufferGroup::QueryInterface(const char* name, void** out) {
    return Concrete_QueryInterface(name, out);
}

int roOGLVideoBufferGroup::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXISolAssets"))
        return GetInterface(static_cast<roXISolAssets*>(this), out);
    if (CompareInterfaceName(name, "roXIOGLGroupResources"))
        return GetInterface(static_cast<roXIOGLGroupResources*>(this), out);
    return roBufferGroup::Concrete_QueryInterface(name, out);
}

int roOGLVideoBufferGroup::Initalize() {
    oglPixelFormatAttributes a;
    a.doubleBuffered = true;
    a.noRecovery = true;
    const char* software = std::getenv("TiskSoftware3D");
    if (software != nullptr && std::strcmp(software, "1") == 0)
        a.rendererID = kOglSoftwareRendererID;
    else
        a.accelerated = true;
    m_pixelFormat = oglPixelFormat::Choose(a);
    if (m_pixelFormat == nullptr) return -1;
    m_sharedContext = oglContext::Create(m_pixelFormat, nullptr);
    if (m_sharedContext == nullptr) return -1;
    return 0;
}

oglContext* roOGLVideoBufferGroup::SharedContext() {
    return m_contextSource != nullptr ? m_contextSource->GetContext() : nullptr;
}

int roOGLVideoBufferGroup::CreateOutputDevice(xIUnknown* host, const moMediaRecord& format, int flags,
                                              roOutputDevice** out) {
    if (out != nullptr) *out = nullptr;
    if (m_pixelFormat == nullptr) return -1;
    if (out == nullptr) return -22;
    auto* device = new roOGLVideoOutputDevice_mac(host);
    device->SetFloat(kMoFPS, format.AsFloat(kMoFPS, 0.0f));
    if (host != nullptr) {
        oglContext* context = nullptr;
        const int result =
            device->InitializeContext(format.Width(), format.Height(), flags, &context, m_pixelFormat);
        if (result != 0) {
            device->Release();
            return result;
        }
        if (m_contextSource == nullptr) {
            device->QueryInterface("roXIDOGLContext", reinterpret_cast<void**>(&m_contextSource));
            m_surfaces = new roOGLSurfaceContextManager(context);
        }
    } else {
        if (m_contextSource == nullptr) {
            device->Release();
            return -22;
        }
        const int result = device->InitalizeRenderTarget(format.Width(), format.Height(),
                                                         m_contextSource->GetContext(), m_pixelFormat);
        if (result != 0) {
            device->Release();
            return result;
        }
    }
    if (m_rgbaDevices) device->SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::kRGBA));
    *out = device;
    return 0;
}

roBuffer* roOGLVideoBufferGroup::allocate_buffer(const moMediaRecord& format, int sampleCount, int flags) {
    auto* buffer = new roGLVideoBuffer_ext(m_contextSource, m_surfaces);
    if (!buffer->allocate_buffer(format, sampleCount, flags)) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

soObjectManager* roOGLVideoBufferGroup::GetObjectManager() {
    return m_objects;
}

soTextureManager* roOGLVideoBufferGroup::GetTextureManager() {
    return m_objects != nullptr ? m_objects->TextureManager() : nullptr;
}
