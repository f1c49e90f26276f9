// The media properties of the MP4 track readers, built from the track's
// sample entry, its extension boxes, the headers and, where the entry says
// too little, the first samples.
#include "CByteArray.h"
#include "CString.h"
#include "Console.h"
#include "Media/Audio/AudioFormat.h"
#include "Media/CAudioProperties.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/Jpeg2000/CJpeg2000SizeMarker.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg4/CMpeg4Ac3SpecificBox.h"
#include "Media/Mpeg4/CMpeg4AlacSpecificBox.h"
#include "Media/Mpeg4/CMpeg4AppleAtoms.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "Media/Mpeg4/CMpeg4ElementaryStreamDescriptor.h"
#include "Media/Mpeg4/CMpeg4Jpeg2000Header.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Media/Mpeg4/CMpeg4SampleDescriptions.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "Media/Video/VideoFormat.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

// The configuration bytes of an opaque extension box, kept for the decoders
// (and for a writer re-wrapping the stream).
int AddDecoderBuffer(CMediaProperties* properties, const unsigned char* bytes, int length) {
    if (bytes == nullptr || length <= 0) return 0;
    RObject<CByteArray> buffer(new CByteArray(bytes, length));
    RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(buffer));
    return properties->AddExtension(extension);
}

int AddOpaqueBuffer(CMediaProperties* properties, CMpeg4Box* box) {
    auto* opaque = dynamic_cast<CMpeg4OpaqueBox*>(box);
    if (opaque == nullptr) return 0;
    return AddDecoderBuffer(properties, opaque->GetPayload(), opaque->GetPayloadLength());
}

// Frame size and pixel aspect ratio from an SPS. Values out of range are
// the stream's fault, not the file's: skipped.
void SetAvcPictureProperties(CVideoProperties* properties, const CMpeg4AvcSpsNalUnit* sps) {
    if (sps->GetWidth() > 0 && sps->GetHeight() > 0 && properties->SetWidth(sps->GetWidth()) >= 0)
        properties->SetHeight(sps->GetHeight());
    Rational<int> aspect;
    if (sps->GetPixelAspectRatio(aspect) && aspect.numerator > 0 && aspect.denominator > 0)
        properties->SetPixelAspectRatio(aspect);
}

// Frame size, pixel aspect ratio and frame rate from the first SPS of an
// 'avcC' box; the sample entry's own boxes, applied later, win. A record or
// SPS that does not parse leaves the properties as they are.
int SetAvcSequenceProperties(CVideoProperties* properties, CMpeg4Box* box, int64_t mediaScale,
                             int64_t& frameDuration) {
    auto* opaque = dynamic_cast<CMpeg4OpaqueBox*>(box);
    if (opaque == nullptr || opaque->GetPayloadLength() <= 0) return 0;
    RObject<CByteArray> bytes(new CByteArray(opaque->GetPayload(), opaque->GetPayloadLength()));
    RObject<CMpeg4AvcDecoderConfiguration> configuration(new CMpeg4AvcDecoderConfiguration());
    if (configuration->Read(bytes) < 0 || configuration->GetSequenceParameterSetCount() == 0) return 0;
    CByteArray* first = nullptr;
    if (configuration->GetSequenceParameterSet(0, first) < 0) return 0;
    RObject<CByteArray> held(first);
    RObject<CMpeg4AvcNalUnit> unit(new CMpeg4AvcNalUnit());
    RObject<CMpeg4AvcSpsNalUnit> sps(new CMpeg4AvcSpsNalUnit());
    if (held == nullptr || unit->SetBuffer(held) < 0 || sps->Read(unit) < 0) return 0;
    SetAvcPictureProperties(properties, sps);
    // The frame rate the stream states (two clock ticks a frame), in the
    // media's units (rounded).
    if (sps->vui_parameters_present_flag != 0 && sps->timing_info_present_flag != 0 &&
        sps->num_units_in_tick != 0 && sps->time_scale != 0) {
        const int64_t scale = sps->time_scale;
        const int64_t duration = 2 * static_cast<int64_t>(sps->num_units_in_tick);
        const int64_t converted =
            static_cast<int64_t>((static_cast<__int128>(mediaScale) * duration + scale / 2) / scale);
        if (converted > 0) frameDuration = converted;
    }
    return 0;
}

