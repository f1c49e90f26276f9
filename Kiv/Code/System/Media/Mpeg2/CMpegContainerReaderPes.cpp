// How the PES sample forms of H.264, H.265, AAC, E-AC-3 and Blu-ray LPCM
// describe their tracks.
#include "CByteArray.h"
#include "CGenericQueue.h"
#include "CList.h"
#include "CQueueEnumerator.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Mpeg2/CMpeg2VideoDataReference.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg2/Mpeg2AacStreams.h"
#include "Media/Mpeg2/Mpeg2NalStreams.h"
#include "Media/Mpeg2/Mpeg2PcmStreams.h"
#include "Media/Mpeg2/Mpeg2VideoStreams.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4Ec3Properties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpegHevcAccessUnit.h"
#include "Media/Mpeg4/CMpegHevcDataReference.h"
#include "Media/PropertyKeys.h"
#include "Media/Video/VideoFormat.h"
#include "RObject.h"
#include "Result.h"

#include <initializer_list>

namespace Orvelle::Kiv {

namespace {

constexpr int kLeft = 1, kRight = 2, kCentre = 3, kLfe = 4, kLeftSurround = 5, kRightSurround = 6,
              kLeftCentre = 7, kRightCentre = 8, kCentreSurround = 9;

int Labels(CAudioProperties* properties, std::initializer_list<int> labels) {
    int index = 0;
    for (int label : labels) {
        const int result = properties->SetChannelLabel(index++, label);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

#define TRY(call)                                                                                            \
    do {                                                                                                     \
        const int tried = (call);                                                                            \
        if (tried < 0) return tried;                                                                         \
    } while (0)

} // namespace

// ---- video

int CMpegContainerReader::SetProperties(CVideoProperties* properties, CMpeg2AvcSample* sample,
                                        CList<CMpeg2AvcSample>* following, uint32_t format, int64_t timeScale,
                                        int64_t frameDuration) {
    if (properties == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg4AvcAccessUnit> unit(sample->GetAccessUnit());
    if (unit == nullptr) {
        Console::SystemLog(1,
                           "CMpegContainerReader::SetProperties('h264'): missing MPEG-4 AVC access unit\n");
        return RESULT_BAD_ORDER_ERROR;
    }
    RObject<CList<CMpeg4AvcAccessUnit>> units(new CList<CMpeg4AvcAccessUnit>());
    for (int i = 0; following != nullptr && i < following->GetCount(); ++i) {
        RObject<CMpeg2AvcSample> next(following->Get(i));
        RObject<CMpeg4AvcAccessUnit> access(next != nullptr ? next->GetAccessUnit() : nullptr);
        if (access != nullptr) units->Add(access);
    }
    return SetProperties(properties, unit, units, format, timeScale, frameDuration);
}

int CMpegContainerReader::SetSample(CVideoSample* sample, CVideoProperties* properties,
                                    CMpeg2AvcSample* source) {
    if (sample == nullptr || properties == nullptr || source == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg4AvcAccessUnit> unit(source->GetAccessUnit());
    if (unit == nullptr) {
        Console::SystemLog(1, "CMpegContainerReader::SetSample('h264'): missing MPEG-4 AVC access unit\n");
        return RESULT_NULL_POINTER;
    }
    return SetSample(sample, properties, unit);
}

int CMpegContainerReader::SetProperties(CVideoProperties* properties, CMpeg2HevcSample* sample,
                                        uint32_t format, int64_t timeScale, int64_t frameDuration) {
    if (properties == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpegHevcAccessUnit> unit(sample->GetAccessUnit());
    if (unit == nullptr) {
        Console::SystemLog(1,
                           "CMpegContainerReader::SetProperties('h265'): missing MPEG-4 HEVC access unit\n");
        return RESULT_BAD_ORDER_ERROR;
    }
    return SetProperties(properties, unit, format, timeScale, frameDuration);
}

int CMpegContainerReader::SetSample(CVideoSample* sample, CVideoProperties* properties,
                                    CMpeg2HevcSample* source) {
    if (sample == nullptr || properties == nullptr || source == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpegHevcAccessUnit> unit(source->GetAccessUnit());
    if (unit == nullptr) {
        Console::SystemLog(1, "CMpegContainerReader::SetSample('h265'): missing MPEG-H HEVC access unit\n");
        return RESULT_NULL_POINTER;
    }
    return SetSample(sample, properties, unit);
}

int CMpegContainerReader::SetProperties(CVideoProperties* properties, CMpeg2MediaSample* first,
                                        CGenericQueue<CMpeg2MediaSample>* queued) {
    if (properties == nullptr || first == nullptr || queued == nullptr) return RESULT_ARGUMENT_NULL;
    if (first->IsType(FourCharCode("h265")))
        return SetProperties(properties, static_cast<CMpeg2HevcSample*>(first), FourCharCode("hvc1"), 24000,
                             1001);
    const bool avc = first->IsType(FourCharCode("h264"));
    if (!avc && !first->IsType(FourCharCode("mpgv"))) return RESULT_NOT_SUPPORTED;
    // The samples of the same kind that follow give the picture order or cadence.
    RObject<CList<CMpeg2AvcSample>> pictures(new CList<CMpeg2AvcSample>());
    RObject<CList<CMpeg2VideoSample>> mpeg2(new CList<CMpeg2VideoSample>());
    RObject<CQueueEnumerator<CMpeg2MediaSample>> samples(queued->GetEnumerator());
    while (samples->MoveNext()) {
        RObject<CMpeg2MediaSample> sample(samples->GetCurrent());
        if (sample == nullptr) continue;
        if (avc && sample->IsType(FourCharCode("h264")))
            pictures->Add(static_cast<CMpeg2AvcSample*>(sample.ObjectPointer()));
        else if (!avc && sample->IsType(FourCharCode("mpgv")))
            mpeg2->Add(static_cast<CMpeg2VideoSample*>(sample.ObjectPointer()));
    }
    if (avc)
        return SetProperties(properties, static_cast<CMpeg2AvcSample*>(first), pictures, FourCharCode("avc1"),
                             24000, 1001);
    return SetProperties(properties, static_cast<CMpeg2VideoSample*>(first), mpeg2, FourCharCode("mp2v"));
}

int CMpegContainerReader::SetSample(CVideoSample* sample, CVideoProperties* properties,
                                    CMpeg2MediaSample* source) {
    if (source == nullptr) return RESULT_ARGUMENT_NULL;
    if (source->IsType(FourCharCode("h264")))
        return SetSample(sample, properties, static_cast<CMpeg2AvcSample*>(source));
    if (source->IsType(FourCharCode("h265")))
        return SetSample(sample, properties, static_cast<CMpeg2HevcSample*>(source));
    if (source->IsType(FourCharCode("mpgv")))
        return SetSample(sample, properties, static_cast<CMpeg2VideoSample*>(source));
    return RESULT_NOT_SUPPORTED;
}

int CMpegContainerReader::CreateDataReference(CMpeg2MediaSample* sample, CVideoProperties* properties,
                                              CMemoryDataReference*& out) {
    out = nullptr;
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    if (sample->IsType(FourCharCode("h264"))) {
        RObject<CMpeg4AvcAccessUnit> unit(static_cast<CMpeg2AvcSample*>(sample)->GetAccessUnit());
        out = new CMpeg4AvcDataReference(unit);
        return RESULT_OK;
    }
    if (sample->IsType(FourCharCode("h265"))) {
        RObject<CMpegHevcAccessUnit> unit(static_cast<CMpeg2HevcSample*>(sample)->GetAccessUnit());
        out = new CMpegHevcDataReference(unit);
        return RESULT_OK;
    }
    if (!sample->IsType(FourCharCode("mpgv"))) return RESULT_NOT_SUPPORTED;
    // The picture held parsed, as the user-data and time-code handlers read
    // it; a list of its own, so that what they change stays with this data.
    RObject<CMpeg2VideoAccessUnit> held(static_cast<CMpeg2VideoSample*>(sample)->GetAccessUnit());
    RObject<CMpeg2VideoAccessUnit> unit(new CMpeg2VideoAccessUnit());
    const int shared = unit->ShareUnitsOf(held);
    if (shared < 0) return shared;
    if (properties != nullptr && VideoFormat::IsFormat(properties->GetFormat(), FourCharCode("mp1v")))
        out = new CMpeg1VideoDataReference(unit);
    else
        out = new CMpeg2VideoDataReference(unit);
    return RESULT_OK;
}

// ---- AAC

int CMpegContainerReader::SetProperties(CAudioProperties* properties, CMpeg4AudioSpecificConfigData* config) {
    if (properties == nullptr || config == nullptr) return RESULT_ARGUMENT_NULL;
    const int configuration = config->GetChannelConfiguration();
    TRY(properties->SetFormat(FourCharCode("mp4a")));
    TRY(properties->SetSampleRate(config->GetSamplingFrequency()));
    TRY(properties->SetChannels(configuration == 7 ? 8 : configuration));
    TRY(properties->SetBitsPerSample(16));
    TRY(properties->SetFramesPerPacket(1024));
    TRY(properties->SetBytesPerPacket(0));
    switch (configuration) {
    case 1:
        TRY(Labels(properties, {kCentre}));
        break;
    case 2:
        TRY(Labels(properties, {kLeft, kRight}));
        break;
    case 3:
        TRY(Labels(properties, {kCentre, kLeft, kRight}));
        break;
    case 4:
        TRY(Labels(properties, {kCentre, kLeft, kRight, kCentreSurround}));
        break;
    case 5:
        TRY(Labels(properties, {kCentre, kLeft, kRight, kLeftSurround, kRightSurround}));
        break;
    case 6:
        TRY(Labels(properties, {kCentre, kLeft, kRight, kLeftSurround, kRightSurround, kLfe}));
        break;
    case 7:
        TRY(Labels(properties,
                   {kCentre, kLeft, kRight, kLeftCentre, kRightCentre, kLeftSurround, kRightSurround, kLfe}));
        break;
    default:
        Console::SystemLog(
            1, "CMpegContainerReader::SetProperties('mp4a'): unsupported channel configuration %d\n",
            configuration);
        return RESULT_NOT_SUPPORTED;
    }
    RObject<CMpeg4AudioProperties> extension(new CMpeg4AudioProperties(config));
    TRY(properties->AddExtension(extension));
    // The configuration's bytes for the decoders, as the file readers keep them.
    const auto& bytes = config->GetBytes();
    if (!bytes.empty()) {
        RObject<CByteArray> buffer(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
        RObject<CDecoderBufferProperties> decoder(new CDecoderBufferProperties(buffer));
        TRY(properties->AddExtension(decoder));
    }
    int type = config->GetObjectType();
    if (type == 29)
        Console::SystemLog(3, "CMpegContainerReader::SetProperties('mp4a'): HEv2 hierarchical signaling\n");
    else if (type == 5)
        Console::SystemLog(3, "CMpegContainerReader::SetProperties('mp4a'): HEv1 hierarchical signaling\n");
    else if (type == 2 && config->GetExtensionObjectType() == 29) {
        Console::SystemLog(3, "CMpegContainerReader::SetProperties('mp4a'): HEv2 compatible signaling\n");
        type = 29;
    } else if (type == 2 && config->GetExtensionObjectType() == 5) {
        Console::SystemLog(3, "CMpegContainerReader::SetProperties('mp4a'): HEv1 compatible signaling\n");
        type = 5;
    }
    return properties->SetProperty(AudioProperty::Mpeg4ObjectType, static_cast<unsigned char>(type));
}

int CMpegContainerReader::SetProperties(CAudioProperties* properties, CMpeg2AacSample* sample) {
    if (properties == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    const int objectType = sample->GetProfile() + 1;
    std::vector<uint8_t> bytes = CMpeg4AudioSpecificConfigData::Make(
        objectType, CMpeg4AudioSpecificConfigData::FrequencyOf(sample->GetSamplingFrequencyIndex()),
        sample->GetChannelConfiguration());
    // ADTS cannot signal SBR or parametric stereo: only decoding the frame
    // tells. The configuration then carries the extension in its
    // backward-compatible form, so that decoders put out the full rate.
    CMpeg4AudioSpecificConfig core;
    RObject<CByteArray> raw(sample->GetRawData());
    if (raw != nullptr && raw->GetLength() > 0 && core.SetAudioObjectType(uint8_t(objectType)) >= 0 &&
        core.SetSamplingFrequencyIndex(uint8_t(sample->GetSamplingFrequencyIndex())) >= 0 &&
        core.SetChannelConfiguration(uint8_t(sample->GetChannelConfiguration())) >= 0 &&
        core.SetExtension(raw) >= 0) {
        const int extension = core.GetExtensionAudioObjectType();
        if (extension == 29)
            Console::SystemLog(3, "CMpegContainerReader::SetProperties('adts'): HEv2 implicit signalling\n");
        else if (extension == 5)
            Console::SystemLog(3, "CMpegContainerReader::SetProperties('adts'): HEv1 implicit signalling\n");
        int length = 0;
        if (extension != 0 && core.GetLength(&length) >= 0) {
            RObject<CByteArray> written(new CByteArray(nullptr, length));
            if (core.Write(written) >= 0) bytes.assign(written->GetData(), written->GetData() + length);
        }
    }
    RObject<CMpeg4AudioSpecificConfigData> config(new CMpeg4AudioSpecificConfigData());
    TRY(config->Read(bytes.data(), static_cast<int>(bytes.size())));
    TRY(SetProperties(properties, config.ObjectPointer()));
    return properties->SetFourProperty(AudioProperty::Mpeg4Transport, FourCharCode("ADTS"));
}

int CMpegContainerReader::SetProperties(CAudioProperties* properties, CMpeg2AacLoasSample* sample) {
    if (properties == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg4AudioSpecificConfigData> config(sample->GetAudioSpecificConfig());
    if (config == nullptr) return RESULT_NULL_POINTER;
    TRY(SetProperties(properties, config.ObjectPointer()));
    return properties->SetFourProperty(AudioProperty::Mpeg4Transport, FourCharCode("LOAS"));
}

// ---- E-AC-3

int CMpegContainerReader::SetProperties(CAudioProperties* properties, CMpeg2Ec3Sample* sample) {
    if (properties == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> frame(sample->GetSample());
    if (frame == nullptr || frame->GetLength() < 6) return RESULT_NULL_POINTER;
    const int acmod = frame->GetData(4) >> 1 & 7;
    TRY(properties->SetFormat(FourCharCode("ec-3")));
    TRY(properties->SetSampleRate(sample->GetSampleRate()));
    TRY(properties->SetChannels(sample->GetChannels()));
    TRY(properties->SetBitsPerSample(16));
    // 256 samples a block, 1, 2, 3 or 6 blocks a frame.
    TRY(properties->SetFramesPerPacket(sample->GetFrameSamples() > 0 ? sample->GetFrameSamples() : 1536));
    TRY(properties->SetBytesPerPacket(0));
    if (sample->GetFrameSamples() > 0)
        TRY(properties->SetBitRate(static_cast<int64_t>(frame->GetLength()) * 8 * sample->GetSampleRate() /
                                   sample->GetFrameSamples()));
    // The frame's substreams as an E-AC-3 specific box, for decoders and writers.
    RObject<CMpeg4Ec3SpecificBox> box(new CMpeg4Ec3SpecificBox());
    TRY(box->Extract(frame));
    RObject<CMpeg4Ec3Properties> extension(new CMpeg4Ec3Properties(box));
    TRY(properties->AddExtension(extension));
    switch (acmod) {
    case 0:
        return Labels(properties, {kCentre, kCentre});
    case 1:
        return Labels(properties, {kCentre});
    case 2:
        return Labels(properties, {kLeft, kRight});
    case 3:
        return Labels(properties, {kLeft, kCentre, kRight, kLfe});
    case 4:
        return Labels(properties, {kLeft, kRight, kCentreSurround, kLfe});
    case 5:
        return Labels(properties, {kLeft, kCentre, kRight, kCentreSurround, kLfe});
    case 7:
        return Labels(properties, {kLeft, kCentre, kRight, kLeftSurround, kRightSurround, kLfe});
    default:
        return RESULT_NOT_SUPPORTED;
    }
}

// ---- SMPTE 302M

int CMpegContainerReader::SetProperties(CAudioProperties* properties, CMpeg2Aes3Sample* sample) {
    if (properties == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    const int bits = sample->GetBitsPerSample();
    if (bits == 16)
        TRY(properties->SetFormat(FourCharCode("sowt")));
    else if (bits == 20 || bits == 24)
        TRY(properties->SetFormat(FourCharCode("in24")));
    else
        return RESULT_NOT_SUPPORTED;
    TRY(properties->SetSampleRate(48000));
    TRY(properties->SetChannels(sample->GetChannels()));
    TRY(properties->SetBitsPerSample(bits));
    TRY(properties->SetFramesPerPacket(0));
    TRY(properties->SetBytesPerPacket(0));
    return properties->SetFourProperty(AudioProperty::LpcmTransport, FourCharCode("BSSD"));
}

// ---- Vela LPCM

int CMpegContainerReader::SetProperties(CAudioProperties* properties, CMpeg2VelaPcmSample* sample) {
    if (properties == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    TRY(properties->SetFormat(FourCharCode("in32")));
    TRY(properties->SetSampleRate(48000));
    TRY(properties->SetChannels(8));
    TRY(properties->SetBitsPerSample(32));
    TRY(properties->SetFramesPerPacket(1));
    TRY(properties->SetBytesPerPacket(CMpeg2VelaPcmSample::kFrameBytes));
    TRY(properties->SetBytesPerFrame(CMpeg2VelaPcmSample::kFrameBytes));
    return properties->SetFourProperty(AudioProperty::LpcmTransport, FourCharCode("VELA"));
}

// ---- Blu-ray LPCM

int CMpegContainerReader::SetProperties(CAudioProperties* properties, CMpeg2BluRayPcmSample* sample) {
    if (properties == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    TRY(properties->SetSampleRate(sample->GetSampleRate()));
    TRY(properties->SetChannels(sample->GetChannels()));
    const int bytes = sample->GetBitsPerSample() == 16 ? 2 : 3;
    // The samples are big-endian as stored, as the DVD mapping says of its
    // own; 20-bit samples fill three bytes from the top.
    if (sample->GetBitsPerSample() == 16)
        TRY(properties->SetFormat(FourCharCode("twos")));
    else if (sample->GetBitsPerSample() == 24)
        TRY(properties->SetFormat(FourCharCode("in24")));
    else if (sample->GetBitsPerSample() == 20)
        TRY(properties->SetFormat(FourCharCode("in20")));
    else
        return RESULT_NOT_SUPPORTED;
    TRY(properties->SetBitsPerSample(sample->GetBitsPerSample()));
    TRY(properties->SetBytesPerPacket(sample->GetChannels() * bytes));
    TRY(properties->SetBytesPerFrame(sample->GetChannels() * bytes));
    TRY(properties->SetFramesPerPacket(1));
    return properties->SetFourProperty(AudioProperty::LpcmTransport, FourCharCode("HDMV"));
}

} // namespace Orvelle::Kiv
