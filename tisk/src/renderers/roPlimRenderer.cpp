#include "roPlimRenderer.h"

#include "moColourSpace.h"
#include "moFiles.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moStream.h"
#include "moXIStreamLoop.h"
#include "moYCbCrMatrix.h"
#include "roBuffer.h"
#include "roRenderPlug.h"
#include "roUtils.h"
#include "zAutoCritical.h"
#include "zCritical.h"

#include <cstring>

struct roPlimRenderer::FlowFunctors {
    FlowFunctors() : lock(zCritical::Factory(1)) {}
    ~FlowFunctors() { delete lock; }
    FlowFunctors(const FlowFunctors&) = delete;
    FlowFunctors& operator=(const FlowFunctors&) = delete;
    zCritical* lock;
    std::vector<roDataFlowFunctor*> list;
};

roPlimRenderer::roPlimRenderer(int track, moStream* stream, moMovie* movie, _ro_plim_time* shared)
    : m_track(track), m_stream(stream), m_movie(movie), m_flow(std::make_shared<FlowFunctors>()),
      m_formatLock(zCritical::Factory(0)) {
    if (shared) {
        shared->AddRef();
        m_times = shared;
    } else {
        m_times = new _ro_plim_time;
    }
}

roPlimRenderer::~roPlimRenderer() {
    m_times->Release();
    if (m_stream) m_stream->Release();
    if (m_movie) m_movie->Release();
    delete m_formatLock;
}

int roPlimRenderer::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "moXIStreamMarkers") || CompareInterfaceName(name, "moXIVideoSnapshot"))
        return m_stream->QueryInterface(name, out);
    if (CompareInterfaceName(name, "roXIDataFlowNotification"))
        return GetInterface(static_cast<roXIDataFlowNotification*>(this), out);
    if (out) *out = nullptr;
    return -1;
}

long long roPlimRenderer::Timescale() {
    return m_stream->Timescale();
}

long long roPlimRenderer::Duration() {
    return m_stream->Duration();
}

void roPlimRenderer::Sleep() {
    m_stream->Sleep();
}

void roPlimRenderer::Wake() {
    m_stream->Wake();
}

roRenderer* roPlimRenderer::Duplicate() {
    bool sequence = false;
    {
        zAutoCritical hold(m_formatLock);
        sequence = m_stream->EncodedFormat().AsBool(kMoSequence, false);
    }
    if (sequence) return duplicate_this();
    AddRef();
    return this;
}

roPlimRenderer* roPlimRenderer::duplicate_this() {
    moStream* stream = nullptr;
    if (m_movie->CreateReadStream(static_cast<unsigned>(m_track), &stream) != 0 || !stream) {
        if (stream) stream->Release();
        return nullptr;
    }
    m_movie->AddRef();
    auto* copy = new roPlimRenderer(m_track, stream, m_movie, m_times);
    copy->m_flow = m_flow;
    return copy;
}

bool roPlimRenderer::holds_current_sample(const roBuffer& buffer, const ro_render_settings& settings) const {
    return m_stream->LastSeekRendered() && buffer.m_lastUser == RendererID() &&
           m_stream->SampleForTime(settings.renderTime) == buffer.m_sampleNumber;
}

bool roPlimRenderer::ShouldCallCueForParameters(ro_render_plug* outputs, int count,
                                                ro_render_settings& settings) {
    if (!outputs || count < 1 || !outputs[0].buffer) return true;
    return !holds_current_sample(*outputs[0].buffer, settings);
}

bool roPlimRenderer::CanOutputFormat(const moMediaRecord& format) {
    moMediaRecord asked(format);
    zAutoCritical hold(m_formatLock);
    return m_stream->CanOutputFormat(asked, false) == 0;
}

long long roPlimRenderer::LastTime(ro_time_type type) {
    m_timesWanted = true;
    return type == 1 ? m_times->renderTime : m_times->localTime;
}

// A renderer that is not a sequence is shared by every ticker that shows it, each
// on its own thread, and a read may rewrite the formats the stream hands out by
// reference (a still picture's size): they are read under the format lock.
int roPlimRenderer::OutputFormat(moMediaRecord& out, int) {
    zAutoCritical hold(m_formatLock);
    out = m_stream->EncodedFormat();
    return 0;
}

int roPlimRenderer::ClassID() {
    return static_cast<int>(z4CC("Rplm"));
}

bool roPlimRenderer::DescribeReference(zRecord& out, bool brief) {
    if (brief) {
        out.SetInt32("stream_id", m_stream->ID());
    } else {
        m_movie->GetDescription(out);
        out.SetCString("type", "file");
    }
    return true;
}

unsigned roPlimRenderer::seek_flags(const ro_render_settings& settings) const {
    unsigned flags = 0;
    if ((settings.renderFlags & 0x168) != 0 || (settings.status & 0x200) != 0) flags |= 0x10;
    if ((settings.renderFlags & 0x120) != 0) flags |= 0x02;
    if ((settings.status & 0x800) != 0) flags |= 0x20;
    return flags;
}