// Scans an access unit of length-prefixed (4-byte) or start-code NAL units
// for a unit of the given type.
bool HasNalUnit(const unsigned char* data, int length, bool hevc, int wanted) {
    auto typeOf = [&](unsigned char first) { return hevc ? (first >> 1) & 0x3F : first & 0x1F; };
    // Length-prefixed, as the sample entries of MP4 store them.
    int at = 0;
    bool prefixed = true;
    while (at + 4 <= length) {
        const uint32_t size = static_cast<uint32_t>(data[at]) << 24 |
                              static_cast<uint32_t>(data[at + 1]) << 16 |
                              static_cast<uint32_t>(data[at + 2]) << 8 | data[at + 3];
        at += 4;
        if (size == 0 || size > static_cast<uint32_t>(length - at)) {
            prefixed = false;
            break;
        }
        if (typeOf(data[at]) == wanted) return true;
        at += static_cast<int>(size);
    }
    if (prefixed && at == length) return false;
    for (int i = 0; i + 3 < length; i++) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && typeOf(data[i + 3]) == wanted)
            return true;
    }
    return false;
}

// One field: progressive; two: bottom first for detail 14, else top first.
int FieldOrderOf(uint8_t fields, uint8_t detail) {
    if (fields == 1) return 1;
    if (fields != 2) return 0;
    return detail == 14 ? 3 : 2;
}

// The colour space an 'nclc' colour box names; 0 for combinations not known.
uint32_t ColorSpaceOf(uint16_t primaries, uint16_t transfer, uint16_t matrix) {
    if (transfer == 1 && matrix == 6) {
        if (primaries == 2) return FourCharCode("r601");
        if (primaries == 6) return FourCharCode("n601");
        if (primaries == 5) return FourCharCode("p601");
    }
    if (primaries == 1 && transfer == 1 && matrix == 1) return FourCharCode("r709");
    if (primaries == 6 && transfer == 13 && matrix == 0) return FourCharCode("sRGB");
    if (primaries == 9 && (transfer == 14 || transfer == 15) && (matrix == 9 || matrix == 10))
        return FourCharCode("r202");
    return 0;
}

uint32_t LittleTwin(uint32_t format) {
    switch (format) {
    case FourCharCode("in20"):
        return FourCharCode("02ni");
    case FourCharCode("in24"):
        return FourCharCode("42ni");
    case FourCharCode("in32"):
        return FourCharCode("23ni");
    case FourCharCode("fl32"):
        return FourCharCode("23lf");
    case FourCharCode("fl64"):
        return FourCharCode("46lf");
    default:
        return 0;
    }
}

uint32_t BigTwin(uint32_t format) {
    switch (format) {
    case FourCharCode("02ni"):
        return FourCharCode("in20");
    case FourCharCode("42ni"):
        return FourCharCode("in24");
    case FourCharCode("23ni"):
        return FourCharCode("in32");
    case FourCharCode("23lf"):
        return FourCharCode("fl32");
    case FourCharCode("46lf"):
        return FourCharCode("fl64");
    default:
        return 0;
    }
}

constexpr int kLittle = 1;
constexpr int kBig = 2;

} // namespace

