#include "roOGLVideoBufferGroup.h"

#include "gl/oglContext.h"
#include "moColourSpace.h"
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
    {
        // Their textures are in the devices' namespace.
        oglCurrentScope scope(m_contextSource != nullptr ? m_contextSource->GetContext() : nullptr);
        for (roGLVideoBuffer_ext* b : m_ahead)
            b->Release();
        m_ahead.clear();
    }
    // Buffers held elsewhere outlive the group: they keep its pool of contexts until they go.
    if (m_surfaces != nullptr) {
        m_surfaces->GroupGone();
        m_surfaces->Release();
        m_surfaces = nullptr;
    }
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
    if (!m_madeAhead && m_contextSource != nullptr) {
        m_madeAhead = true;
        const char* ahead = std::getenv("TiskMakeAhead");
        if (ahead == nullptr || std::strcmp(ahead, "0") != 0)
            make_ahead(device->GetContext(), format.Width(), format.Height());
    }
    *out = device;
    return 0;
}

void roOGLVideoBufferGroup::make_ahead(oglContext* context, int width, int height) {
    if (width <= 0 || height <= 0 || context == nullptr) return;
    oglCurrentScope scope(context);
    if (!scope.ok()) return;
    const struct {
        unsigned colourSpace;
        int flags;
    } kinds[kMadeAheadKinds] = {{moColourSpace::kRGBA, roGLVideoBuffer_ext::kGPUOnly},
                                {moColourSpace::kabgr, 0},
                                {moColourSpace::k2vuy, 0}};
    for (const auto& kind : kinds) {
        moMediaRecord format(static_cast<int>(kMoVideo));
        format.SetInt32(kMoWidth, width);
        format.SetInt32(kMoHeight, height);
        format.SetInt32(kMoColourSpace, static_cast<int>(kind.colourSpace));
        format.SetInt32(kMoBytesPerRow,
                        moColourSpace::BytesPerRow(width, static_cast<int>(kind.colourSpace), false));
        auto* buffer = new roGLVideoBuffer_ext(m_contextSource, m_surfaces);
        if (!buffer->allocate_buffer(format, 1, kind.flags) || !buffer->MakeAhead()) {
            buffer->Release();
            continue;
        }
        std::lock_guard<std::mutex> hold(m_aheadLock);
        m_ahead.push_back(buffer);
    }
}

roGLVideoBuffer_ext* roOGLVideoBufferGroup::take_ahead(const moMediaRecord& format, int sampleCount,
                                                       int flags) {
    std::lock_guard<std::mutex> hold(m_aheadLock);
    for (auto it = m_ahead.begin(); it != m_ahead.end(); ++it)
        if ((*it)->TakeForRequest(format, sampleCount, flags)) {
            roGLVideoBuffer_ext* buffer = *it;
            m_ahead.erase(it);
            return buffer;
        }
    return nullptr;
}

int roOGLVideoBufferGroup::BuffersWaiting() {
    std::lock_guard<std::mutex> hold(m_aheadLock);
    return static_cast<int>(m_ahead.size());
}

unsigned long long roOGLVideoBufferGroup::BytesWaiting() {
    std::lock_guard<std::mutex> hold(m_aheadLock);
    unsigned long long bytes = 0;
    for (roGLVideoBuffer_ext* b : m_ahead) {
        const unsigned long long frame = static_cast<unsigned long long>(b->Width()) * b->Height() * 4;
        // A target's surface; a picture's memory and its texture, and a 4:2:2 one's RGB scratch.
        if ((b->AllocationFlags() & roGLVideoBuffer_ext::kGPUOnly) != 0) {
            bytes += frame;
            continue;
        }
        bytes += b->AllocatedSize() + frame;
        if (moColourSpace::IsYUVFormat(b->ColourSpace())) bytes += frame;
    }
    return bytes;
}

roBuffer* roOGLVideoBufferGroup::allocate_buffer(const moMediaRecord& format, int sampleCount, int flags) {
    if (roGLVideoBuffer_ext* ahead = take_ahead(format, sampleCount, flags)) {
        ++m_handedAhead;
        return ahead;
    }
    ++m_allocated;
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
