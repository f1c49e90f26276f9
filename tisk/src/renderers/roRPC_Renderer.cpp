#include "roRPC_Renderer.h"

#include "cXMLRPC.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roBufferGroup.h"
#include "roImageOperations.h"
#include "roRPC_Decoder.h"
#include "roRenderPlug.h"
#include "roXIOGLTexture.h"
#include "zAutoCritical.h"
#include "zBuffer.h"
#include "zCritical.h"
#include "zMetricsXI.h"
#include "zRecord.h"
#include "zSocket.h"
#include "zThread.h"
#include "zThreadMain.h"
#include "zTime.h"
#include "zURLString.h"
#include "zXML.h"
#include "zXMLRPC.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr uint32_t kRGB = z4CC("rgb ");
constexpr uint32_t kYUV2 = z4CC("yuv2");
constexpr uint32_t kRGBA = z4CC("RGBA");
constexpr uint32_t kBGRA = z4CC("BGRA");
constexpr int kNoReply = -28;
constexpr int kNoFrame = -2001;

// 'rgb ' frames are native 0xAARRGGBB words: bytes B, G, R, A.
uint32_t decoder_colour(uint32_t frameColour) {
    return frameColour == kRGB ? kBGRA : frameColour;
}

int bytes_per_pixel(uint32_t colour) {
    return moColourSpace::BitsPerPixel(int(colour)) / 8;
}

moMediaRecord video_format(int width, int height, uint32_t colour, int rowBytes) {
    moMediaRecord format(static_cast<int>(kMoVideo));
    format.SetInt32(kMoWidth, width);
    format.SetInt32(kMoHeight, height);
    format.SetInt32(kMoColourSpace, int(colour));
    format.SetInt32(kMoBytesPerRow, rowBytes);
    return format;
}

} // namespace

// ---- the request thread

class roRPCThreadMain : public zThreadMain {
public:
    explicit roRPCThreadMain(roRPC_Renderer& renderer) : fRenderer(renderer) {}

    int Main(int, char const**) override {
        const zString url = fRenderer.URL();
        cXMLRPC rpc(url.Str(), double(fRenderer.m_timeout));
        zBuffer reply;
        roRPC_Decoder* decoder = roRPC_Decoder::Factory();
        if (!decoder) return 0;
        decoder->InitializeOnThread();
        while (fRenderer.m_running.load()) {
            const int fps = fRenderer.m_fps.load();
            long long deadline = zTime::MicroNow() + 1000000 / (fps > 0 ? fps : 30);
            fRenderer.RPC_Tick(rpc, reply, *decoder, &deadline);
            // Short naps, so that the renderer going away is never kept waiting long.
            for (long long now = zTime::MicroNow(); fRenderer.m_running.load() && now < deadline;
                 now = zTime::MicroNow())
                zThread::MicroSleep(unsigned(std::min(deadline - now, 20000LL)));
        }
        decoder->DeInitializeOnThread();
        delete decoder;
        return 0;
    }

private:
    roRPC_Renderer& fRenderer;
};

// ---- the renderer

roRPC_Renderer::roRPC_Renderer(roBufferGroup* group, const char* url, int timeout, int fps,
                               const char* method, int quality, roRPC_RendererFactoryMaker* factory,
                               zMetricsXI* metrics)
    : roDrippingTapRenderer(3, group, 3), m_urlLock(zCritical::Factory(1)), m_url(url ? url : ""),
      m_timeout(timeout > 0 ? timeout : 1), m_method(method && *method ? method : "SnapshotByDiffs"),
      m_quality(quality), m_fps(fps), m_ops(roImageOperations::Factory()), m_factory(factory),
      m_cursorReply(new zBuffer), m_metricsLock(zCritical::Factory(1)), m_readLock(zCritical::Factory(1)),
      m_group(group) {
    if (m_factory) m_factory->AddRef();
    SetMetricsInterface(metrics);
    cXMLRPC check(m_url.Str(), double(m_timeout));
    zRecord call;
    zXMLRPC(call).SetMethod("CheckConnection");
    zBuffer reply;
    unsigned status = 0;
    bool ok = check.Request_Begin(&reply, call, false) == 0 && check.Request_BlockForResponse() &&
              check.Response_StatusCode(&status) == 0 && status == 200;
    check.Request_End();
    SetDataFlowState(ok ? 1 : 2);
    if (ok) convert_url_host_to_numeric();
}