// The resolved sample format of a sound entry; RESULT_NOT_SUPPORTED for an
// 'lpcm' sample size nothing reads.
int ResolveMpeg4AudioFormat(uint32_t dataFormat, int byteOrder, int version, int bits, uint32_t flags,
                            uint32_t& format) {
    format = AudioFormat::GetEquivalentFormat(dataFormat);
    if (format == 0) format = dataFormat;
    if (BigTwin(format) != 0) {
        if (byteOrder == kBig) format = BigTwin(format);
    } else if (LittleTwin(format) != 0) {
        if (byteOrder == kLittle) format = LittleTwin(format);
    } else if (format == FourCharCode("twos") || format == FourCharCode("sowt")) {
        if (bits == 8)
            format = FourCharCode("int8");
        else if (version == 0 && bits == 24)
            format = byteOrder == kLittle             ? FourCharCode("42ni")
                     : byteOrder == kBig              ? FourCharCode("in24")
                     : format == FourCharCode("twos") ? FourCharCode("in24")
                                                      : FourCharCode("42ni");
        else if (byteOrder == kLittle)
            format = FourCharCode("sowt");
        else if (byteOrder == kBig)
            format = FourCharCode("twos");
    } else if (format == FourCharCode("raw ")) {
        if (version == 1 && bits == 16) format = FourCharCode("twos");
    } else if (format == FourCharCode("lpcm")) {
        const bool isFloat = (flags & 1) != 0;
        const bool big = (flags & 2) != 0;
        const bool isSigned = (flags & 4) != 0;
        switch (bits) {
        case 8:
            format = isSigned ? FourCharCode("int8") : FourCharCode("raw ");
            break;
        case 16:
            format = big ? FourCharCode("twos") : FourCharCode("sowt");
            break;
        case 20:
            format = big ? FourCharCode("in20") : FourCharCode("02ni");
            break;
        case 24:
            format = big ? FourCharCode("in24") : FourCharCode("42ni");
            break;
        case 32:
            format = isFloat ? (big ? FourCharCode("fl32") : FourCharCode("23lf"))
                             : (big ? FourCharCode("in32") : FourCharCode("23ni"));
            break;
        case 64:
            if (!isFloat) return RESULT_NOT_SUPPORTED;
            format = big ? FourCharCode("fl64") : FourCharCode("46lf");
            break;
        default:
            return RESULT_NOT_SUPPORTED;
        }
    }
    return 0;
}

// --- video ---