int roPlimRenderer::seek_to_time(const ro_render_settings& settings) {
    const int result = m_stream->SeekToTime(settings.renderTime, seek_flags(settings));
    if (m_timesWanted) {
        m_times->renderTime = settings.renderTime;
        m_times->localTime = settings.localTime;
    }
    return result;
}

int roPlimRenderer::DoCue(ro_render_plug* outputs, int count, ro_render_settings& settings) {
    if (!outputs || count < 1 || !outputs[0].buffer) return -22;
    ro_render_plug& plug = outputs[0];
    roBuffer& buffer = *plug.buffer;
    const int kind = m_stream->EncodedFormat().MediaType();
    if (holds_current_sample(buffer, settings)) return 0;

    int sought = 0;
    {
        zAutoCritical hold(m_formatLock);
        if (settings.loopStart != m_loopStart || settings.loopEnd != m_loopEnd) tell_loop(settings);
        sought = seek_to_time(settings);
    }
    if (sought == -2001 && buffer.m_lastUser == RendererID() && buffer.m_sampleNumber > 0) return -2001;

    unsigned char* address = buffer.Lock();
    if (!address) return -2043;
    const int length = roUtils::CalculateBufferSize(buffer, buffer.SampleCount());
    if (kind != static_cast<int>(kMoAudio) && plug.format) {
        int rowBytes = buffer.BytesPerRow();
        if (rowBytes == 0) rowBytes = moColourSpace::BytesPerRow(buffer.Width(), buffer.ColourSpace(), false);
        plug.format->SetInt32(kMoBytesPerRow, rowBytes);
        zAutoCritical hold(m_formatLock);
        m_stream->SetFormat(*plug.format);
    }
    unsigned got = 0;
    int result = 0;
    moMediaRecord display;
    long long sample = 0;
    const unsigned readFlags = (settings.renderFlags & 0x120) != 0 ? 2u : 0u;
    {
        zAutoCritical hold(m_formatLock);
        const int frames = buffer.SampleCount();
        if (kind == static_cast<int>(kMoAudio) && settings.loopStart >= 0 &&
            settings.loopEnd > settings.loopStart && settings.renderTime < settings.loopEnd && frames > 0 &&
            settings.loopEnd - settings.renderTime < frames && length % frames == 0) {
            result = read_looping_audio(address, length, frames, settings);
            sample = m_stream->SampleForTime(settings.renderTime);
        } else {
            result = m_stream->ReadSample(address, static_cast<unsigned>(length), &got, readFlags);
            sample = m_stream->CurrentSample();
        }
        display = m_stream->DisplayFormat();
    }
    if (!m_stream->LastReadWrotePicture() && &buffer != m_lastBuffer) {
        // Nothing was written for this time: show black rather than stale memory.
        // An earlier frame, written while this one is still being decoded, stays.
        if (moColourSpace::IsYUVFormat(display.ColourSpace())) {
            static const unsigned char kBlack[16] = {0x80, 0x10, 0x80, 0x10, 0x80, 0x10, 0x80, 0x10,
                                                     0x80, 0x10, 0x80, 0x10, 0x80, 0x10, 0x80, 0x10};
            const int whole = length & ~3;
            for (int i = 0; i < whole; i += 4)
                std::memcpy(address + i, kBlack, 4);
        } else if (length > 0) {
            std::memset(address, 0, static_cast<size_t>(length));
        }
    }
    set_square_pixel_width_height(display.Width(), display.Height());
    // The texture upload decodes the pixels with the picture's own matrix.
    if (kind != static_cast<int>(kMoAudio))
        buffer.SetInt32(kMoYCbCrMatrix, display.AsInt32(kMoYCbCrMatrix, 0));
    m_lastBuffer = &buffer;
    buffer.Unlock();
    buffer.SetSampleNumber(sample);
    // A picture read again right after it was read into another buffer (two sessions showing
    // the renderer each got a buffer of their own), the same sample read for its time with the
    // same read flags into the same format, is the same picture: both buffers carry one stamp,
    // so a pass drawing from either knows it unchanged. The way it was sought does not name
    // another picture once the stream read the one for the time (holds_current_sample takes a
    // buffer so too). Anything else read in between, or a read that wrote no picture or another
    // one than the time's, gives the next picture a new stamp.
    const written_picture now{sample,
                              readFlags,
                              got,
                              length,
                              buffer.Width(),
                              buffer.Height(),
                              buffer.ColourSpace(),
                              buffer.BytesPerRow() != 0
                                  ? buffer.BytesPerRow()
                                  : moColourSpace::BytesPerRow(buffer.Width(), buffer.ColourSpace(), false),
                              display.Width(),
                              display.Height(),
                              display.ColourSpace(),
                              display.AsInt32(kMoYCbCrMatrix, 0)};
    if (kind != static_cast<int>(kMoAudio) && result == 0 && m_stream->LastReadWrotePicture() &&
        m_stream->LastSeekRendered()) {
        if (m_stamp == 0 || !(now == m_stamped)) m_stamp = roBuffer::NewContentStamp();
        m_stamped = now;
        buffer.SetContentStamp(m_stamp);
    } else {
        m_stamp = 0;
    }
    return result;
}