roRPC_Renderer::~roRPC_Renderer() {
    if (m_factory) m_factory->RendererDeleted(this);
    if (m_thread) {
        m_running = false;
        m_thread->WaitForExit();
        delete m_thread;
    }
    for (RPCImageBuffer* picture : m_backing)
        delete picture;
    clear_cursors();
    delete m_cursorReply;
    ReadBuffer_Return(m_current);
    delete m_ops;
    SetMetricsInterface(nullptr);
    delete m_metricsLock;
    delete m_readLock;
    delete m_urlLock;
    if (m_factory) m_factory->Release();
}

roXIFactoryMold* roRPC_Renderer::FactoryMaker() {
    return roRPC_RendererFactoryMaker::Default();
}

void roRPC_Renderer::FillSettingsRecord(zRecord& out, int quality, int fps) {
    out.SetInt32("quality", quality);
    out.SetInt32("fps", fps);
}

int roRPC_Renderer::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXIRPC_Settings"))
        return GetInterface(static_cast<roXIRPC_Settings*>(this), out);
    return roDrippingTapRenderer::Concrete_QueryInterface(name, out);
}

void roRPC_Renderer::SetGlobalSettings(const zRecord& settings) {
    m_quality = settings.AsInt32("quality", 1);
    m_fps = settings.AsInt32("fps", 30);
}

void roRPC_Renderer::SetMetricsInterface(zMetricsXI* metrics) {
    if (metrics) metrics->AddRef();
    zMetricsXI* old;
    {
        zAutoCritical hold(m_metricsLock);
        old = m_metrics;
        m_metrics = metrics;
    }
    if (old) old->Release();
}

void roRPC_Renderer::event(int value, float amount) {
    zAutoCritical hold(m_metricsLock);
    if (m_metrics) m_metrics->Event(int(z4CC("Rrpc")), value, amount);
}

zString roRPC_Renderer::URL() const {
    zAutoCritical hold(m_urlLock);
    return m_url;
}

void roRPC_Renderer::convert_url_host_to_numeric() {
    zString url = URL();
    {
        zAutoCritical hold(m_urlLock);
        if (m_hostConverted) return;
    }
    zString host;
    if (zURLString::Get(url.Str(), nullptr, &host, nullptr, nullptr, nullptr, nullptr) != 0 ||
        host.Length() == 0)
        return;
    zString numeric;
    if (zSocket::DNSLookup(host.Str(), numeric) != 0 || numeric.Length() == 0) return;
    zAutoCritical hold(m_urlLock);
    if (!(host == numeric)) m_url.ReplaceString(host.Str(), numeric.Str());
    m_hostConverted = true;
}

int roRPC_Renderer::AttachedToBufferGroup(roBufferGroup* group) {
    m_group = group;
    return roDrippingTapRenderer::AttachedToBufferGroup(group);
}

void roRPC_Renderer::Sleep() {
    m_wakeCount.fetch_sub(1);
}

void roRPC_Renderer::Wake() {
    bool first = false;
    {
        zAutoCritical hold(m_urlLock);
        first = !m_woken;
        m_woken = true;
    }
    if (first) first_wake();
    m_wakeCount.fetch_add(1);
}

int roRPC_Renderer::ClassID() {
    return int(z4CC("Rrpc"));
}

roRenderer* roRPC_Renderer::Duplicate() {
    AddRef();
    return this;
}