int CMpeg4VideoReader::BuildProperties() {
    ReleaseReference(properties);
    properties = new CVideoProperties();
    int result = 0;
    uint32_t format = VideoFormat::GetEquivalentFormat(description->GetDataFormat());
    if (format == 0) format = description->GetDataFormat();
    if ((result = properties->SetFormat(format)) < 0) return result;
    const int64_t mediaScale = media->GetTimeScale();
    int64_t frameDuration = media->GetSampleDuration();
    if (frameDuration <= 0) frameDuration = 1;

    uint32_t canonical = VideoFormat::GetCanonicalFormat(format);
    if (canonical == 0) canonical = format;
    switch (canonical) {
    case FourCharCode("AVmp"):
    case FourCharCode("mp2v"):
        result = SetMpeg2Properties(format);
        break;
    case FourCharCode("ap  "):
        result = SetProResProperties();
        break;
    case FourCharCode("avc1"): {
        RObject<CMpeg4Box> avcC(description->GetExtensionOfType(FourCharCode("avcC")));
        if (avcC == nullptr) break;
        result = AddOpaqueBuffer(properties, avcC);
        if (result >= 0) result = SetAvcSequenceProperties(properties, avcC, mediaScale, frameDuration);
        break;
    }
    case FourCharCode("dv  "):
    case FourCharCode("dv1 "):
    case FourCharCode("dv50"):
    case FourCharCode("dvh1"):
    case FourCharCode("dvp "):
        result = SetDifProperties(format);
        break;
    case FourCharCode("h264"):
        result = SetMpeg4AvcProperties(format, mediaScale, frameDuration);
        break;
    case FourCharCode("h265"):
        result = SetMpegHevcProperties(format, mediaScale, frameDuration);
        break;
    case FourCharCode("hvc1"): {
        RObject<CMpeg4Box> hvcC(description->GetExtensionOfType(FourCharCode("hvcC")));
        if (hvcC != nullptr) result = AddOpaqueBuffer(properties, hvcC);
        break;
    }
    case FourCharCode("mjp2"): {
        // The JP2 header gives the SIZ values a decoder configures itself with.
        RObject<CMpeg4Box> box(description->GetExtensionOfType(FourCharCode("jp2h")));
        auto* header = dynamic_cast<CMpeg4Jpeg2000Header*>(box.ObjectPointer());
        if (header == nullptr) break;
        RObject<CJpeg2000SizeMarker> marker(new CJpeg2000SizeMarker());
        if ((result = header->GetProperties(marker)) < 0) return result;
        CByteArray* info = nullptr;
        if ((result = marker->GetDecoderSpecificInfo(info)) < 0) return result;
        RObject<CByteArray> bytes(info);
        result = AddDecoderBuffer(properties, bytes->GetData(), bytes->length);
        break;
    }
    case FourCharCode("mp4v"): {
        RObject<CMpeg4Box> box(description->GetExtensionOfType(FourCharCode("esds")));
        auto* esds = dynamic_cast<CMpeg4ElementaryStreamDescriptor*>(box.ObjectPointer());
        RObject<CMpeg4EsDescriptor> es(esds != nullptr ? esds->GetEsDescriptor() : nullptr);
        RObject<CMpeg4DecoderConfigDescriptor> config(es != nullptr ? es->GetDecoderConfigDescriptor()
                                                                    : nullptr);
        if (config == nullptr) break;
        const uint8_t objectType = config->GetObjectType();
        if (objectType >= 0x60 && objectType <= 0x65) {
            Console::SystemLog(
                3, "CMpeg4VideoReader::BeginIndex: MPEG-4 object type (0x%02x) indicates MPEG-2 video\n",
                objectType);
            result = properties->SetFormat(FourCharCode("mp2v"));
            if (result >= 0) result = SetMpeg2Properties(FourCharCode("mp2v"));
        } else if (objectType == 0x20) {
            // The decoder gets the stored bytes as they are; the track is
            // described from the sequence they hold.
            RObject<CByteArray> info(config->GetDecoderSpecificInfo());
            if (info != nullptr) result = AddDecoderBuffer(properties, info->GetData(), info->length);
            if (result >= 0 && info != nullptr) {
                const int described =
                    CMpegContainerReader::SetProperties(properties, esds, format, 24000, 1001);
                // A sequence the parser does not follow still plays: the
                // sample entry's size and the media's timing stand.
                if (described < 0)
                    Console::SystemLog(
                        2, "CMpeg4VideoReader::BeginIndex: MPEG-4 video configuration not read (%d)\n",
                        described);
            }
        } else {
            Console::SystemLog(
                2, "CMpeg4VideoReader::BeginIndex: unsupported MPEG-4 video object type (0x%02x)\n",
                objectType);
        }
        break;
    }
    case FourCharCode("rle "): {
        const uint32_t depth = description->GetColorDepth();
        const unsigned char bytes[4] = {static_cast<unsigned char>(depth),
                                        static_cast<unsigned char>(depth >> 8), 0, 0};
        result = AddDecoderBuffer(properties, bytes, 4);
        break;
    }
    default:
        break;
    }
    if (result < 0) return result;

    if ((result = properties->SetTimeScale(mediaScale)) < 0) return result;
    if ((result = properties->SetFrameDuration(frameDuration)) < 0) return result;

    RObject<CMpeg4Box> fiel(description->GetExtensionOfType(FourCharCode("fiel")));
    if (auto* field = dynamic_cast<CMpeg4AppleFieldInformation*>(fiel.ObjectPointer())) {
        const int order = FieldOrderOf(field->GetFields(), field->GetDetail());
        if (order != 0 && (result = properties->SetFieldOrder(order)) < 0) return result;
    }
    if ((result = CMpegContainerReader::SetProperties(properties, track)) < 0) return result;
    RObject<CMpeg4Box> pasp(description->GetExtensionOfType(FourCharCode("pasp")));
    RObject<CMpeg4Box> clap(description->GetExtensionOfType(FourCharCode("clap")));
    if ((result = CMpegContainerReader::SetProperties(
             properties, description->GetWidth(), description->GetHeight(),
             dynamic_cast<CMpeg4ApplePixelAspectRatio*>(pasp.ObjectPointer()),
             dynamic_cast<CMpeg4AppleCleanAperture*>(clap.ObjectPointer()))) < 0)
        return result;
    RObject<CMpeg4Box> colr(description->GetExtensionOfType(FourCharCode("colr")));
    auto* color = dynamic_cast<CMpeg4AppleColorInformation*>(colr.ObjectPointer());
    if (color != nullptr && color->GetParameterType() == FourCharCode("nclc")) {
        const uint32_t space =
            ColorSpaceOf(color->GetPrimaries(), color->GetTransferFunction(), color->GetMatrix());
        if (space == 0)
            Console::SystemLog(
                2,
                "CMpegContainerReader::SetProperties('colr'): unrecognized primaries = %u, transfer = "
                "%u, matrix = %u\n",
                color->GetPrimaries(), color->GetTransferFunction(), color->GetMatrix());
        else if ((result = properties->SetColorSpace(space)) < 0)
            return result;
    }
    RObject<CMpeg4Box> ares(description->GetExtensionOfType(FourCharCode("ARES")));
    if (auto* avid = dynamic_cast<CMpeg4AvidResolution*>(ares.ObjectPointer())) {
        if ((result = properties->SetProperty("ares.compression", avid->GetCompressionId())) < 0)
            return result;
    }

    RObject<CString> compressor(description->GetCompressorName());
    if (compressor != nullptr &&
        (result = properties->SetProperty("mp4v.compressorname", compressor.ObjectPointer())) < 0)
        return result;
    if (description->GetColorDepth() > 24 && (result = properties->SetProperty("alpha_channel", true)) < 0)
        return result;

    if ((result = properties->SetLanguage(owner->GetLanguage(media))) < 0) return result;
    if ((result = properties->SetBitRate(media->GetAverageBitRate())) < 0) return result;
    const int64_t movieScale = owner->GetMovie() != nullptr ? owner->GetMovie()->GetTimeScale() : 0;
    if (movieScale > 0 && (result = properties->SetDuration(static_cast<int64_t>(
                               static_cast<__int128>(track->GetDuration()) * mediaScale / movieScale))) < 0)
        return result;
    return 0;
}

