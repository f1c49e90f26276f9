#include "AVCaptureDelegate.h"

#include "AVLog.h"
#include "KivcoreVideoUtil.h"
#include "corevideo/pxSurface.h"

#include <algorithm>

namespace AV {

namespace {
constexpr uint32_t kSurfaceFrame = cd::FourCC("iosr");
constexpr uint32_t kPCMBlock = cd::FourCC("fpcm");
} // namespace

// ---- pictures

VCaptureDelegate::VCaptureDelegate(Device* device) : _pDevice(device) {}

void VCaptureDelegate::setVideoDataArrivedCallback(HVP_VideoDataArrivedCallback callback, void* context) {
    std::lock_guard<std::recursive_mutex> hold(_callbackLock);
    _pVideoDataArriveCallback = callback;
    _pVideoDataArriveContext = context;
}

bool VCaptureDelegate::hasDataCallback() {
    std::lock_guard<std::recursive_mutex> hold(_callbackLock);
    return _pVideoDataArriveCallback && _pVideoDataArriveContext;
}

void VCaptureDelegate::setNotifySourceChange(HVP_SourceChangedCallback callback, void* context) {
    std::lock_guard<std::recursive_mutex> hold(_callbackLock);
    _pSourceChangeCallback = callback;
    _pSourceChangeContext = context;
}

pxSurface* VCaptureDelegate::copyPixelToIOSurface(const cd::PixelBuffer& pixels) {
    if (pixels.width <= 0 || pixels.height <= 0 || !pixels.base) return nullptr;
    pxSurfaceRef surface = nullptr;
    if (pxSurfaceCreate(pixels.width, pixels.height, pixels.pixelFormat, &surface) != 0 || !surface)
        return nullptr;
    if (pxSurfaceLock(surface, 0, nullptr) != 0) {
        pxSurfaceRelease(surface);
        return nullptr;
    }
    unsigned char* to = static_cast<unsigned char*>(pxSurfaceGetBaseAddress(surface));
    const int toStride = pxSurfaceGetBytesPerRow(surface);
    if (to && toStride > 0) {
        // Row by row: the surface lays out its rows its own way. Only the rows the
        // buffer holds whole are copied.
        const int row = std::min(toStride, pixels.bytesPerRow);
        int rows = 0;
        if (row > 0 && pixels.dataSize >= size_t(row))
            rows = int(std::min<size_t>(size_t(pixels.height),
                                        (pixels.dataSize - size_t(row)) / size_t(pixels.bytesPerRow) + 1));
        if (rows > 0)
            Orvelle::Kiv::KivcoreVideoUtil::FastCopyWithStride(pixels.base, row, rows, pixels.bytesPerRow, to,
                                                               toStride);
    }
    pxSurfaceUnlock(surface, 0, nullptr);
    return surface;
}

void VCaptureDelegate::didOutputSampleBuffer(const cd::SampleBuffer& sample) {
    if (!sample.image) return;
    const cd::PixelBuffer& image = *sample.image;
    float horizontal = 1, vertical = 1;
    if (image.hasAspect) {
        horizontal = image.aspectH;
        vertical = image.aspectV;
    }
    _videoBuffer.pixelFormat = kSurfaceFrame;
    _videoBuffer.width = image.width;
    _videoBuffer.height = image.height;
    _videoBuffer.lineStride = image.bytesPerRow;
    _videoBuffer.pixelAspectRatio = vertical != 0 ? horizontal / vertical : 1;
    _videoBuffer.timestamp = 0;
    _videoBuffer.flags = 1;
    pxSurfaceRef surface = copyPixelToIOSurface(image);
    if (!surface) return;
    uint32_t surfaceID = pxSurfaceGetID(surface);
    _videoBuffer.data = &surfaceID;
    {
        std::lock_guard<std::recursive_mutex> hold(_callbackLock);
        if (_pVideoDataArriveCallback && _pVideoDataArriveContext)
            _pVideoDataArriveCallback(_pVideoDataArriveContext, &_videoBuffer);
    }
    _videoBuffer.data = nullptr;
    pxSurfaceRelease(surface);
}

void VCaptureDelegate::didDropSampleBuffer() {
    AV_LOG(4, "Dropped a Frame!\n");
}

// ---- sound

cd::StreamDescription ACaptureDelegate::DestinationDescription() {
    return cd::Stereo16(44100.0);
}

ACaptureDelegate::ACaptureDelegate() : _destinationDescription(DestinationDescription()) {}

ACaptureDelegate::~ACaptureDelegate() = default;

void ACaptureDelegate::setAudioDataArrivedCallback(HVP_AudioDataArrivedCallback callback, void* context) {
    std::lock_guard<std::recursive_mutex> hold(_callbackLock);
    _pAudioDataArriveCallback = callback;
    _pAudioDataArriveContext = context;
}

bool ACaptureDelegate::hasDataCallback() {
    std::lock_guard<std::recursive_mutex> hold(_callbackLock);
    return _pAudioDataArriveCallback && _pAudioDataArriveContext;
}

void ACaptureDelegate::setNotifySourceChange(HVP_SourceChangedCallback callback, void* context) {
    std::lock_guard<std::recursive_mutex> hold(_callbackLock);
    _pSourceChangeCallback = callback;
    _pSourceChangeContext = context;
}

const char* ACaptureDelegate::GetAudioConverterErrorString(int status) {
    static const struct {
        uint32_t code;
        const char* text;
    } kTexts[] = {
        {cd::FourCC("!isr"), "Input Sample Rate out of Range"},
        {cd::FourCC("!osr"), "Output Sample Rate out of Range"},
        {cd::FourCC("!pkd"), "Missing Required Packet Description"},
        {cd::FourCC("!siz"), "Bad Property Size"},
        {cd::FourCC("fmt?"), "Format Not Supported"},
        {cd::FourCC("insz"), "Invalid Input Size"},
        {cd::FourCC("op??"), "Operation Not Supported"},
        {cd::FourCC("otsz"), "Invalid Output Size"},
        {cd::FourCC("prop"), "Property Not Supported"},
        {cd::FourCC("what"), "Unspecified Error"},
    };
    if (status == 0) return "";
    for (const auto& entry : kTexts)
        if (uint32_t(status) == entry.code) return entry.text;
    return "Unknown Error";
}

cd::AudioConverter* ACaptureDelegate::GetAudioConverter(const cd::StreamDescription& input,
                                                        const cd::StreamDescription& output) {
    if (fAudioConverter && fLastInputASDB == input) return fAudioConverter.get();
    fAudioConverter.reset();
    int status = 0;
    fAudioConverter = cd::AudioConverter::Make(input, output, &status);
    if (!fAudioConverter) {
        AV_LOG(4, "Failed to create PCM Audio Converter %ld\n", long(status));
        return nullptr;
    }
    ++_convertersMade;
    fLastInputASDB = input;
    return fAudioConverter.get();
}

void ACaptureDelegate::didOutputSampleBuffer(const cd::SampleBuffer& sample) {
    if (_timescale == -1) _timescale = sample.presentationTime.timescale;
    const cd::StreamDescription& input = sample.description;
    if (input.formatID != cd::kAudioLinearPCM) {
        AV_LOG(4, "Bad format or bogus ASBD!");
        return;
    }
    if (!sample.data || sample.length == 0) return;
    cd::AudioConverter* converter = GetAudioConverter(input, _destinationDescription);
    if (!converter) return;
    if (input.bytesPerFrame == 0) return;
    const bool planar = input.formatFlags & cd::kAudioFlagIsNonInterleaved;
    const size_t channels = planar ? std::max<uint32_t>(input.channelsPerFrame, 1) : 1;
    const size_t frames = sample.length / input.bytesPerFrame / channels;
    const size_t outputBytes = frames * _destinationDescription.bytesPerFrame;
    if (outputBytes == 0 || frames > size_t(INT32_MAX)) return;

    const void* data = sample.data;
    size_t length = sample.length;
    if (!(input == _destinationDescription)) {
        // The block's planes lie one after the other when the layout is not interleaved.
        std::vector<const void*> planes;
        const size_t plane = sample.length / channels;
        for (size_t c = 0; c < channels; ++c)
            planes.push_back(static_cast<const unsigned char*>(sample.data) + c * plane);
        if (_pOutputBuffer.size() < outputBytes) _pOutputBuffer.resize(outputBytes);
        size_t produced = 0;
        const int status = converter->Convert(planes.data(), int(planes.size()), int(frames),
                                              _pOutputBuffer.data(), outputBytes, &produced);
        if (status != 0) {
            AV_LOG(4, "%s", GetAudioConverterErrorString(status));
            return;
        }
        // A rate change makes fewer frames than came in: only what was made is handed over.
        if (produced == 0) return;
        data = _pOutputBuffer.data();
        length = produced;
    }
    _audioBuffer.sampleFormat = kPCMBlock;
    _audioBuffer.sampleRate = 44100;
    _audioBuffer.channels = 2;
    _audioBuffer.bitsPerSample = 16;
    _audioBuffer.dataSize = int32_t(length);
    _audioBuffer.timestamp = 0;
    _audioBuffer.flags = 0;
    _audioBuffer.data = const_cast<void*>(data);
    std::lock_guard<std::recursive_mutex> hold(_callbackLock);
    if (_pAudioDataArriveCallback && _pAudioDataArriveContext)
        _pAudioDataArriveCallback(_pAudioDataArriveContext, &_audioBuffer);
}

} // namespace AV
