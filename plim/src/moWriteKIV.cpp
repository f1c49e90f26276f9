#include "moWriteKIV.h"

#include "CByteArray.h"
#include "KivcoreCreate.h"
#include "Media/Asset/CAssetWriter.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/ContainerProperties.h"
#include "Media/Filter/VideoCompressors/CVideoCompressor.h"
#include "Media/Filter/VideoConverters/CVideoConverter.h"
#include "Media/PropertyKeys.h"
#include "moAudioConverter.h"
#include "moKIVBuffers.h"
#include "moKivAudio.h"
#include "moMediaIDs.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zFileStream.h"
#include "zTime.h"

#include <strings.h>
#include <unistd.h>

using namespace Orvelle::Kiv;

namespace {

constexpr int kFailed = -1006;
constexpr int kTries = 3;
constexpr int kBusySleepMicros = 10000;

// Names compare without case; a missing or empty text matches nothing.
bool Same(const char* text, const char* name) {
    return text != nullptr && text[0] != '\0' && strcasecmp(text, name) == 0;
}

bool Enabled(const moMediaRecord& format) {
    return !format.IsEmpty() && format.AsBool(kMoEnabled, false);
}

} // namespace

moWriteKIV::moWriteKIV()
    : fAudioLock(zCritical::Factory(0)), fVideoLock(zCritical::Factory(0)), fInitLock(zCritical::Factory(0)) {
}

moWriteKIV::~moWriteKIV() {
    Close();
    delete fAudioConverter;
    if (fPixelConverter.ObjectPointer() != nullptr) fPixelConverter->End();
    fPixelConverter = nullptr;
    delete fAudioLock;
    delete fVideoLock;
    delete fInitLock;
}

bool moWriteKIV::Open(const char* path, int movieRate, int64_t seconds) {
    fMovieRate = movieRate;
    fTrackSeconds = seconds;
    CreateAssetWriter(fAssetWriter);
    if (fAssetWriter.ObjectPointer() == nullptr) return false;
    const int result = fAssetWriter->Create(FourCharCode("mov "), path);
    if (result >= 0 && path != nullptr && access(path, F_OK) != 0) {
        zFileStream file(path, 2);
        if (file.Open() == 0) file.Close();
    }
    return result >= 0;
}