namespace {

// The first of samples 0 to 31 carrying a sequence header or parameter set
// keeps its bytes as the decoder configuration. Reading past the last sample
// fails: a short track without its parameters cannot be decoded.
int ScanSamples(CMpeg4MediaReader* reader, CMediaProperties* properties,
                bool (*match)(const unsigned char*, int)) {
    for (int64_t n = 0; n < 32; n++) {
        CByteArray* bytes = nullptr;
        int result = reader->ReadData(n, bytes);
        if (result < 0) return result;
        RObject<CByteArray> held(bytes);
        if (match(held->GetData(), held->length))
            return AddDecoderBuffer(properties, held->GetData(), held->length);
    }
    return 0;
}

} // namespace

int CMpeg4VideoReader::SetMpeg2Properties(uint32_t) {
    return ScanSamples(this, properties, [](const unsigned char* data, int length) {
        for (int i = 0; i + 3 < length; i++)
            if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB3) return true;
        return false;
    });
}

int CMpeg4VideoReader::SetMpeg4AvcProperties(uint32_t, int64_t, int64_t) {
    int result = ScanSamples(this, properties, [](const unsigned char* data, int length) {
        return HasNalUnit(data, length, false, 7);
    });
    if (result < 0) return result;
    // The unit kept from the scan: its SPS (length-prefixed or Annex B) gives
    // the picture; one that does not parse leaves the properties as they are.
    RObject<CDecoderBufferProperties> kept(properties->GetExtension<CDecoderBufferProperties>());
    RObject<CByteArray> bytes(kept != nullptr ? kept->GetDecoderBuffer() : nullptr);
    if (bytes == nullptr) return 0;
    RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
    if (unit->ReadAvc1(4, bytes, bytes->GetLength()) < 0 || !unit->ContainsNalUnit(7)) {
        if (unit->ReadH264(bytes, bytes->GetLength()) < 0) return 0;
    }
    RObject<CMpeg4AvcNalUnit> nal(unit->GetNalUnit(7));
    RObject<CMpeg4AvcSpsNalUnit> sps(new CMpeg4AvcSpsNalUnit());
    if (nal != nullptr && sps->Read(nal) >= 0) SetAvcPictureProperties(properties, sps);
    return 0;
}

int CMpeg4VideoReader::SetMpegHevcProperties(uint32_t, int64_t, int64_t) {
    return ScanSamples(this, properties, [](const unsigned char* data, int length) {
        return HasNalUnit(data, length, true, 33);
    });
}

int CMpeg4VideoReader::SetProResProperties() {
    CByteArray* bytes = nullptr;
    int result = ReadData(static_cast<int64_t>(0), bytes);
    if (result < 0) return result;
    RObject<CByteArray> held(bytes);
    if (held->length < 21) return RESULT_ERROR;
    const unsigned char* data = held->GetData();
    if ((result = properties->SetProperty("icpf.encoder", 4, data + 12)) < 0) return result;
    static constexpr int kOrders[4] = {1, 2, 3, 0};
    const int order = kOrders[(data[20] >> 2) & 3];
    if (order != 0 && (result = properties->SetFieldOrder(order)) < 0) return result;
    return 0;
}