void roRPC_Renderer::first_wake() {
    // The tiles decode to 32-bit pixels; a 4:2:2 frame colour is taken only
    // where the group makes such buffers and the media library sizes them.
    m_frameColour = kRGB;
    if (m_group && moColourSpace::BitsPerPixel(int(kYUV2)) > 0) {
        moMediaRecord probe = video_format(1, 1, kYUV2, moColourSpace::BytesPerRow(1, int(kYUV2), false));
        roBuffer* buffer = nullptr;
        m_group->LockBinding();
        if (m_group->CreateBuffer(probe, 1, 0, &buffer, 0) == 0 && buffer) {
            m_frameColour = kYUV2;
            m_group->DeleteBuffer(buffer);
        }
        m_group->UnlockBinding();
    }

    moMediaRecord format;
    const std::vector<unsigned char>* image = nullptr;
    if (m_factory) m_factory->PendingData(format, &image);
    if (image && !image->empty() && format.Width() > 0 && format.Height() > 0) {
        roDrippingTapBuffer b;
        if (WriteBuffer_Borrow(format, b)) {
            roBuffer* buffer = b.Buffer();
            if (unsigned char* target = buffer->Lock()) {
                const int rows = std::min<long long>(
                    format.Height(), buffer->BytesPerRow() > 0
                                         ? buffer->AllocatedSize() / unsigned(buffer->BytesPerRow())
                                         : 0);
                m_ops->CopyBuffer(image->data(), format.BytesPerRow(), format.Width(), rows,
                                  bytes_per_pixel(kRGBA), target, buffer->BytesPerRow(), false);
            }
            buffer->Unlock();
            SetDataFlowDeviceAspectRatio(float(format.Width()) / float(format.Height()));
            WriteBuffer_Return(b, kFrameComplete);
            zAutoCritical hold(m_readLock);
            ReadBuffer_Borrow(format, m_current, 0);
        }
    }

    m_running = true;
    m_thread = zThread::Factory("rpc renderer", new roRPCThreadMain(*this), zThread::kDeleteMain, 4);
    if (m_thread && !m_thread->Started()) {
        delete m_thread;
        m_thread = nullptr;
    }
}

// ---- one request

int roRPC_Renderer::BlockingRPC_CallWithBuffers(cXMLRPC& rpc, const char* method, const zRecord& params,
                                                zRecord& fields, zBuffer& reply, RPCImageData* parts,
                                                int* count) {
    const int maximum = count ? *count : 0;
    if (count) *count = 0;
    zRecord call;
    zXMLRPC builder(call);
    builder.SetMethod(method);
    builder.AppendStructParam(params);
    int result = rpc.Request_Begin(&reply, call, false);
    if (result == 0 && !rpc.Request_BlockForResponse()) result = -1;
    unsigned status = 0, length = 0;
    zString type;
    if (result == 0) result = rpc.Response_StatusCode(&status);
    if (result == 0 && status != 200) result = -1;
    if (result == 0) result = rpc.Response_ContentType(type);
    if (result == 0) result = rpc.Response_ContentLength(&length);
    // Only what arrived is read: a reply cut short is no reply.
    const unsigned arrived = std::min(rpc.Request_ContentBytesRead(), reply.GetSize());
    rpc.Request_End();
    if (result != 0) return result;
    if (length > arrived) return -1;
    if (count) *count = maximum;
    return roRPC_Reply::Parse(type.Str(), reply.GetData(), length, fields, parts, count);
}

roRPC_Renderer::RPCImageBuffer* roRPC_Renderer::get_backing_image_buffer(int width, int height) {
    ++m_useCounter;
    RPCImageBuffer* used = nullptr;
    const int keep = 2 * std::max(m_fps.load(), 1);
    for (auto it = m_backing.begin(); it != m_backing.end();) {
        RPCImageBuffer* picture = *it;
        if (!used && picture->width == width && picture->height == height) {
            picture->lastUse = m_useCounter;
            used = picture;
            ++it;
            continue;
        }
        const int age = m_useCounter < picture->lastUse ? m_useCounter : m_useCounter - picture->lastUse;
        if (age > keep) {
            delete picture;
            it = m_backing.erase(it);
        } else {
            ++it;
        }
    }
    if (used) return used;
    auto* picture = new RPCImageBuffer;
    picture->width = width;
    picture->height = height;
    picture->colour = m_frameColour;
    picture->rowBytes = int(int64_t(width) * moColourSpace::BitsPerPixel(int(m_frameColour)) / 8);
    picture->pixels.resize(size_t(picture->rowBytes) * size_t(height));
    picture->lastUse = m_useCounter;
    m_backing.push_back(picture);
    return picture;
}

