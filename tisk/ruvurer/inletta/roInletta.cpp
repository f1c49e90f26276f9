#include "roInletta.h"

#include "CByteArray.h"
#include "KivcoreCreate.h"
#include "KivcoreVideoUtil.h"
#include "Media/CLockedDataReference.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoConverters/CVideoConverter.h"
#include "Media/PropertyKeys.h"
#include "moMediaRecord.h"
#include "roBlackmagicDecklink.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "roInlettaRenderers.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zRecord.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Orvelle::Kiv;

namespace {

constexpr uint32_t k2vuy = dlFourCC("2vuy");
constexpr uint32_t kBlank = 0x00800080;

// The picture into the buffer: whole when the rows are as long, else row by
// row over the picture's width.
void CopyPicture(roBuffer2* to, int width, int height, int rowBytes, const uint8_t* data) {
    uint8_t* into = to->GetStorage();
    const int toRow = to->BytesPerRow();
    const int rows = std::min(height, to->Height());
    if (!data || rows <= 0) return;
    const int line = toRow == rowBytes && rows == height
                         ? rowBytes
                         : int(std::min<int64_t>(int64_t(width) * 2, std::min(toRow, rowBytes)));
    if (line > 0) KivcoreVideoUtil::FastCopyWithStride(data, line, rows, rowBytes, into, toRow);
}

// True when `given` begins, case-insensitively, with all of `own`.
bool SameOver(const char* given, const char* own) {
    return strncasecmp(given, own, std::strlen(own)) == 0;
}

} // namespace

bool roInlettaDeviceID(dlDevice* device, int position, std::string& id) {
    char* name = nullptr;
    if (!device || device->GetModelName(&name) != dlOK || !name) return false;
    char model[64];
    std::snprintf(model, sizeof model, "%s", name);
    std::free(name);
    char text[96];
    std::snprintf(text, sizeof text, "%s_%d", model, position);
    id = text;
    return true;
}

roInletta::roInletta()
    : zSignalThread(4), m_videoLock(zCritical::Factory(1)), m_queueLock(zCritical::Factory(1)),
      m_rendererLock(zCritical::Factory(1)), m_format(new moMediaRecord(static_cast<int>(kMoVideo))),
      m_mode(dlDisplayModeUnknown), m_configuration(new zRecord) {
    m_format->SetInt32(kMoWidth, 320);
    m_format->SetInt32(kMoHeight, 240);
    m_format->SetInt32(kMoColourSpace, static_cast<int>(k2vuy));
    SignalThread_Start();
}

roInletta::~roInletta() {
    SignalThread_Stop();
    if (m_video) m_video->Release();
    if (m_audio) m_audio->Release();
    if (m_filling) m_filling->Release();
    ReleaseConverters();
    if (m_decklink) {
        m_decklink->Close();
        m_decklink->Release();
    }
    for (InputFrameBuffer* frame : m_queue) {
        if (frame->buffer) frame->buffer->Release();
        delete frame;
    }
    for (InputFrameBuffer* frame : m_spare)
        delete frame;
    if (roBufferGroup2* group = m_group.load()) group->Release();
    delete m_videoLock;
    delete m_queueLock;
    delete m_rendererLock;
}

int roInletta::Open(const zRecord& configuration) {
    if (dlIterator* devices = CreateDeckLinkIteratorInstance()) {
        const char* wanted = configuration.AsCString("usn", nullptr);
        int position = 1;
        dlDevice* device = nullptr;
        while (devices->Next(&device) == dlOK && device) {
            std::string id;
            if (roInlettaDeviceID(device, position, id)) {
                ++position;
                if (!wanted || id == wanted) {
                    zRecord corrected;
                    std::string format;
                    if (CheckConfigValidity(configuration, corrected)) {
                        format = configuration.AsCString("format", "");
                    } else {
                        format = corrected.AsCString("format", "");
                        m_configuration->Copy(corrected, true, false);
                    }
                    if (!m_decklink) m_decklink = new roBlackmagicDecklink(this, device, format.c_str());
                    std::string name;
                    m_decklink->DisplayModeToString(m_decklink->CurrentMode(), name);
                }
            }
            device->Release();
            device = nullptr;
        }
        devices->Release();
    }
    return m_decklink ? m_decklink->Open() : -1;
}

void roInletta::Close() {
    if (!m_decklink) return;
    m_decklink->Close();
    m_decklink->Release();
    m_decklink = nullptr;
}

int roInletta::DecideDeinterlacing(int setting) const {
    if (setting != 0) return setting;
    if (!m_interlaced) return 0;
    const int current = m_deinterlace;
    return current != 0 ? current : 1;
}