int CMpeg4VideoReader::SetDifProperties(uint32_t format) {
    CByteArray* bytes = nullptr;
    int result = ReadData(static_cast<int64_t>(0), bytes);
    if (result < 0) return result;
    RObject<CByteArray> held(bytes);
    if (held->length < 457) return RESULT_ERROR;
    const unsigned char* data = held->GetData();
    if (data[448] != 0x60 || data[453] != 0x61) return RESULT_ERROR;
    const uint32_t equivalent = VideoFormat::GetEquivalentFormat(format);
    const bool ntsc = equivalent == FourCharCode("dv5n") || equivalent == FourCharCode("dvc ") ||
                      equivalent == FourCharCode("dvpn");
    const bool pal = equivalent == FourCharCode("dv5p") || equivalent == FourCharCode("dvcp") ||
                     equivalent == FourCharCode("dvpp");
    if (!ntsc && !pal) return 0;
    if ((data[455] & 7) == 2 &&
        (result = properties->SetPixelAspectRatio(ntsc ? CVideoProperties::Bt601_525_16x9
                                                       : CVideoProperties::Bt601_625_16x9)) < 0)
        return result;
    if ((data[456] & 0x10) == 0 && (result = properties->SetFieldOrder(1)) < 0) return result;
    return 0;
}

// --- audio ---

namespace {

// An extension of the sound entry, else of its 'wave'; a new reference or null.
CMpeg4Box* SoundExtension(CMpeg4SoundDescription* description, uint32_t type) {
    CMpeg4Box* box = description->GetExtensionOfType(type);
    if (box != nullptr) return box;
    RObject<CMpeg4Box> wave(description->GetExtensionOfType(FourCharCode("wave")));
    auto* params = dynamic_cast<CMpeg4AppleAudioDecompressionParams*>(wave.ObjectPointer());
    if (params == nullptr) return nullptr;
    switch (type) {
    case FourCharCode("esds"):
        return params->GetElementaryStreamDescriptor();
    case FourCharCode("dac3"):
        return params->GetAc3SpecificBox();
    case FourCharCode("dec3"):
        return params->GetEc3SpecificBox();
    case FourCharCode("alac"):
        return params->GetAlacSpecificBox();
    default:
        return nullptr;
    }
}

} // namespace

// A sound entry tells two channels of a 5.1 stream: its configuration box
// counts them (for E-AC-3 the first programme: its independent substream and
// what its dependent substreams add, with their labels).
int CMpeg4AudioReader::SetDolbyChannels(uint32_t format, CMpeg4Box* box) {
    auto* opaque = dynamic_cast<CMpeg4OpaqueBox*>(box);
    if (opaque == nullptr || opaque->GetPayloadLength() <= 0) return 0;
    RObject<CByteArray> body(new CByteArray(opaque->GetPayload(), opaque->GetPayloadLength()));
    int channels = 0;
    if (format == FourCharCode("ac-3")) {
        CMpeg4Ac3SpecificBox ac3;
        if (ac3.SetDecoderSpecificInfo(body) < 0) return 0;
        channels = ac3.GetChannels();
        return channels > 0 ? properties->SetChannels(channels) : 0;
    }
    CMpeg4Ec3SpecificBox ec3;
    int labels[CAudioProperties::MaximumChannels] = {};
    if (ec3.SetDecoderSpecificInfo(body) < 0 ||
        ec3.GetProgrammeChannels(0, channels, labels, CAudioProperties::MaximumChannels) < 0 ||
        channels <= 0 || channels > CAudioProperties::MaximumChannels)
        return 0;
    int result = properties->SetChannels(channels);
    for (int i = 0; i < channels && result >= 0; ++i)
        result = properties->SetChannelLabel(i, labels[i]);
    return result < 0 ? result : 0;
}