int roRPC_Renderer::decode_image_list_to_buffer(roRPC_Decoder& decoder, RPCImageBuffer* destination,
                                                const zRect& frame, const unsigned char* body,
                                                unsigned bodySize, const RPCImageData* parts, int count) {
    if (!destination) return -1;
    const int64_t width = int64_t(frame.right) + 1 - frame.left,
                  height = int64_t(frame.bottom) + 1 - frame.top;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || width > destination->width ||
        height > destination->height)
        return -1;
    const int bytesPerPixel = bytes_per_pixel(destination->colour);
    for (int i = 0; i < count; ++i) {
        const int64_t l = int64_t(parts[i].rect.left) - frame.left,
                      t = int64_t(parts[i].rect.top) - frame.top;
        const int64_t r = int64_t(parts[i].rect.right) - frame.left,
                      b = int64_t(parts[i].rect.bottom) - frame.top;
        if (l < 0 || t < 0 || r > width - 1 || b > height - 1 || r < l || b < t) continue;
        if (uint64_t(parts[i].offset) + parts[i].length > bodySize) continue;
        // y runs upward: the tile's highest row is its first in memory.
        unsigned char* target = destination->pixels.data() +
                                size_t(height - 1 - b) * size_t(destination->rowBytes) +
                                size_t(l) * size_t(bytesPerPixel);
        const int result = decoder.DecodeJPEG(
            target, unsigned(r + 1 - l), unsigned(b + 1 - t), unsigned(destination->rowBytes),
            decoder_colour(destination->colour), body + parts[i].offset, parts[i].length);
        // A tile that is no picture of its size keeps the pixels it covers.
        if (result == -39) continue;
        if (result != 0) return result;
    }
    return 0;
}

void roRPC_Renderer::clear_cursors() {
    for (RPCImageBuffer* cursor : m_cursors)
        delete cursor;
    m_cursors.clear();
}

roRPC_Renderer::RPCImageBuffer* roRPC_Renderer::find_or_request_mouse_data(cXMLRPC& rpc, int mouseID) {
    for (RPCImageBuffer* cursor : m_cursors)
        if (cursor->mouseID == mouseID) return cursor;
    zRecord params, fields;
    params.SetInt32("mouse_id", mouseID);
    RPCImageData parts[kMaxCursorParts];
    int count = kMaxCursorParts;
    if (BlockingRPC_CallWithBuffers(rpc, "SnapshotMouse", params, fields, *m_cursorReply, parts, &count) !=
            0 ||
        count < 1)
        return nullptr;
    RPCImageBuffer* cursor = roRPC_Reply::Cursor(fields, m_cursorReply->GetData(), parts[0], mouseID);
    if (!cursor) return nullptr;
    m_cursors.push_back(cursor);
    return cursor;
}

void roRPC_Renderer::draw_mouse_into_buffer(const RPCImageBuffer& cursor, int x, int y, unsigned char* frame,
                                            int rowBytes, int width, int height) {
    if (x < 0 || y < 0 || x + 16 >= width || y + 16 >= height) return;
    const int firstRow = height - y - cursor.height;
    if (firstRow < 0 || x + cursor.width > width) return;
    const zRect source(0, 0, cursor.width - 1, cursor.height - 1);
    const zRect placed(x, firstRow, x + cursor.width - 1, firstRow + cursor.height - 1);
    const int bits = moColourSpace::BitsPerPixel(int(m_frameColour));
    if (bits >= 16 && bits <= 23)
        m_ops->SimpleBlit_ARGB_on_YUV422(cursor.pixels.data(), cursor.rowBytes, cursor.width, cursor.height,
                                         source, frame, rowBytes, width, height, placed);
    else
        m_ops->SimpleBlit(cursor.pixels.data(), cursor.rowBytes, cursor.width, cursor.height, source, frame,
                          rowBytes, width, height, placed);
}

