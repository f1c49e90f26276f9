#include "roCPUVideoOutputDevice.h"

#include "ipp/pkColor.h"
#include "ipp/pkCopy.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moYCbCrMatrix.h"
#include "roImageOperations.h"
#include "roRenderPlug.h"
#include "roXIDisplay.h"
#include "zTime.h"

#include <algorithm>

namespace {

bool same_picture(const moMediaRecord& a, const moMediaRecord& b) {
    return a.Width() == b.Width() && a.Height() == b.Height() && a.ColourSpace() == b.ColourSpace();
}

size_t frame_size(const moMediaRecord& f) {
    return static_cast<size_t>(f.BytesPerRow()) * static_cast<size_t>(f.Height());
}

} // namespace

class roCPUVideoOutputDevice::Mixer : public roRenderer {
public:
    explicit Mixer(roCPUVideoOutputDevice& device) : m_device(device) {}
    int AddRef() override { return m_device.AddRef(); }
    int Release() override { return m_device.Release(); }
    int Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
               ro_render_settings& settings) override {
        return m_device.Render(inputs, inCount, outputs, outCount, settings);
    }
    int ClassID() override { return roCPUVideoOutputDevice::ClassID(); }

private:
    roCPUVideoOutputDevice& m_device;
};

int roCPUVideoBufferGroup::CreateOutputDevice(xIUnknown* host, const moMediaRecord& format, int,
                                              roOutputDevice** out) {
    if (format.Width() == 0 || format.Height() == 0 || out == nullptr) return -22;
    *out = nullptr;
    auto* device = new roCPUVideoOutputDevice(host);
    if (!device->Initialize(format)) {
        device->Release();
        return -1;
    }
    *out = device;
    return 0;
}

roCPUVideoOutputDevice::roCPUVideoOutputDevice(xIUnknown* host)
    : m_ops(roImageOperations::Factory()), m_mixer(new Mixer(*this)) {
    if (host != nullptr && host->QueryInterface("roXIDisplay", reinterpret_cast<void**>(&m_display)) == 0 &&
        m_display != nullptr)
        m_display->InitalizeHeadlessDisplay();
}

roCPUVideoOutputDevice::~roCPUVideoOutputDevice() {
    if (m_display != nullptr) m_display->Release();
    delete m_ops;
    m_mixer->Concrete_Release(); // its own count, not the device's
}

bool roCPUVideoOutputDevice::Initialize(const moMediaRecord& format) {
    moMediaRecord copy(format);
    if (copy.ColourSpace() == 0) copy.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::k2vuy));
    copy.SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(copy.Width(), copy.ColourSpace(), false));
    return roBuffer::allocate_buffer(copy, 1, 0);
}

long long roCPUVideoOutputDevice::now_us() {
    return zTime::MicroNow();
}

void roCPUVideoOutputDevice::Present() {
    if (static_cast<unsigned>(ColourSpace()) == moColourSpace::k2vuy) {
        const long long now = now_us();
        if (now - m_lastPresent > kPresentInterval) {
            m_lastPresent = now;
            if (m_display != nullptr) {
                const unsigned char* frame = Lock();
                void* rgba = nullptr;
                const int w = Width(), h = Height();
                if (frame != nullptr && m_display->GetHeadlessRGBADisplayBuffer(w, h, w * 4, &rgba) == 0 &&
                    rgba != nullptr) {
                    // With the frame's own matrix, as every other picture of the device is converted.
                    if (moYCbCrMatrix::For(static_cast<unsigned>(AsInt32(kMoYCbCrMatrix, 0)), h) ==
                        moYCbCrMatrix::k709)
                        pkCbYCr422ToBGRA(frame, BytesPerRow(), static_cast<unsigned char*>(rgba), w * 4,
                                         {w, h}, 255, pkMatrix709);
                    else
                        m_ops->ConvertYUV422ToRGB32(frame, w, h, BytesPerRow(), rgba, w * 4);
                    m_display->CommitHeadlessRGBADisplayBuffer(rgba);
                }
                Unlock();
            }
        }
    }
    roOutputDevice::Present();
}

int roCPUVideoOutputDevice::TransformReadableOutput(const moMediaRecord& format) {
    m_transform = format;
    m_hasTransform = true;
    return 0;
}

int roCPUVideoOutputDevice::ReadOutput(void* destination, int size, int* outSize) {
    if (destination == nullptr || size <= 0) return -22;
    const moMediaRecord& target = m_hasTransform ? m_transform : static_cast<const moMediaRecord&>(*this);
    const unsigned char* frame = Lock();
    int result = 0;
    if (frame == nullptr) {
        result = -1;
    } else if (same_picture(target, *this)) {
        pkCopyBlock(frame, static_cast<uint8_t*>(destination),
                    std::min(static_cast<size_t>(size), frame_size(*this)));
    } else if (frame_size(target) > static_cast<size_t>(size)) {
        // Scaling writes the whole target frame: a smaller destination is refused.
        result = -22;
    } else {
        result = m_ops->ScaleFormat(frame, *this, destination, target);
    }
    Unlock();
    if (outSize != nullptr) *outSize = size;
    return result;
}

// The render session keeps the mixer without a reference of its own, as it
// does for every device: a reference added per call would keep the device alive
// for ever.
roRenderer* roCPUVideoOutputDevice::DefaultMixerRenderer() {
    return m_mixer;
}

int roCPUVideoOutputDevice::ClassID() {
    return static_cast<int>(z4CC("RpcR"));
}

int roCPUVideoOutputDevice::Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
                                   ro_render_settings&) {
    if (inCount < 1 || outCount < 1 || inputs[0].buffer == nullptr || outputs[0].buffer == nullptr) return -1;
    roBuffer& in = *inputs[0].buffer;
    roBuffer& out = *outputs[0].buffer;
    const unsigned char* from = in.LockForReading();
    unsigned char* to = out.Lock();
    int result = 0;
    if (from == nullptr || to == nullptr) {
        result = -1;
    } else if (same_picture(in, out)) {
        pkCopyBlock(from, to, std::min(in.AllocatedSize(), out.AllocatedSize()));
    } else {
        // Another size or another colour space: scaled and converted, never copied as bytes.
        result = m_ops->ScaleFormat(from, in, to, out);
    }
    out.Unlock();
    in.UnlockForReading();
    return result;
}
