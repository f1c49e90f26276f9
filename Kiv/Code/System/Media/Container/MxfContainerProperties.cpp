#include "Media/Container/MxfContainerProperties.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CStream.h"
#include "CString.h"
#include "CValueList.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CContainerDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CMetadata.h"
#include "Media/CTimeCode.h"
#include "Media/CVideoProperties.h"
#include "Media/Container/CContainer.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Jpeg2000/CJpeg2000SizeMarker.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mxf/CMxfAvcSubDescriptor.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfJpeg2000PictureSubDescriptor.h"
#include "Media/Mxf/CMxfMetadata.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfPreface.h"
#include "Media/Mxf/CMxfReader.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/PropertyKeys.h"
#include "Media/Video/VideoFormat.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>
#include <limits>
#include <vector>

namespace Orvelle::Kiv::MxfContainerProperties {

namespace {

// Bit 0x02 of the qualifier byte marks external essence.
constexpr uint8_t kExternalEssence = 0x02;

bool IsPcm(uint32_t format) {
    return format == FourCharCode("twos") || format == FourCharCode("sowt") ||
           format == FourCharCode("in24") || format == FourCharCode("42ni");
}

int SetText(CContainerReader* container, const char* key, CString* text) {
    if (text == nullptr) return RESULT_OK;
    const char* chars = text->GetChars();
    return container->SetProperty(key, static_cast<int>(std::strlen(chars)),
                                  reinterpret_cast<const unsigned char*>(chars));
}

CValueList<uint32_t>* ListOf(std::initializer_list<uint32_t> codes) {
    auto* list = new CValueList<uint32_t>();
    for (uint32_t code : codes)
        list->AddValue(code);
    return list;
}

// Pictures of 16 MiB and more are no first picture to describe a stream by.
constexpr int kLargestFirstPicture = 1 << 24;

template <typename Descriptor> int SetGopProperties(CVideoProperties* properties, Descriptor* descriptor) {
    bool closed = false, identical = false;
    unsigned short longest = 0;
    int result = descriptor->GetClosedGOP(closed);
    if (result >= 0 && closed) result = properties->SetProperty(VideoProperty::MpegClosedGop, true);
    if (result >= 0) result = descriptor->GetIdenticalGOP(identical);
    if (result >= 0 && identical) result = properties->SetProperty(VideoProperty::MpegIdenticalGop, true);
    if (result >= 0) result = descriptor->GetMaximumGOP(longest);
    if (result >= 0 && longest != 0)
        result = properties->SetProperty(VideoProperty::MpegMaxGopLength, longest);
    return result < 0 ? result : RESULT_OK;
}

int SetMpegDescriptorProperties(CVideoProperties* properties, CMxfObjectList* metadata) {
    RObject<CMxfObject> found(metadata->GetObject(CMxfMpegVideoEssenceDescriptor::kType));
    if (found == nullptr) return RESULT_OK;
    auto* descriptor = static_cast<CMxfMpegVideoEssenceDescriptor*>(found.ObjectPointer());
    int result = SetGopProperties(properties, descriptor);
    unsigned char profile = 0;
    if (result >= 0) result = descriptor->GetProfileAndLevel(profile);
    if (result >= 0 && profile != 0)
        result = properties->SetProperty(VideoProperty::Mpeg2ProfileAndLevel, profile);
    return result < 0 ? result : RESULT_OK;
}

int SetAvcDescriptorProperties(CVideoProperties* properties, CMxfObjectList* metadata) {
    RObject<CMxfObject> found(metadata->GetObject(CMxfAvcSubDescriptor::kType));
    if (found == nullptr) return RESULT_OK;
    auto* descriptor = static_cast<CMxfAvcSubDescriptor*>(found.ObjectPointer());
    int result = SetGopProperties(properties, descriptor);
    unsigned char profile = 0, level = 0;
    unsigned int rate = 0;
    if (result >= 0) result = descriptor->GetProfile(profile);
    if (result >= 0 && profile != 0) result = properties->SetProperty(VideoProperty::H264Profile, profile);
    if (result >= 0) result = descriptor->GetLevel(level);
    if (result >= 0 && level != 0) result = properties->SetProperty(VideoProperty::H264Level, level);
    if (result >= 0) result = descriptor->GetMaximumBitRate(rate);
    if (result >= 0 && rate != 0) result = properties->SetBitRate(rate);
    return result < 0 ? result : RESULT_OK;
}

// The parameter sets of a built-in record as the byte stream of one access unit.
int ReadRecord(CMpeg4AvcDecoderConfiguration* record, CMpeg4AvcAccessUnit* unit) {
    std::vector<unsigned char> stream;
    auto append = [&stream](CByteArray* bytes) {
        static const unsigned char start[] = {0, 0, 0, 1};
        stream.insert(stream.end(), start, start + 4);
        stream.insert(stream.end(), bytes->GetData(), bytes->GetData() + bytes->GetLength());
    };
    for (int i = 0; i < record->GetSequenceParameterSetCount() + record->GetPictureParameterSetCount(); ++i) {
        CByteArray* read = nullptr;
        const int sets = record->GetSequenceParameterSetCount();
        const int result = i < sets ? record->GetSequenceParameterSet(i, read)
                                    : record->GetPictureParameterSet(i - sets, read);
        RObject<CByteArray> bytes(read);
        if (result < 0) return result;
        if (bytes != nullptr) append(bytes);
    }
    RObject<CByteArray> bytes(new CByteArray(stream.data(), static_cast<int>(stream.size())));
    return unit->ReadH264(bytes, bytes->GetLength());
}

int SetAvcProperties(CVideoProperties* properties, uint32_t format, CMxfObjectList* metadata,
                     const std::function<int(CByteArray*&)>& readFirst) {
    int result = SetMpegDescriptorProperties(properties, metadata);
    if (result >= 0) result = SetAvcDescriptorProperties(properties, metadata);
    if (result < 0) return result;
    CMpeg4AvcDecoderConfiguration* made = nullptr;
    result = CMpeg4AvcDecoderConfiguration::Create(format, made);
    RObject<CMpeg4AvcDecoderConfiguration> record(made);
    if (result < 0) return result;
    RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
    if (record != nullptr) {
        if ((result = ReadRecord(record, unit)) < 0) return result;
    } else {
        CByteArray* read = nullptr;
        result = readFirst(read);
        RObject<CByteArray> bytes(read);
        if (result < 0) return result;
        // A track without pictures has no parameter sets to describe.
        if (bytes == nullptr) return RESULT_OK;
        if (bytes->GetLength() >= kLargestFirstPicture) return RESULT_FORMAT_ERROR;
        if ((result = unit->ReadH264(bytes, bytes->GetLength())) < 0) return result;
    }
    if ((result = CMpegContainerReader::SetProperties(properties, unit, nullptr, format, 24000, 1001)) < 0)
        return result;
    return properties->SetFormat(format);
}

// The size marker of a codestream's main header: after the start of codestream (FF4F), the SIZ
// segment (FF51) with its length. A picture in the JP2 file format (as some encoders wrap each one)
// holds its codestream in the 'jp2c' box. RESULT_FORMAT_ERROR when the bytes hold none.
int ReadCodestreamSize(CByteArray* picture, CJpeg2000SizeMarker* marker) {
    const unsigned char* bytes = picture->GetData();
    int length = picture->GetLength();
    auto be32 = [](const unsigned char* at) {
        return static_cast<uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3];
    };
    if (length >= 12 && be32(bytes) == 12 && be32(bytes + 4) == FourCharCode("jP  ")) {
        int at = 0;
        while (at + 8 <= length) {
            const uint32_t size = be32(bytes + at);
            if (be32(bytes + at + 4) == FourCharCode("jp2c")) {
                bytes += at + 8;
                length -= at + 8;
                break;
            }
            if (size < 8 || size > static_cast<uint32_t>(length - at)) return RESULT_FORMAT_ERROR;
            at += static_cast<int>(size);
        }
    }
    if (length < 6 || bytes[0] != 0xFF || bytes[1] != 0x4F || bytes[2] != 0xFF || bytes[3] != 0x51)
        return RESULT_FORMAT_ERROR;
    const int segment = bytes[4] << 8 | bytes[5];
    if (segment < 2 || 4 + segment > length) return RESULT_FORMAT_ERROR;
    RObject<CMemoryStream> stream(new CMemoryStream(segment - 2, const_cast<unsigned char*>(bytes + 6)));
    RObject<CBinaryReader> reader(new CBinaryReader(stream, CBinary::BigEndian));
    return marker->Read(reader, static_cast<unsigned short>(segment - 2));
}

int SetJpeg2000Properties(CVideoProperties* properties, CMxfObjectList* metadata,
                          const std::function<int(CByteArray*&)>& readFirst) {
    RObject<CMxfObject> found(metadata->GetObject(CMxfJpeg2000PictureSubDescriptor::kType));
    RObject<CJpeg2000SizeMarker> marker(new CJpeg2000SizeMarker());
    auto* sub = static_cast<CMxfJpeg2000PictureSubDescriptor*>(found.ObjectPointer());
    int result = 0;
    if (sub != nullptr) {
        result = sub->GetProperties(marker);
    } else {
        // Some writers leave the sub-descriptor out: every picture's codestream begins with the
        // same size marker it would carry.
        CByteArray* read = nullptr;
        result = readFirst != nullptr ? readFirst(read) : RESULT_OK;
        RObject<CByteArray> picture(read);
        if (result < 0) return result;
        // A track without pictures has no codestream to describe.
        if (picture == nullptr) return RESULT_OK;
        if ((result = ReadCodestreamSize(picture, marker)) < 0) {
            Console::SystemLog(
                1, "CMxfContainerReader::SetProperties: JPEG 2000 picture without a size marker\n");
            return result;
        }
    }
    if (result < 0) return result;
    CByteArray* info = nullptr;
    result = marker->GetDecoderSpecificInfo(info);
    RObject<CByteArray> bytes(info);
    if (result < 0) return result;
    RObject<CDecoderBufferProperties> configuration(new CDecoderBufferProperties(bytes));
    result = properties->AddExtension(configuration);
    if (result < 0) return result;
    if (sub == nullptr) return RESULT_OK;
    CByteArray* style = nullptr;
    result = sub->GetCodingStyleDefault(style);
    RObject<CByteArray> codingStyle(style);
    if (result < 0) return result;
    if (codingStyle == nullptr) return RESULT_OK;
    // A coding style of another form is left out: the pictures still play,
    // and a copy of the file takes its codestream's instead.
    if (!CMxfJpeg2000PictureSubDescriptor::IsCodingStyleBody(codingStyle->GetData(),
                                                             codingStyle->GetLength())) {
        Console::SystemLog(
            2, "CMxfContainerReader::SetProperties: coding style default of %d bytes is not a COD body\n",
            codingStyle->GetLength());
        return RESULT_OK;
    }
    result = properties->SetProperty(VideoProperty::Jpeg2000CodingStyle, codingStyle);
    return result < 0 ? result : RESULT_OK;
}

} // namespace