int moWriteKIV::InitializeVideo() {
    RObject<CVideoProperties> video;
    CreateVideoProperties(video);
    const int64_t timescale = fEncodedVideo.AsInt64(kMoTimescale, 0);
    video->SetTimeScale(timescale);
    video->SetWidth(fEncodedVideo.Width());
    video->SetHeight(fEncodedVideo.Height());
    const float fps = fEncodedVideo.AsFloat(kMoFPS, 0);
    video->SetFrameDuration(fps > 0 ? static_cast<int64_t>(static_cast<float>(timescale) / fps) : 0);
    switch (static_cast<uint32_t>(fSourceVideo.ColourSpace())) {
    case FourCharCode("2vuy"):
        video->SetFormat(FourCharCode("UYVY"));
        break;
    case FourCharCode("yuvs"):
        video->SetFormat(FourCharCode("YUYV"));
        break;
    case FourCharCode("rgb "):
    case FourCharCode("rgba"):
        video->SetFormat(FourCharCode("BGRA"));
        break;
    default:
        break;
    }
    uint32_t inputFormat = video->GetFormat();
    RObject<CVideoProperties> output;
    CreateVideoProperties(output, video.ObjectPointer());
    const char* codec = fEncodedVideo.AsCString(kMoCodecName, nullptr);
    const char* quality = fEncodedVideo.AsCString("codec_quality", nullptr);
    uint32_t outputFormat = 0;
    uint32_t compressorId = 0;
    bool jpeg = false;
    if (Same(codec, "ProRes")) {
        outputFormat = Same(quality, "prores_422_proxy") ? FourCharCode("apco")
                       : Same(quality, "prores_422_lt")  ? FourCharCode("apcs")
                       : Same(quality, "prores_422_hq")  ? FourCharCode("apch")
                       : Same(quality, "prores_4444")    ? FourCharCode("ap4h")
                                                         : FourCharCode("apcn");
        compressorId = FourCharCode("vtbx");
        fCompressedVideo = true;
    } else if (Same(codec, "MJPEG")) {
        jpeg = true;
        fCompressedVideo = true;
        CreateVideoConverter(fPixelConverter, FourCharCode("vfc "));
        if (fPixelConverter.ObjectPointer() == nullptr) return kFailed;
        if (fPixelConverter->SetInputProperties(video.ObjectPointer()) < 0 ||
            fPixelConverter->SetOutputFormat(FourCharCode("I422")) < 0 || fPixelConverter->Begin() < 0)
            return kFailed;
        inputFormat = FourCharCode("I422");
        outputFormat = FourCharCode("jpeg");
        compressorId = FourCharCode("mjpg");
    } else {
        // The frames go into the file as they come: a writer without a
        // compressor, in the frames' own format.
        outputFormat = inputFormat;
    }
    output->SetFormat(outputFormat);
    if (compressorId != 0) {
        RObject<CAssetVideoCompressor> compressor;
        CreateAssetVideoCompressor(compressor, output.ObjectPointer(), compressorId);
        if (compressor.ObjectPointer() == nullptr) return RESULT_ERROR;
        if (compressor->SetFormat(inputFormat) < 0) return kFailed;
        if (jpeg) {
            RObject<CVideoCompressor> component(compressor->GetCompressor());
            if (component.ObjectPointer() == nullptr) return kFailed;
            const int32_t value = Same(quality, "mjpeg_best")     ? 98
                                  : Same(quality, "mjpeg_high")   ? 88
                                  : Same(quality, "mjpeg_medium") ? 75
                                  : Same(quality, "mjpeg_low")    ? 55
                                                                  : 100;
            if (component->SetProperty(CodeBookProperty::JpegCompressorQuality, 4,
                                       reinterpret_cast<const unsigned char*>(&value)) < 0)
                return kFailed;
        }
        fVideoWriter = compressor;
    } else {
        CreateAssetVideoWriter(fVideoWriter, output.ObjectPointer());
        if (fVideoWriter->SetFormat(inputFormat) < 0) return kFailed;
    }
    if (fAssetWriter->AddVideoWriter(fVideoWriter.ObjectPointer()) < 0) return kFailed;
    RObject<CContainerWriter> container(fVideoWriter->GetContainerWriter());
    const unsigned char on = 1;
    if (container->SetProperty(ContainerWriterProperty::Mpeg4FastStart, 1, &on) < 0 ||
        container->SetProperty(ContainerWriterProperty::Mpeg4TrimAudio, 1, &on) < 0)
        return kFailed;
    if (fMovieRate != 0 && container->SetProperty(ContainerWriterProperty::Mpeg4MoovRate, 4,
                                                  reinterpret_cast<const unsigned char*>(&fMovieRate)) < 0)
        return kFailed;
    return fVideoWriter->Begin() < 0 ? kFailed : 0;
}