// The decoder's cookie travels as the configuration; its values describe the
// stream better than a sound entry of two channels and 16 bits.
int CMpeg4AudioReader::SetAlacProperties(CMpeg4AlacSpecificBox* box) {
    if (box == nullptr) return 0;
    CByteArray* cookie = nullptr;
    int result = box->GetDecoderSpecificInfo(cookie);
    if (result < 0) return result;
    RObject<CByteArray> held(cookie);
    if ((result = AddDecoderBuffer(properties, held->GetData(), held->length)) < 0) return result;
    if (box->GetSampleRate() > 0 && box->GetSampleRate() <= INT32_MAX &&
        (result = properties->SetSampleRate(static_cast<int>(box->GetSampleRate()))) < 0)
        return result;
    if (box->GetChannels() > 0 && (result = properties->SetChannels(box->GetChannels())) < 0) return result;
    if (box->GetBitDepth() > 0 && (result = properties->SetBitsPerSample(box->GetBitDepth())) < 0)
        return result;
    if (box->GetFrameLength() > 0 && box->GetFrameLength() <= INT32_MAX)
        result = properties->SetFramesPerPacket(static_cast<int>(box->GetFrameLength()));
    return result < 0 ? result : 0;
}

int CMpeg4AudioReader::BuildProperties() {
    ReleaseReference(properties);
    properties = new CAudioProperties();
    int byteOrder = 0;
    RObject<CMpeg4Box> wave(description->GetExtensionOfType(FourCharCode("wave")));
    if (auto* params = dynamic_cast<CMpeg4AppleAudioDecompressionParams*>(wave.ObjectPointer())) {
        const int order = params->GetByteOrder();
        if (order == kLittle || order == kBig) byteOrder = order;
    }
    uint32_t format = 0;
    int result = ResolveMpeg4AudioFormat(description->GetDataFormat(), byteOrder, description->GetVersion(),
                                         description->GetBitsPerSample(),
                                         description->GetFormatSpecificFlags(), format);
    if (result < 0) return result;
    if ((result = properties->SetFormat(format)) < 0) return result;
    if ((result = properties->SetSampleRate(static_cast<int>(description->GetSampleRate()))) < 0)
        return result;
    if ((result = properties->SetChannels(description->GetChannels())) < 0) return result;
    if ((result = properties->SetBitsPerSample(description->GetBitsPerSample())) < 0) return result;
    if ((result = properties->SetBytesPerFrame(0)) < 0) return result;
    if ((result = properties->SetBytesPerPacket(0)) < 0) return result;
    const int framesPerPacket =
        description->GetVersion() == 1 ? static_cast<int>(description->GetSamplesPerPacket()) : 0;
    if ((result = properties->SetFramesPerPacket(framesPerPacket)) < 0) return result;

    switch (format) {
    case FourCharCode(".mp3"):
    case FourCharCode("mpga"):
        result = SetMpegProperties();
        break;
    case FourCharCode("ac-3"):
    case FourCharCode("ec-3"): {
        const uint32_t box = format == FourCharCode("ac-3") ? FourCharCode("dac3") : FourCharCode("dec3");
        RObject<CMpeg4Box> config(SoundExtension(description, box));
        result = AddOpaqueBuffer(properties, config);
        if (result >= 0) result = SetDolbyChannels(format, config);
        break;
    }
    case FourCharCode("alac"): {
        RObject<CMpeg4Box> config(SoundExtension(description, FourCharCode("alac")));
        result = SetAlacProperties(dynamic_cast<CMpeg4AlacSpecificBox*>(config.ObjectPointer()));
        break;
    }
    case FourCharCode("mp4a"): {
        RObject<CMpeg4Box> box(SoundExtension(description, FourCharCode("esds")));
        auto* esds = dynamic_cast<CMpeg4ElementaryStreamDescriptor*>(box.ObjectPointer());
        std::vector<uint8_t> config;
        if (esds == nullptr) {
            config = CMpeg4AudioSpecificConfigData::Make(2, properties->GetSampleRate(),
                                                         properties->GetChannels());
        } else {
            RObject<CMpeg4EsDescriptor> es(esds->GetEsDescriptor());
            RObject<CMpeg4DecoderConfigDescriptor> decoder(es != nullptr ? es->GetDecoderConfigDescriptor()
                                                                         : nullptr);
            const uint8_t objectType = decoder != nullptr ? decoder->GetObjectType() : 0;
            if (objectType == 0x40) {
                RObject<CByteArray> info(decoder->GetDecoderSpecificInfo());
                if (info != nullptr && info->length > 0)
                    config.assign(info->GetData(), info->GetData() + info->length);
            } else if (objectType == 0x69 || objectType == 0x6B) {
                Console::SystemLog(
                    3, "CMpeg4AudioReader::BeginIndex: MPEG-4 object type (0x%02x) indicates MPEG audio\n",
                    objectType);
                if ((result = properties->SetFormat(FourCharCode("mpga"))) < 0) return result;
                result = SetMpegProperties();
            } else {
                Console::SystemLog(2,
                                   "CMpeg4AudioReader::BeginIndex: unsupported MPEG-4 object type (0x%02x)\n",
                                   objectType);
            }
        }
        if (!config.empty()) {
            CMpeg4AudioSpecificConfigData parsed;
            if (parsed.Read(config.data(), static_cast<int>(config.size())) >= 0) {
                const int rate = parsed.GetExtensionSamplingFrequency() > 0
                                     ? parsed.GetExtensionSamplingFrequency()
                                     : parsed.GetSamplingFrequency();
                if (rate > 0 && (result = properties->SetSampleRate(rate)) < 0) return result;
                const int channels = parsed.GetChannelConfiguration();
                if (channels > 0 && channels < 7 && (result = properties->SetChannels(channels)) < 0)
                    return result;
                if (channels == 7 && (result = properties->SetChannels(8)) < 0) return result;
                const int frames = parsed.GetExtensionObjectType() != 0 ? 2048 : 1024;
                if ((result = properties->SetFramesPerPacket(frames)) < 0) return result;
                if ((result = properties->SetBitsPerSample(16)) < 0) return result;
            }
            result = AddDecoderBuffer(properties, config.data(), static_cast<int>(config.size()));
        }
        break;
    }
    default:
        break;
    }
    if (result < 0) return result;

    if ((result = properties->SetLanguage(owner->GetLanguage(media))) < 0) return result;
    if ((result = properties->SetBitRate(media->GetAverageBitRate())) < 0) return result;
    // Sound properties count time in frames of their own rate, which need not be the media's
    // time scale (AAC at 44.1 kHz in a media of 48,000 units a second).
    const int64_t movieScale = owner->GetMovie() != nullptr ? owner->GetMovie()->GetTimeScale() : 0;
    const int64_t scale = properties->GetTimeScale() > 0 ? properties->GetTimeScale() : media->GetTimeScale();
    if (movieScale > 0 && (result = properties->SetDuration(static_cast<int64_t>(
                               static_cast<__int128>(track->GetDuration()) * scale / movieScale))) < 0)
        return result;
    return 0;
}