CValueList<uint32_t>* NewVideoFormats() {
    return ListOf({FourCharCode("avc1"), FourCharCode("h264"), FourCharCode("mp2v"), FourCharCode("mjp2")});
}

CValueList<uint32_t>* NewAudioFormats() {
    return ListOf({FourCharCode("sowt"), FourCharCode("twos"), FourCharCode("42ni"), FourCharCode("in24")});
}

int ProbeOp1b(CStream* probe, bool external) {
    if (probe == nullptr) return 0;
    MxfUL key;
    if (key.Read(probe) != 16 || !MXF_ANY_PARTITION.Matches(key) || MXF_RANDOM_INDEX.Matches(key)) return 0;
    RObject<CMxfPartition> partition(new CMxfPartition(key));
    if (partition->Read(probe) < 0) return 0;
    const MxfUL pattern = partition->GetOperationalPattern();
    if (!MXF_ANY_OPERATIONAL_PATTERN_1B.Matches(pattern)) return 0;
    return ((pattern.GetByte(15) & kExternalEssence) != 0) == external ? 128 : 0;
}

uint32_t DataContainerOf(const MxfUL& label) {
    return MXF_GC_ANC_DATA_ESSENCE_CONTAINER.Matches(label)   ? FourCharCode("ANC ")
           : MXF_GC_VBI_DATA_ESSENCE_CONTAINER.Matches(label) ? FourCharCode("VBI ")
                                                              : 0;
}