int moWriteKIV::InitializeAudio() {
    RObject<CAudioProperties> audio;
    if (KivAudioPropertiesFromMediaRecord(fEncodedAudio, audio) < 0) return RESULT_ERROR;
    // Whatever source was set, the writer takes 44.1 kHz stereo 16-bit PCM.
    fSourceAudio = fEncodedAudio;
    fSourceAudio.SetInt64(kMoTimescale, 44100);
    fSourceAudio.SetInt32(z4CC("msmr"), 44100);
    fSourceAudio.SetInt32(z4CC("mcha"), 2);
    fSourceAudio.SetInt32(z4CC("mbps"), 16);
    if (moAudioConverter::NeedsConversion(fSourceAudio, fEncodedAudio)) {
        fAudioConverter = moAudioConverter::Factory();
        if (fAudioConverter == nullptr || fAudioConverter->Init(fSourceAudio, fEncodedAudio) < 0)
            return RESULT_ERROR;
        const int bytes =
            fEncodedAudio.BitsPerSample() / 8 * fEncodedAudio.Channels() * (fEncodedAudio.SampleRate() / 2);
        fConversion.assign(static_cast<size_t>(bytes > 0 ? bytes : 0), 0);
    }
    fBytesPerPacket = audio->GetBytesPerPacket();
    CreateAssetAudioWriter(fAudioWriter, audio.ObjectPointer());
    if (fAudioWriter.ObjectPointer() == nullptr) return kFailed;
    if (fAudioWriter->SetFormat(audio->GetFormat()) < 0) return kFailed;
    if (fAssetWriter->AddAudioWriter(fAudioWriter.ObjectPointer()) < 0) return kFailed;
    const int begun = fAudioWriter->Begin();
    return begun < 0 && begun != RESULT_NOT_SUPPORTED ? kFailed : 0;
}

int moWriteKIV::CompleteInitialization() {
    zAutoCritical init(fInitLock);
    zAutoCritical audioLock(fAudioLock);
    zAutoCritical videoLock(fVideoLock);
    if (fAssetWriter.ObjectPointer() == nullptr) return -1;
    if (fInitialized) return 0;
    if (!fSourceVideo.IsEmpty() && Enabled(fEncodedVideo) && fVideoWriter.ObjectPointer() == nullptr &&
        InitializeVideo() < 0)
        return kFailed;
    if (!fSourceAudio.IsEmpty() && Enabled(fEncodedAudio) && fAudioWriter.ObjectPointer() == nullptr &&
        InitializeAudio() < 0)
        return kFailed;
    const int64_t seconds = fTrackSeconds == -1 ? 46800 : fTrackSeconds;
    if (fAudioWriter.ObjectPointer() != nullptr) {
        RObject<CAudioProperties> properties(fAudioWriter->GetOutputProperties());
        if (properties.ObjectPointer() == nullptr) return kFailed;
        properties->SetDuration(properties->GetTimeScale() * seconds);
    }
    if (fVideoWriter.ObjectPointer() != nullptr) {
        RObject<CVideoProperties> properties(fVideoWriter->GetOutputProperties());
        if (properties.ObjectPointer() != nullptr)
            properties->SetDuration(properties->GetTimeScale() * seconds);
    }
    if (fAssetWriter->Begin() < 0) return kFailed;
    fInitialized = true;
    return 0;
}

int moWriteKIV::WriteVideo(moVideoCompressor::EncodedBuffer& frame) {
    bool initializedHere = false;
    {
        zAutoCritical init(fInitLock);
        if (!fInitialized) {
            if (CompleteInitialization() < 0) return -1;
            initializedHere = true;
        }
    }
    zAutoCritical lock(fVideoLock);
    if (fVideoWriter.ObjectPointer() == nullptr || fAssetWriter.ObjectPointer() == nullptr)
        return initializedHere ? 0 : -1;
    RObject<CVideoSample> sample;
    CreateVideoSample(sample, 0, frame.Duration(), 0);
    RObject<CByteArray> bytes;
    if (fCompressedVideo || fPixelConverter.ObjectPointer() != nullptr) {
        // The compressor reads the frame in place.
        CreateByteArray(bytes, frame.DataSize(), const_cast<unsigned char*>(frame.Data()));
    } else {
        CreateByteArrayCopyData(bytes, frame.DataSize(), frame.Data());
    }
    RObject<CPixelBufferDataReference> reference;
    CreateVideoDataReference(reference, bytes, fSourceVideo.BytesPerRow());
    sample->SetDataReference(reference.ObjectPointer());
    if (fPixelConverter.ObjectPointer() != nullptr) {
        CVideoSample* converted = nullptr;
        if (fPixelConverter->Convert(sample.ObjectPointer(), converted) < 0 || converted == nullptr) {
            if (converted != nullptr) converted->Release();
            return -1;
        }
        sample = converted;
    }
    const int64_t before = fVideoWriter->GetBytesWritten();
    for (int attempt = 0; attempt < kTries; attempt++) {
        if (fVideoWriter->IsReady()) {
            if (fVideoWriter->WriteSample(sample.ObjectPointer()) < 0) return -1;
            if (auto* raw = dynamic_cast<moKIVUncompressedVideoBuffer*>(&frame))
                raw->SetCompressedDataSize(static_cast<int>(fVideoWriter->GetBytesWritten() - before));
            return 0;
        }
        usleep(kBusySleepMicros);
    }
    // Busy three times: the frame is dropped rather than holding up the consumer.
    return 0;
}