void roRPC_Renderer::RPC_Tick(cXMLRPC& rpc, zBuffer& reply, roRPC_Decoder& decoder, long long* deadline) {
    if (m_wakeCount.load() == 0 && m_hasFrame.load()) return;
    auto failed = [&] {
        *deadline += 1000000;
        SetDataFlowState(2);
        event(2, 0.0f);
    };
    static const char* const kQualities[] = {"low", "normal", "high"};
    const int quality = m_quality.load();
    zRecord params, fields;
    params.SetCString("quality", quality >= 0 && quality <= 2 ? kQualities[quality] : "normal");
    params.SetInt32("sequence_id", m_sequenceID);
    RPCImageData parts[kMaxTiles];
    int count = kMaxTiles;
    const int result = BlockingRPC_CallWithBuffers(rpc, m_method.Str(), params, fields, reply, parts, &count);
    if (result != 0) {
        event(1, float(result));
        failed();
        return;
    }
    const zRect frame = fields.AsRect("rect", zRect());
    m_sequenceID = fields.AsInt32("next_sequence_id", 0);
    const bool hasMouse = fields.ExistsName("mouse_location");
    const zPoint mouse = fields.AsPoint("mouse_location", zPoint());
    const uint32_t instance = fields.AsUInt32("instance", 0);
    const int mouseID = fields.AsInt32("mouse_id", 0);
    const int error = fields.AsInt32("error", kNoReply);
    const bool muted = fields.AsBool("muted", false);
    if (instance != 0 && instance != m_instance) {
        m_instance = instance;
        clear_cursors();
    }
    const int64_t width = int64_t(frame.right) + 1 - frame.left,
                  height = int64_t(frame.bottom) + 1 - frame.top;
    if (error != 0 || width < 2 || height < 2) {
        failed();
        return;
    }
    // Larger than any frame: nothing is made for it and nothing delivered.
    if (width > kMaxSide || height > kMaxSide) return;
    const int w = int(width), h = int(height);
    const int rowBytes = moColourSpace::BytesPerRow(w, int(m_frameColour), false);
    const moMediaRecord format = video_format(w, h, m_frameColour, rowBytes);
    RPCImageBuffer* backing = get_backing_image_buffer(w, h);
    const int decoded =
        decode_image_list_to_buffer(decoder, backing, frame, reply.GetData(), reply.GetSize(), parts, count);

    roDrippingTapBuffer b;
    if (!WriteBuffer_Borrow(format, b)) {
        *deadline += 250000;
        return;
    }
    roBuffer* buffer = b.Buffer();
    unsigned char* target = buffer->Lock();
    const int targetRowBytes = buffer->BytesPerRow();
    const bool fits = target && targetRowBytes >= backing->rowBytes &&
                      uint64_t(targetRowBytes) * uint64_t(h) <= buffer->AllocatedSize();
    if (fits && muted) {
        std::memset(target, 127, size_t(h) * size_t(targetRowBytes));
    } else if (fits) {
        m_ops->CopyBuffer(backing->pixels.data(), backing->rowBytes, w, h, bytes_per_pixel(m_frameColour),
                          target, targetRowBytes, false);
        if (hasMouse && mouseID > 0 && mouse.x >= frame.left && mouse.x <= frame.right &&
            mouse.y >= frame.top && mouse.y <= frame.bottom) {
            const RPCImageBuffer* cursor = find_or_request_mouse_data(rpc, mouseID);
            if (cursor && int64_t(mouse.x) + cursor->width <= frame.right &&
                int64_t(mouse.y) + cursor->height <= frame.bottom)
                draw_mouse_into_buffer(*cursor, mouse.x - frame.left, mouse.y - frame.top, target,
                                       targetRowBytes, w, h);
        }
    }
    buffer->SetBufferIsUpsideDown(true);
    buffer->Unlock();
    const bool delivered = decoded == 0 && fits;
    WriteBuffer_Return(b, delivered ? unsigned(kFrameComplete) : 0u);
    if (!delivered) return;
    const bool resized = m_frameWidth.load() != w || m_frameHeight.load() != h;
    m_frameWidth = w;
    m_frameHeight = h;
    m_hasFrame = true;
    DataPendingObservers_Notify(nullptr);
    if (resized) SetDataFlowDeviceAspectRatio(float(w) / float(h));
    SetDataFlowState(0);
    convert_url_host_to_numeric();
}

// ---- the render thread's side

int roRPC_Renderer::DoCue(ro_render_plug* inputs, int count, ro_render_settings&) {
    if (!inputs || count < 1 || !inputs[0].buffer) return -1;
    roBuffer* buffer = inputs[0].buffer;
    if (buffer->m_upsideDown) {
        void* texture = nullptr;
        if (buffer->QueryInterface("roXIOGLTexture", &texture) == 0 && texture) {
            static_cast<roXIOGLTexture*>(texture)->SetTextureUpsideDown(true);
            static_cast<roXIOGLTexture*>(texture)->Release();
        }
    }
    buffer->SetSampleNumber(1);
    Buffers_Render_MakeUploadedWritable();
    return m_hasFrame.load() ? 0 : kNoFrame;
}