int CMpeg4AudioReader::SetMpegProperties() {
    CByteArray* bytes = nullptr;
    int result = ReadData(static_cast<int64_t>(0), bytes);
    if (result < 0) return result;
    RObject<CByteArray> held(bytes);
    const unsigned char* data = held->GetData();
    // An MPEG audio frame header: 11 sync bits, version, layer, rates and mode.
    if (held->length < 4 || data[0] != 0xFF || (data[1] & 0xE0) != 0xE0) return RESULT_FORMAT_ERROR;
    const int version = (data[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = 4 - ((data[1] >> 1) & 3);
    const int rateIndex = (data[2] >> 2) & 3;
    const int bitRateIndex = data[2] >> 4;
    if (version == 1 || layer == 4 || rateIndex == 3 || bitRateIndex == 15) return RESULT_FORMAT_ERROR;
    static constexpr int kRates[3] = {44100, 48000, 32000};
    const int rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    static constexpr int kBitRates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
    const int table = version == 3 ? layer - 1 : layer == 1 ? 3 : 4;
    const int frames = layer == 1 ? 384 : layer == 2 || version == 3 ? 1152 : 576;
    if ((result = properties->SetFormat(FourCharCode("mpga"))) < 0) return result;
    if ((result = properties->SetSampleRate(rate)) < 0) return result;
    if ((result = properties->SetChannels((data[3] >> 6) == 3 ? 1 : 2)) < 0) return result;
    if ((result = properties->SetFramesPerPacket(frames)) < 0) return result;
    return properties->SetBitRate(static_cast<int64_t>(kBitRates[table][bitRateIndex]) * 1000);
}

} // namespace Orvelle::Kiv