bool roInletta::CheckConfigValidity(const zRecord& configuration, zRecord& corrected) {
    corrected.Copy(configuration, true, false);
    bool valid = true;
    for (const char* key : {"usn", "format"}) {
        const char* own = m_configuration->AsCString(key, "");
        if (!SameOver(configuration.AsCString(key, ""), own)) {
            corrected.SetCString(key, own);
            valid = false;
        }
    }
    const int decided = DecideDeinterlacing(configuration.AsInt32("use_deinterlacing", 0));
    if (m_formatSetUp) {
        corrected.SetInt32("use_deinterlacing", decided);
        valid = false;
    }
    corrected.SetBool("autoDiscovered", true);
    return valid;
}

roInlettaVideoRenderer* roInletta::CreateVideoRenderer(roBufferGroup2& group, roSourcesPluginMethods* methods,
                                                       const char* sourceID) {
    zAutoCritical hold(m_videoLock);
    if (!m_video) {
        m_video = new roInlettaVideoRenderer(group, methods, sourceID);
        group.AddRef();
        m_group.store(&group);
        // A first, black picture until the card delivers.
        roBuffer2* buffer = nullptr;
        if (group.CreateBuffer(*m_format, 1, 0, &buffer) == 0 && buffer) {
            m_filling = buffer;
            InitWorkingBufferColor(kBlank);
            m_video->SetBuffer(buffer);
            m_filling = nullptr;
        }
    }
    m_video->AddRef();
    return m_video;
}

roInlettaAudioRenderer* roInletta::CreateAudioRenderer(roBufferGroup2& group) {
    zAutoCritical hold(m_rendererLock);
    if (!m_audio) m_audio = new roInlettaAudioRenderer(group);
    m_audio->AddRef();
    return m_audio;
}

InputFrameBuffer* roInletta::TakeFrameBuffer() {
    zAutoCritical hold(m_queueLock);
    if (m_spare.empty()) return new InputFrameBuffer;
    InputFrameBuffer* frame = m_spare.back();
    m_spare.pop_back();
    return frame;
}

void roInletta::RecycleFrame(InputFrameBuffer* frame) {
    if (frame->buffer) {
        frame->buffer->Release();
        frame->buffer = nullptr;
    }
    zAutoCritical hold(m_queueLock);
    if (m_spare.size() < 2)
        m_spare.push_back(frame);
    else
        delete frame;
}

void roInletta::AddFrame(InputFrameBuffer* frame) {
    {
        zAutoCritical hold(m_queueLock);
        m_queue.push_front(frame);
    }
    SignalThread_Signal();
}

void roInletta::CaptureFrame(uint32_t displayMode, int width, int height, int rowBytes,
                             const uint8_t* bytes) {
    InputFrameBuffer* frame = TakeFrameBuffer();
    frame->displayMode = displayMode;
    frame->rowBytes = rowBytes;
    frame->width = width;
    frame->height = height;
    roBuffer2* buffer = nullptr;
    roBufferGroup2* group = m_group.load();
    if (group && !m_keepSource.load()) {
        // The group keeps no state of its own: a buffer may be made on any thread.
        moMediaRecord format(static_cast<int>(kMoVideo));
        format.SetInt32(kMoWidth, width);
        format.SetInt32(kMoHeight, height);
        format.SetInt32(kMoColourSpace, static_cast<int>(k2vuy));
        if (group->CreateBuffer(format, 1, 0, &buffer) != 0) buffer = nullptr;
        if (buffer && (buffer->Height() < height || buffer->BytesPerRow() < width * 2 ||
                       size_t(buffer->StorageSize()) < size_t(buffer->BytesPerRow()) * size_t(height))) {
            buffer->Release();
            buffer = nullptr;
        }
    }
    if (buffer) {
        CopyPicture(buffer, width, height, rowBytes, bytes);
        frame->buffer = buffer;
    } else {
        frame->data.assign(bytes, bytes + size_t(rowBytes) * size_t(height));
    }
    AddFrame(frame);
}

void roInletta::SetAudioBuffer(const void* data, int bytes) {
    zAutoCritical hold(m_rendererLock);
    if (m_audio) m_audio->OnReceive(data, bytes, 48000, kRoPcmLittleEndian);
}