int roRPC_Renderer::AllocateBuffer(roBufferGroup& group, const moMediaRecord& format, int sampleCount,
                                   int flags, int bufferID, roBuffer** out) {
    if (!out) return -1;
    *out = nullptr;
    group.LockBinding();
    const bool reserved =
        group.GetAndReserveBufferByID(format, sampleCount, bufferID, flags, out) == 0 && *out;
    group.UnlockBinding();
    if (reserved) return 0;
    zAutoCritical hold(m_readLock);
    if (ReadBuffer_Borrow(format, m_current, 0) && m_current.Buffer()) {
        group.LockBinding();
        group.ReserveBuffer(*m_current.Buffer(), format, sampleCount, bufferID, flags);
        group.UnlockBinding();
        *out = m_current.Buffer();
        return 0;
    }
    if (roBuffer* held = m_current.Buffer()) {
        if (!FormatsEqual(*held, format)) ReadBuffer_Return(m_current);
    }
    if (roBuffer* held = m_current.Buffer()) {
        group.LockBinding();
        group.ReserveBuffer(*held, format, sampleCount, bufferID, flags);
        group.UnlockBinding();
        *out = held;
        return 0;
    }
    if (m_hasFrame.load())
        return roRenderer::AllocateBuffer(group, format, sampleCount, flags, bufferID, out);
    return kNoFrame;
}

bool roRPC_Renderer::CanOutputFormat(const moMediaRecord& format) {
    if (format.MediaType() != int(kMoVideo)) return false;
    int width, height;
    uint32_t colour;
    if (m_hasFrame.load()) {
        width = m_frameWidth.load();
        height = m_frameHeight.load();
        colour = m_frameColour;
    } else {
        moMediaRecord placeholder;
        if (m_factory) m_factory->PendingData(placeholder, nullptr);
        width = placeholder.Width();
        height = placeholder.Height();
        colour = uint32_t(placeholder.ColourSpace());
    }
    if (format.Width() != 0 && format.Width() != width) return false;
    if (format.Height() != 0 && format.Height() != height) return false;
    return format.ColourSpace() != 0 && uint32_t(format.ColourSpace()) == colour;
}

int roRPC_Renderer::OutputFormat(moMediaRecord& out, int) {
    out.SetInt32(z4CC("type"), int(kMoVideo));
    if (m_hasFrame.load()) {
        out.SetInt32(kMoWidth, m_frameWidth.load());
        out.SetInt32(kMoHeight, m_frameHeight.load());
        out.SetInt32(kMoColourSpace, int(m_frameColour));
        return 0;
    }
    moMediaRecord placeholder;
    if (m_factory) m_factory->PendingData(placeholder, nullptr);
    if (placeholder.Width() >= 1 && placeholder.Height() >= 1) {
        out.SetInt32(kMoWidth, placeholder.Width());
        out.SetInt32(kMoHeight, placeholder.Height());
        out.SetInt32(kMoColourSpace, placeholder.ColourSpace());
    } else {
        out.SetInt32(kMoWidth, 1);
        out.SetInt32(kMoHeight, 1);
        out.SetInt32(kMoColourSpace, int(kYUV2));
    }
    return 0;
}

// ---- the factory

namespace {
std::mutex g_factoryLock;
roRPC_RendererFactoryMaker* g_factory = nullptr;
} // namespace

roRPC_RendererFactoryMaker* roRPC_RendererFactoryMaker::Default() {
    std::lock_guard<std::mutex> hold(g_factoryLock);
    // One whose last release runs now waits for this lock to leave: a new one is made.
    if (g_factory && g_factory->Concrete_AddRefUnlessZero() > 0) return g_factory;
    g_factory = new roRPC_RendererFactoryMaker;
    return g_factory;
}

roRPC_RendererFactoryMaker::roRPC_RendererFactoryMaker()
    : m_lock(zCritical::Factory(1)), m_placeholderFormat(new moMediaRecord) {}