int SetContainerProperties(CContainerReader* container, CMxfReader* reader, const CTimeCode& start,
                           uint32_t dataContainer) {
    char text[CTimeCode::TextLength];
    CTimeCode code = start;
    code.ToString(text, ';');
    int result = container->SetProperty(ContainerProperty::TimeCode, static_cast<int>(std::strlen(text)),
                                        reinterpret_cast<const unsigned char*>(text));
    if (result < 0) return result;
    RObject<CMxfPartition> header(reader->GetHeaderPartition());
    RObject<CMxfIdentification> identification(
        header != nullptr
            ? static_cast<CMxfIdentification*>(header->GetHeaderObject(CMxfIdentification::kType))
            : nullptr);
    if (identification != nullptr) {
        RObject<CString> company, product, version, platform;
        identification->GetCompanyName(company);
        identification->GetProductName(product);
        identification->GetVersionString(version);
        identification->GetPlatform(platform);
        if ((result = SetText(container, ContainerProperty::MxfCompanyName, company)) < 0 ||
            (result = SetText(container, ContainerProperty::MxfProductName, product)) < 0 ||
            (result = SetText(container, ContainerProperty::MxfVersion, version)) < 0 ||
            (result = SetText(container, ContainerProperty::MxfPlatform, platform)) < 0)
            return result;
    }
    if (dataContainer != 0 &&
        (result = container->SetFourProperty(ContainerProperty::MxfDataContainer, dataContainer)) < 0)
        return result;
    return RESULT_OK;
}