void roInletta::SignalThread_Tick() {
    InputFrameBuffer* frame = nullptr;
    bool dropped = false;
    {
        zAutoCritical hold(m_queueLock);
        if (m_queue.empty()) return;
        frame = m_queue.back();
        m_queue.pop_back();
        // Only the newest frame is shown: drop one of the older ones per signal.
        dropped = !m_queue.empty();
    }
    if (dropped) {
        RecycleFrame(frame);
        return;
    }
    // The renderers may be created meanwhile on the host's thread.
    zAutoCritical hold(m_videoLock);
    if (!m_formatSetUp) {
        m_mode = frame->displayMode;
        m_formatSetUp = true;
        if (m_video) m_video->SetSize(frame->width, frame->height);
        if (m_decklink) {
            const roInlettaMode* mode = roInlettaFindMode(m_decklink->CurrentMode());
            if (mode && mode->interlaced) {
                m_interlaced = true;
                BuildConverters(frame->width, frame->height);
            } else {
                m_interlaced = false;
                m_deinterlace = 0;
            }
        } else {
            m_deinterlace = 0;
        }
    }
    const bool real = SetVideoBuffer(*frame);
    m_keepSource.store(m_interlaced && m_deinterlace == 1 && m_deinterlacer);
    if (real && m_video) {
        m_video->RealFrameHasArrived();
        if (m_renewThumbnails && m_video->ThumbnailRequests() > 0) {
            m_video->InitThumbnail();
            m_renewThumbnails = false;
        }
    }
    RecycleFrame(frame);
}

void roInletta::InitWorkingBufferColor(uint32_t word) {
    if (!m_filling) return;
    uint32_t* words = reinterpret_cast<uint32_t*>(m_filling->GetStorage());
    const size_t count = size_t(m_filling->Height()) * size_t(m_filling->BytesPerRow() / 4);
    if (size_t(m_filling->StorageSize()) < count * 4) return;
    for (size_t i = 0; i < count; ++i)
        words[i] = word;
}

void roInletta::FillRowEnds(int width, uint32_t word) {
    if (!m_filling) return;
    uint8_t pattern[4];
    std::memcpy(pattern, &word, 4);
    uint8_t* bytes = m_filling->GetStorage();
    const size_t row = size_t(m_filling->BytesPerRow());
    // As far as InitWorkingBufferColor fills.
    const size_t end = size_t(m_filling->Height()) * (row / 4) * 4;
    if (size_t(m_filling->StorageSize()) < end) return;
    for (size_t start = 0; start < end; start += row)
        for (size_t at = start + size_t(width) * 2; at < std::min(start + row, end); ++at)
            bytes[at] = pattern[at % 4];
}

bool roInletta::SetVideoBuffer(InputFrameBuffer& frame) {
    const int width = frame.width, height = frame.height;
    // The bytes the card's thread copied: in a render buffer or kept apart.
    roBuffer2* filled = frame.buffer;
    frame.buffer = nullptr;
    const uint8_t* data = filled ? filled->GetStorage() : frame.data.data();
    const int rowBytes = filled ? filled->BytesPerRow() : frame.rowBytes;
    const bool deinterlace = m_interlaced && m_deinterlace == 1 && data && m_deinterlacer;
    bool real = true;
    bool copied = false;
    if (m_video && !m_filling) {
        if (width) m_format->SetInt32(kMoWidth, width);
        if (height) m_format->SetInt32(kMoHeight, height);
        if (filled && !deinterlace) {
            m_filling = filled;
            filled = nullptr;
            copied = true;
        } else {
            m_video->Group().CreateBuffer(*m_format, 1, 0, &m_filling);
        }
        if (m_filling && (width != m_lastWidth || height != m_lastHeight)) {
            m_lastWidth = width;
            m_lastHeight = height;
            // The first buffer of a size is blank where the picture does not reach.
            if (!copied)
                InitWorkingBufferColor(kBlank);
            else if (m_filling->BytesPerRow() != frame.rowBytes)
                FillRowEnds(width, kBlank);
            if (width == 0 && height == 0)
                real = false;
            else
                m_video->SetSize(width, height);
        }
    }
    if (m_filling && deinterlace) {
        Deinterlace(width, height, rowBytes, data); // a failure leaves the buffer as it was
    } else if (m_filling && !copied) {
        CopyPicture(m_filling, width, height, rowBytes, data);
    }
    if (m_filling) {
        m_video->SetBuffer(m_filling);
        m_filling = nullptr;
    }
    if (filled) filled->Release();
    return real;
}

void roInletta::DisplayModeChanged(uint32_t code) {
    SignalThread_Stop();
    m_mode = code;
    std::string name;
    DisplayModeToString(name);
    m_configuration->SetCString("format", name.c_str());
    if (m_decklink) {
        const roInlettaMode* mode = roInlettaFindMode(m_decklink->CurrentMode());
        m_interlaced = mode && mode->interlaced;
    }
    if (m_deinterlacer) ReleaseConverters();
    m_formatSetUp = false;
    m_renewThumbnails = true;
    m_deinterlace = DecideDeinterlacing(m_configuration->AsInt32("use_deinterlacing", 0));
    SignalThread_Start();
}

void roInletta::DisplayModeToString(std::string& name) {
    name.clear();
    if (!m_decklink) return;
    m_decklink->DisplayModeToString(m_decklink->CurrentMode(), name);
    m_displayWidth = m_decklink->Width();
    m_displayHeight = m_decklink->Height();
}