roRPC_RendererFactoryMaker::~roRPC_RendererFactoryMaker() {
    {
        std::lock_guard<std::mutex> hold(g_factoryLock);
        if (g_factory == this) g_factory = nullptr;
    }
    delete m_placeholderFormat;
    delete m_lock;
}

int roRPC_RendererFactoryMaker::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXIRPC_Factory"))
        return GetInterface(static_cast<roXIPendingData*>(this), out);
    if (CompareInterfaceName(name, "roXIFactoryMold"))
        return GetInterface(static_cast<roXIFactoryMold*>(this), out);
    return xCUnknown::Concrete_QueryInterface(name, out);
}

void roRPC_RendererFactoryMaker::SetPendingDataImage(const void* image, int width, int height, int rowBytes) {
    if (!image || width <= 0 || height <= 0 || rowBytes < width * 4) return;
    zAutoCritical hold(m_lock);
    if (!m_placeholder.empty()) return;
    const auto* bytes = static_cast<const unsigned char*>(image);
    m_placeholder.assign(bytes, bytes + size_t(rowBytes) * size_t(height));
    *m_placeholderFormat = video_format(width, height, kRGBA, rowBytes);
}

void roRPC_RendererFactoryMaker::PendingData(moMediaRecord& format,
                                             const std::vector<unsigned char>** image) {
    zAutoCritical hold(m_lock);
    format = *m_placeholderFormat;
    // The picture is set once and never changed afterwards.
    if (image) *image = &m_placeholder;
}

void roRPC_RendererFactoryMaker::InitDescriptions() {
    zAutoCritical hold(m_lock);
    m_described = 0;
}

int roRPC_RendererFactoryMaker::GetNextDescription(zRecord& out) {
    zAutoCritical hold(m_lock);
    if (m_described < 0 || size_t(m_described) >= m_renderers.size()) return -1;
    const zString url = m_renderers[size_t(m_described)]->URL();
    out.SetCString("name", "rpc renderer");
    out.SetCString(z4CC("type"), "file");
    out.SetCString("url", url.Str());
    out.SetCString(z4CC("runi"), url.Str());
    ++m_described;
    return 0;
}

roRPC_Renderer* roRPC_RendererFactoryMaker::Find(const char* url) {
    if (!url) return nullptr;
    // A renderer whose last reference went is still listed until its destructor takes this
    // lock: its memory stays while the lock is held, and it is not handed out.
    zAutoCritical hold(m_lock);
    for (roRPC_Renderer* renderer : m_renderers)
        if (strcasecmp(renderer->URL().Str(), url) == 0 && renderer->Concrete_AddRefUnlessZero() > 0)
            return renderer;
    return nullptr;
}

void roRPC_RendererFactoryMaker::RendererDeleted(roRPC_Renderer* renderer) {
    zAutoCritical hold(m_lock);
    m_renderers.erase(std::remove(m_renderers.begin(), m_renderers.end(), renderer), m_renderers.end());
}

int roRPC_RendererFactoryMaker::CreateRenderer(const zRecord& description, zList<roRenderer*>& out,
                                               roBufferGroup* group, zMetricsXI* metrics, zRecord&,
                                               bool* handled, zRecord* extra) {
    const char* type = description.AsCString(z4CC("type"), nullptr);
    if (!type) return -1;
    const char* url = description.AsCString("url", nullptr);
    if (!url || !*url || std::strcmp(type, "rpc") != 0) return -1;
    if (handled) *handled = true;
    roRPC_Renderer* renderer = Find(url);
    if (!renderer) {
        // Made outside the lock: the connection check blocks for up to the time-out.
        auto* made =
            new roRPC_Renderer(group, url, description.AsInt32("timeout", 1), description.AsInt32("fps", 10),
                               description.AsCString("method", "SnapshotByDiffs"),
                               description.AsInt32("quality", 1), this, metrics);
        {
            // Another creation for the address may have finished meanwhile: one renderer an address.
            zAutoCritical hold(m_lock);
            renderer = Find(url);
            if (!renderer) {
                m_renderers.push_back(made);
                renderer = made;
                made = nullptr;
            }
        }
        if (made) made->Release();
    }
    out.Append(renderer);
    if (extra) extra->SetInt32(z4CC("mvid"), 1);
    return 0;
}