int SetCodingProperties(CVideoProperties* properties, uint32_t format, CMxfObjectList* metadata,
                        const std::function<int(CByteArray*&)>& readFirst) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    const uint32_t canonical = VideoFormat::GetCanonicalFormat(format);
    const bool avc = canonical == FourCharCode("h264") || canonical == FourCharCode("avc1");
    if (!avc && canonical != FourCharCode("mjp2") && canonical != FourCharCode("mp2v")) return RESULT_OK;
    if (metadata == nullptr) return RESULT_ERROR;
    if (avc) return SetAvcProperties(properties, format, metadata, readFirst);
    if (canonical == FourCharCode("mjp2")) return SetJpeg2000Properties(properties, metadata, readFirst);
    return SetMpegDescriptorProperties(properties, metadata);
}

void AddCarriedMetadata(CMetadata* metadata, uint32_t kind, int64_t position, int length) {
    RObject<CMetadataElement> carried;
    if (kind == FourCharCode("ANC "))
        carried = new CMxfAncillaryMetadata();
    else
        carried = new CMxfVbiMetadata();
    RObject<CContainerDataReference> bytes(new CContainerDataReference(position, length));
    carried->SetDataReference(bytes);
    metadata->AddElement(carried);
}

int NewVideoProperties(CMxfPictureElement* element, const MxfRational& rate, int64_t duration,
                       const std::function<int(CByteArray*&)>& readFirst, CVideoProperties*& out) {
    out = nullptr;
    if (element == nullptr) return RESULT_NOT_SUPPORTED;
    RObject<CVideoProperties> properties(new CVideoProperties());
    const uint32_t format = element->GetVideoFormat();
    int result = properties->SetFormat(format);
    if (result < 0) return result;
    const uint32_t canonical = VideoFormat::GetCanonicalFormat(format);
    if (canonical == FourCharCode("AVdn")) {
        if ((result = properties->SetFourProperty("ares.compression", element->GetEssenceCompression())) < 0)
            return result;
    } else if (canonical == FourCharCode("mp2v")) {
        // The first picture's sequence header describes the stream to its decoder.
        CByteArray* read = nullptr;
        result = readFirst(read);
        RObject<CByteArray> bytes(read);
        if (result < 0) return result;
        if (bytes == nullptr) return RESULT_FORMAT_ERROR;
        RObject<CMpeg2VideoAccessUnit> unit(new CMpeg2VideoAccessUnit());
        if ((result = unit->Read(bytes, bytes->GetLength(), false)) < 0) return result;
        if (unit->ContainsCodingUnit(CMpeg2VideoCodingUnit::SequenceHeaderCode) &&
            (result = CMpegContainerReader::SetProperties(properties, unit, nullptr, format)) < 0)
            return result;
        properties->SetFormat(format);
    }
    if (properties->GetWidth() <= 0 && (result = properties->SetWidth(element->GetWidth())) < 0)
        return result;
    if (properties->GetHeight() <= 0 && (result = properties->SetHeight(element->GetHeight())) < 0)
        return result;
    if (rate.numerator <= 0 || rate.denominator <= 0 || duration < 0) return RESULT_FORMAT_ERROR;
    if ((result = properties->SetTimeScale(rate.numerator)) < 0) return result;
    if ((result = properties->SetFrameDuration(rate.denominator)) < 0) return result;
    if (duration > std::numeric_limits<int64_t>::max() / rate.denominator) return RESULT_OVERFLOW;
    if ((result = properties->SetDuration(duration * rate.denominator)) < 0) return result;
    out = properties.SafeAcquire();
    return RESULT_OK;
}