bool roInletta::SetNewDisplayFormat(const char* name) {
    if (!m_decklink) return false;
    const bool changed = m_decklink->SetNewDisplayFormat(name);
    DisplayModeChanged(m_decklink->CurrentMode());
    return changed;
}

void roInletta::UpdateGlass2(const char* name, int deinterlace) {
    if (m_factory) m_factory->ForceUpdateGlass2(name, deinterlace);
}

void roInletta::UpdateGlass() {
    if (m_factory) m_factory->ForceUpdateGlass();
}

bool roInletta::GetInterlaced() {
    if (!m_decklink) return false;
    m_mode = m_decklink->CurrentMode();
    const roInlettaMode* mode = roInlettaFindMode(m_mode);
    m_interlaced = mode && mode->interlaced;
    return m_interlaced;
}

void roInletta::ClearFactoryGlassRef() {
    if (m_factory) m_factory->ClearGlass();
}

namespace {

CVideoConverter* MakeConverter(uint32_t id, uint32_t from, uint32_t to, int width, int height, int fieldOrder,
                               bool deinterlace) {
    RObject<CVideoConverter> converter;
    CreateVideoConverter(converter, id);
    RObject<CVideoProperties> input;
    CreateVideoProperties(input);
    if (!converter.ObjectPointer() || !input.ObjectPointer()) return nullptr;
    input->SetFormat(from);
    input->SetWidth(width);
    input->SetHeight(height);
    input->SetFieldOrder(fieldOrder);
    if (converter->SetInputProperties(input.ObjectPointer()) < 0) return nullptr;
    if (deinterlace && converter->SetProperty(CodeBookProperty::DeinterlacerMode, int32_t(1)) < 0)
        return nullptr;
    if (converter->SetOutputFormat(to) < 0 || converter->Begin() < 0) return nullptr;
    CVideoConverter* made = converter.ObjectPointer();
    made->AddRef();
    return made;
}

void Drop(CVideoConverter*& converter) {
    if (!converter) return;
    converter->End();
    converter->Release();
    converter = nullptr;
}

// The converted picture, or null.
CVideoSample* Run(CVideoConverter* converter, CVideoSample* input) {
    CVideoSample* output = nullptr;
    if (converter->Convert(input, output) < 0) {
        if (output) output->Release();
        return nullptr;
    }
    return output;
}

} // namespace

void roInletta::ReleaseConverters() {
    Drop(m_toPlanar);
    Drop(m_toPacked);
    Drop(m_deinterlacer);
}

void roInletta::BuildConverters(int width, int height) {
    ReleaseConverters();
    const uint32_t uyvy = dlFourCC("UYVY"), i422 = dlFourCC("I422");
    m_toPlanar = MakeConverter(dlFourCC("vfc "), uyvy, i422, width, height, 2, false);
    if (m_toPlanar) m_toPacked = MakeConverter(dlFourCC("vfc "), i422, uyvy, width, height, 1, false);
    if (m_toPacked) m_deinterlacer = MakeConverter(dlFourCC("vdic"), i422, i422, width, height, 2, true);
    if (!m_deinterlacer) ReleaseConverters();
}

bool roInletta::Deinterlace(int width, int height, int rowBytes, const uint8_t* data) {
    RObject<CByteArray> bytes;
    CreateByteArray(bytes, rowBytes * height, const_cast<uint8_t*>(data));
    RObject<CPixelBufferDataReference> reference;
    CreateVideoDataReference(reference, bytes, rowBytes);
    RObject<CVideoSample> sample;
    CreateVideoSample(sample, 0, 0, 0);
    if (!sample.ObjectPointer() || !reference.ObjectPointer()) return false;
    sample->SetDataReference(reference.ObjectPointer());
    RObject<CVideoSample> planar(Run(m_toPlanar, sample.ObjectPointer()));
    if (!planar.ObjectPointer()) return false;
    RObject<CVideoSample> clean(Run(m_deinterlacer, planar.ObjectPointer()));
    if (!clean.ObjectPointer()) return false;
    RObject<CVideoSample> packed(Run(m_toPacked, clean.ObjectPointer()));
    if (!packed.ObjectPointer()) return false;
    RObject<CLockedDataReference> locked(packed->GetLockedDataReference());
    if (!locked.ObjectPointer() || !locked->GetData()) return false;
    const int sourceRow = locked->GetLength() / height;
    if (sourceRow < width * 2) return false;
    KivcoreVideoUtil::FastCopyYUV(locked->GetData(), width, std::min(height, m_filling->Height()), sourceRow,
                                  m_filling->GetStorage(), m_filling->BytesPerRow());
    return true;
}