int moWriteKIV::WriteAudioPacket(moAudioCompressor::EncodedBuffer*, int, int64_t, const unsigned char* data,
                                 int size) {
    bool initializedHere = false;
    {
        zAutoCritical init(fInitLock);
        if (!fInitialized) {
            if (CompleteInitialization() < 0) return -1;
            initializedHere = true;
        }
    }
    zAutoCritical lock(fAudioLock);
    if (fAudioWriter.ObjectPointer() == nullptr || fAssetWriter.ObjectPointer() == nullptr)
        return initializedHere ? 0 : -1;
    if (data == nullptr || size <= 0 || fBytesPerPacket <= 0) return -1;
    const unsigned char* bytes = data;
    int count = size;
    int frames = 0;
    if (fAudioConverter != nullptr) {
        int converted = 0;
        if (fAudioConverter->Convert(data, fConversion.data(), size, size,
                                     static_cast<int>(fConversion.size()), frames, converted) < 0)
            return -1;
        bytes = fConversion.data();
        count = converted;
        frames = static_cast<int>(static_cast<unsigned>(converted) / static_cast<unsigned>(fBytesPerPacket));
    } else {
        frames = size / fBytesPerPacket;
    }
    for (int attempt = 0; attempt < kTries; attempt++) {
        if (fAudioWriter->IsReady()) {
            RObject<CAudioSample> sample;
            CreateAudioSample(sample, frames, 1);
            KIV_SetAudioSampleData(sample, const_cast<unsigned char*>(bytes), count, true);
            fAudioWriter->WriteSample(sample.ObjectPointer());
            return 0;
        }
        usleep(kBusySleepMicros);
    }
    return 0;
}

void moWriteKIV::Close() {
    // In the order the first write takes them (initialisation, audio, video), so a
    // close while the first frame arrives cannot deadlock.
    zAutoCritical init(fInitLock);
    zAutoCritical audioLock(fAudioLock);
    zAutoCritical videoLock(fVideoLock);
    if (fAssetWriter.ObjectPointer() == nullptr) return;
    if (fInitialized) {
        const long long start = zTime::MicroNow();
        while ((fVideoWriter.ObjectPointer() != nullptr || fAudioWriter.ObjectPointer() != nullptr) &&
               zTime::MicroNow() - start < 2999999) {
            fAssetWriter->WaitForMedia(1000);
            if (fVideoWriter.ObjectPointer() != nullptr && fVideoWriter->IsReady()) {
                // A compressor still holding frames hands them on first.
                if (auto* compressor = dynamic_cast<CAssetVideoCompressor*>(fVideoWriter.ObjectPointer())) {
                    while (compressor->WriteSample(nullptr) == 2) {
                    }
                }
                fVideoWriter->End();
                fVideoWriter = nullptr;
            }
            if (fAudioWriter.ObjectPointer() != nullptr && fAudioWriter->IsReady()) {
                fAudioWriter->End();
                fAudioWriter = nullptr;
            }
        }
    }
    fInitialized = false;
    fAssetWriter->End();
    fAssetWriter = nullptr;
}