int NewAudioProperties(CMxfSoundElement* element, const MxfRational& rate, int64_t units,
                       CAudioProperties*& out, int64_t& frames) {
    out = nullptr;
    frames = 0;
    if (element == nullptr) return RESULT_NOT_SUPPORTED;
    const uint32_t format = element->GetAudioFormat();
    if (!IsPcm(format)) return RESULT_NOT_SUPPORTED;
    const MxfRational sampleRate = element->GetAudioSampleRate();
    const int bits = static_cast<int>(element->GetBitsPerSample());
    const int channels = static_cast<int>(element->GetChannelCount());
    // Zero rates are refused before anything is divided by them.
    if (rate.numerator <= 0 || rate.denominator <= 0 || sampleRate.numerator <= 0 ||
        sampleRate.denominator <= 0 || bits <= 0 || bits > 32 || channels <= 0 || channels > 64 || units < 0)
        return RESULT_FORMAT_ERROR;
    const __int128 samples = static_cast<__int128>(rate.denominator) * sampleRate.numerator * units /
                             (static_cast<__int128>(rate.numerator) * sampleRate.denominator);
    if (samples > std::numeric_limits<int64_t>::max()) return RESULT_OVERFLOW;
    RObject<CAudioProperties> properties(new CAudioProperties());
    const int bytesPerFrame = channels * ((bits + 7) / 8);
    int result = properties->SetFormat(format);
    if (result >= 0) result = properties->SetSampleRate(sampleRate.numerator / sampleRate.denominator);
    if (result >= 0) result = properties->SetChannels(channels);
    if (result >= 0) result = properties->SetBitsPerSample(bits);
    if (result >= 0) result = properties->SetBytesPerFrame(bytesPerFrame);
    if (result >= 0) result = properties->SetFramesPerPacket(1);
    if (result >= 0) result = properties->SetBytesPerPacket(bytesPerFrame);
    if (result >= 0) result = properties->SetDuration(static_cast<int64_t>(samples));
    if (result < 0) return result;
    frames = static_cast<int64_t>(samples);
    out = properties.SafeAcquire();
    return RESULT_OK;
}

} // namespace Orvelle::Kiv::MxfContainerProperties