// A stream that can prepare the start of a loop is told the loop (and when it ends).
void roPlimRenderer::tell_loop(const ro_render_settings& settings) {
    m_loopStart = settings.loopStart;
    m_loopEnd = settings.loopEnd;
    void* found = nullptr;
    if (m_stream->QueryInterface("moXIStreamLoop", &found) != 0 || !found) return;
    auto* loop = static_cast<moXIStreamLoop*>(found);
    loop->SetLoop(m_loopStart, m_loopEnd);
    loop->Release();
}

int roPlimRenderer::read_looping_audio(unsigned char* address, int length, int frames,
                                       const ro_render_settings& settings) {
    const int bytesPerFrame = length / frames;
    const int flags = (settings.renderFlags & 0x120) != 0 ? 2 : 0;
    long long position = settings.renderTime;
    int done = 0;
    int result = 0;
    // The stream was sought to the render time; each later piece starts at the loop's start.
    while (done < frames) {
        if (done > 0) m_stream->SeekToTime(settings.loopStart, seek_flags(settings));
        const long long left = settings.loopEnd - position;
        const int n = left < frames - done ? static_cast<int>(left) : frames - done;
        unsigned got = 0;
        const int r = m_stream->ReadSample(address + static_cast<ptrdiff_t>(done) * bytesPerFrame,
                                           static_cast<unsigned>(n * bytesPerFrame), &got, flags);
        if (r < 0 && result == 0) result = r;
        done += n;
        position = settings.loopStart;
    }
    return result;
}

void roPlimRenderer::set_square_pixel_width_height(int width, int height) {
    zAutoCritical hold(m_flow->lock);
    if (width == m_squareWidth && height == m_squareHeight) return;
    m_squareWidth = width;
    m_squareHeight = height;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    for (size_t i = 0; i < m_flow->list.size(); ++i)
        m_flow->list[i]->DataFlowSetSquarePixelWidthHeight(width, height, aspect);
}

void roPlimRenderer::InstallDataFlowFunctor(roDataFlowFunctor* functor) {
    if (!functor) return;
    zAutoCritical hold(m_flow->lock);
    m_flow->list.push_back(functor);
}

roDataFlowFunctor* roPlimRenderer::RemoveDataFlowFunctor(int id) {
    zAutoCritical hold(m_flow->lock);
    for (auto it = m_flow->list.begin(); it != m_flow->list.end(); ++it) {
        if ((*it)->ID() != id) continue;
        roDataFlowFunctor* found = *it;
        m_flow->list.erase(it);
        return found;
    }
    return nullptr;
}

bool roPlimRenderer::HasDataFlowFunctor() {
    zAutoCritical hold(m_flow->lock);
    return !m_flow->list.empty();
}

roXIFactoryMold* roPlimRenderer::FactoryMaker(const zRecord& settings, moAppFunctions& app) {
    return new roPlimFactoryMaker(settings, app);
}

roPlimFactoryMaker::roPlimFactoryMaker(const zRecord& settings, moAppFunctions& app) : m_app(app) {
    m_settings.Copy(settings, true, false);
}

int roPlimFactoryMaker::GetNextDescription(zRecord& out) {
    if (m_descriptions > 0) return -2044;
    out.SetCString("name", "plim renderer");
    out.SetCString(z4CC("type"), "file");
    ++m_descriptions;
    return 0;
}

int roPlimFactoryMaker::CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*,
                                       zMetricsXI*, zRecord&, bool* handled, zRecord* extra) {
    const char* type = description.AsCString(z4CC("type"), nullptr);
    if (!type) return -2045;
    const char* url = description.AsCString("url", nullptr);
    if (!url) return -2046;
    if (std::strcmp(type, "file") != 0) return -2047;
    // Every file is this mold's, even one it cannot open.
    if (handled) *handled = true;

    moMovie* movie = nullptr;
    const int loaded = moFiles::LoadFile(url, &movie, m_settings, m_app);
    if (loaded != 0 || !movie) {
        if (movie) movie->Release();
        return loaded;
    }
    int made = 0;
    bool haveVideo = false;
    const unsigned tracks = movie->CountTracks();
    for (unsigned j = 0; j < tracks; ++j) {
        moStream* stream = nullptr;
        const int err = movie->CreateReadStream(j, &stream);
        if (err == -1255) {
            if (stream) stream->Release();
            break;
        }
        if (err != 0 || !stream) {
            if (stream) stream->Release();
            continue;
        }
        if (stream->EncodedFormat().MediaType() == static_cast<int>(kMoVideo)) {
            if (haveVideo) {
                stream->Release();
                continue;
            }
            haveVideo = true;
        }
        // The first renderer takes the reference the load gave.
        if (made > 0) movie->AddRef();
        out.Append(new roPlimRenderer(static_cast<int>(j), stream, movie, nullptr));
        ++made;
    }
    if (made == 0) {
        movie->Release();
        return -2047;
    }
    if (extra) movie->GetDescription(*extra);
    return 0;
}
