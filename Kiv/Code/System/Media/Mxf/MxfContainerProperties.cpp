#include "Media/Mxf/MxfContainerProperties.h"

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
#include "Media/Mpeg1/CMpeg1VideoAccessUnit.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mxf/CMxfAs03DescriptiveMetadata.h"
#include "Media/Mxf/CMxfAs11UkDppDescriptiveMetadata.h"
#include "Media/Mxf/CMxfAs12DescriptiveMetadata.h"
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

#include <algorithm>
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

template <typename Set> RObject<Set> FirstOf(CMxfObjectList* metadata) {
    return RObject<Set>(static_cast<Set*>(metadata->GetObject(Set::kType)));
}

int SetMpegDescriptorProperties(CVideoProperties* properties, CMxfObjectList* metadata) {
    return SetProperties(properties, FirstOf<CMxfMpegVideoEssenceDescriptor>(metadata).ObjectPointer());
}

int SetAvcDescriptorProperties(CVideoProperties* properties, CMxfObjectList* metadata) {
    return SetProperties(properties, FirstOf<CMxfAvcSubDescriptor>(metadata).ObjectPointer());
}

// The colour space of the coding equations and primaries; 0 when unknown.
uint32_t ColorSpaceOf(const MxfUL& equations, const MxfUL& primaries) {
    if (ITU_BT709_CODING_EQUATIONS.Matches(equations)) return FourCharCode("r709");
    if (!ITU_BT601_CODING_EQUATIONS.Matches(equations)) return 0;
    if (SMPTE_170M_COLOR_PRIMARIES.Matches(primaries)) return FourCharCode("n601");
    if (ITU_BT470_COLOR_PRIMARIES.Matches(primaries)) return FourCharCode("p601");
    return FourCharCode("r601");
}

// The ST 377-1 frame layout as a field order: 1 progressive, 2 top field
// first, 3 bottom field first, 0 unknown.
int FieldOrderOf(uint8_t layout, uint8_t dominance) {
    switch (layout) {
    case 0: // full frame
    case 4: // segmented frame
        return 1;
    case 1: // separate fields
    case 3: // mixed fields
        return dominance == 2 ? 3 : 2;
    default: // one field, or a code of no layout
        return 0;
    }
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

int AttachSizeMarker(CVideoProperties* properties, CJpeg2000SizeMarker* marker) {
    CByteArray* info = nullptr;
    int result = marker->GetDecoderSpecificInfo(info);
    RObject<CByteArray> bytes(info);
    if (result < 0) return result;
    RObject<CDecoderBufferProperties> configuration(new CDecoderBufferProperties(bytes));
    result = properties->AddExtension(configuration);
    return result < 0 ? result : RESULT_OK;
}

int SetJpeg2000Properties(CVideoProperties* properties, CMxfObjectList* metadata,
                          const std::function<int(CByteArray*&)>& readFirst) {
    RObject<CMxfJpeg2000PictureSubDescriptor> sub = FirstOf<CMxfJpeg2000PictureSubDescriptor>(metadata);
    if (sub != nullptr) return SetProperties(properties, sub.ObjectPointer());
    // Some writers leave the sub-descriptor out: every picture's codestream begins with the
    // same size marker it would carry.
    CByteArray* read = nullptr;
    int result = readFirst != nullptr ? readFirst(read) : RESULT_OK;
    RObject<CByteArray> picture(read);
    if (result < 0) return result;
    // A track without pictures has no codestream to describe.
    if (picture == nullptr) return RESULT_OK;
    RObject<CJpeg2000SizeMarker> marker(new CJpeg2000SizeMarker());
    if ((result = ReadCodestreamSize(picture, marker)) < 0) {
        Console::SystemLog(1,
                           "CMxfContainerReader::SetProperties: JPEG 2000 picture without a size marker\n");
        return result;
    }
    return AttachSizeMarker(properties, marker);
}

// The first picture's sequence header describes the stream to its decoder.
int SetMpeg2Properties(CVideoProperties* properties, uint32_t format, CMxfObjectList* metadata,
                       const std::function<int(CByteArray*&)>& readFirst) {
    int result = SetMpegDescriptorProperties(properties, metadata);
    if (result < 0 || readFirst == nullptr) return result;
    CByteArray* read = nullptr;
    result = readFirst(read);
    RObject<CByteArray> bytes(read);
    if (result < 0) return result;
    // A track without pictures has no sequence header to describe.
    if (bytes == nullptr) return RESULT_OK;
    RObject<CMpeg2VideoAccessUnit> unit(new CMpeg2VideoAccessUnit());
    if ((result = unit->Read(bytes, bytes->GetLength(), false)) < 0) return result;
    if (!unit->ContainsCodingUnit(CMpeg2VideoCodingUnit::SequenceHeaderCode)) return RESULT_OK;
    RObject<CMpeg2VideoCodingUnit> extension(unit->GetExtension(1));
    if (extension == nullptr) {
        // A sequence header without its MPEG-2 extension begins an MPEG-1 stream, which some
        // muxers label with the MPEG-2 coding.
        RObject<CMpeg1VideoAccessUnit> mpeg1(new CMpeg1VideoAccessUnit());
        if ((result = mpeg1->Read(bytes, bytes->GetLength(), true)) < 0) return result;
        const uint32_t mp1v = FourCharCode("mp1v");
        if ((result = CMpegContainerReader::SetProperties(properties, mpeg1.ObjectPointer(), mp1v)) < 0)
            return result;
        return properties->SetFormat(mp1v);
    }
    if ((result = CMpegContainerReader::SetProperties(properties, unit, nullptr, format)) < 0) return result;
    return properties->SetFormat(format);
}

// Each present text under its key, in order; the texts are the caller's references.
int StoreTexts(CContainerReader* container, std::initializer_list<std::pair<const char*, CString*>> texts) {
    std::vector<std::pair<const char*, RObject<CString>>> held;
    for (const auto& [key, text] : texts)
        held.emplace_back(key, RObject<CString>(text));
    int result = RESULT_OK;
    for (const auto& [key, text] : held) {
        if (text == nullptr) continue;
        if ((result = SetText(container, key, text)) < 0) return result;
    }
    return result;
}

} // namespace

int SetProperties(CContainerReader* container, CMxfIdentification* identification) {
    if (identification == nullptr) return RESULT_OK;
    if (container == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CString> company, product, version, platform;
    int result = identification->GetCompanyName(company);
    if (result >= 0) result = identification->GetProductName(product);
    if (result >= 0) result = identification->GetVersionString(version);
    if (result >= 0) result = identification->GetPlatform(platform);
    if (result < 0) return result;
    if ((result = SetText(container, ContainerProperty::MxfCompanyName, company)) < 0 ||
        (result = SetText(container, ContainerProperty::MxfProductName, product)) < 0 ||
        (result = SetText(container, ContainerProperty::MxfVersion, version)) < 0 ||
        (result = SetText(container, ContainerProperty::MxfPlatform, platform)) < 0)
        return result;
    return RESULT_OK;
}

int SetProperties(CContainerReader* container, CMxfAs03DescriptiveMetadata* m) {
    if (m == nullptr) return RESULT_OK;
    if (container == nullptr) return RESULT_ARGUMENT_NULL;
    return StoreTexts(container,
                      {{ContainerProperty::MxfAs03Identifier, m->GetIdentifier()},
                       {ContainerProperty::MxfAs03IdentifierKind, m->GetIdentifierKind()},
                       {ContainerProperty::MxfAs03ShimName, m->GetShimName()},
                       {ContainerProperty::MxfAs03SignalStandard, m->GetSignalStandard()},
                       {ContainerProperty::MxfAs03IntendedAfd, m->GetIntendedAfd()},
                       {ContainerProperty::MxfAs03SlateTitle, m->GetSlateTitle()},
                       {ContainerProperty::MxfAs03NolaCode, m->GetNolaCode()},
                       {ContainerProperty::MxfAs03Rating, m->GetRating()},
                       {ContainerProperty::MxfAs03NielsenStreamIdentifier, m->GetNielsenStreamIdentifier()}});
}

int SetProperties(CContainerReader* container, CMxfAs11UkDppDescriptiveMetadata* m) {
    if (m == nullptr) return RESULT_OK;
    if (container == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> programme;
    const int result = m->Serialize(programme);
    if (result < 0) return result;
    if (programme == nullptr || programme->GetLength() <= 0) return RESULT_OK;
    return container->SetProperty(ContainerProperty::MxfAs11UkDppProgramme, programme);
}

int SetProperties(CContainerReader* container, CMxfAs12DescriptiveMetadata* m) {
    if (m == nullptr) return RESULT_OK;
    if (container == nullptr) return RESULT_ARGUMENT_NULL;
    return StoreTexts(container,
                      {{ContainerProperty::MxfAs12ShimName, m->GetShimName()},
                       {ContainerProperty::MxfAs12AdIdPrefix, m->GetPrefix()},
                       {ContainerProperty::MxfAs12AdIdCode, m->GetCode()},
                       {ContainerProperty::MxfAs12AdIdTitle, m->GetTitle()},
                       {ContainerProperty::MxfAs12AdIdBrand, m->GetBrand()},
                       {ContainerProperty::MxfAs12AdIdProduct, m->GetProduct()},
                       {ContainerProperty::MxfAs12AdIdAdvertiser, m->GetAdvertiser()},
                       {ContainerProperty::MxfAs12AdIdAgencyOfficeLocation, m->GetAgencyOfficeLocation()},
                       {ContainerProperty::MxfAs12AdIdLength, m->GetLength()},
                       {ContainerProperty::MxfAs12AdIdMedium, m->GetMedium()},
                       {ContainerProperty::MxfAs12AdIdSdFlag, m->GetSdFlag()},
                       {ContainerProperty::MxfAs12AdIdParent, m->GetParent()}});
}

int SetProperties(CContainerReader* container, CMxfDescriptiveMetadata* metadata) {
    if (metadata == nullptr) return RESULT_OK;
    if (metadata->IsType(CMxfAs03DescriptiveMetadata::kType))
        return SetProperties(container, static_cast<CMxfAs03DescriptiveMetadata*>(metadata));
    if (metadata->IsType(CMxfAs11UkDppDescriptiveMetadata::kType))
        return SetProperties(container, static_cast<CMxfAs11UkDppDescriptiveMetadata*>(metadata));
    if (metadata->IsType(CMxfAs12DescriptiveMetadata::kType))
        return SetProperties(container, static_cast<CMxfAs12DescriptiveMetadata*>(metadata));
    return RESULT_OK;
}

int SetProperties(CVideoProperties* properties, CMxfPictureElement* element, uint32_t format) {
    if (properties == nullptr || element == nullptr) return RESULT_ARGUMENT_NULL;
    int result = properties->SetFormat(format, false);
    if (result < 0) return result;
    // A descriptor without a rate leaves the caller's (the track's edit rate).
    const MxfRational rate = element->GetFrameRate();
    if (rate.numerator > 0 && rate.denominator > 0) {
        if ((result = properties->SetTimeScale(rate.numerator)) < 0 ||
            (result = properties->SetFrameDuration(rate.denominator)) < 0)
            return result;
    }
    result = properties->SetFieldOrder(FieldOrderOf(element->GetFrameLayout(), element->GetFieldDominance()),
                                       false);
    if (result < 0) return result;
    if (properties->GetWidth() == 0 && properties->GetHeight() == 0) {
        const int width = element->GetWidth(), height = element->GetHeight();
        if ((result = properties->SetWidth(width)) < 0 || (result = properties->SetHeight(height)) < 0)
            return result;
        // The display rectangle as insets of the stored raster; a descriptor
        // without one shows the whole raster, and one reaching past the raster
        // (1088 lines shown of the 1080 a 1088-line raster is read as) is cut to it.
        const int shownWidth = element->GetDisplayWidth(), shownHeight = element->GetDisplayHeight();
        if (shownWidth > 0 && shownHeight > 0) {
            const int left = std::max(element->GetHorizontalOffset(), 0);
            const int top = std::max(element->GetVerticalOffset(), 0);
            Rectangle<int> aperture;
            aperture.top = top;
            aperture.bottom = std::max(height - top - shownHeight, 0);
            aperture.left = left;
            aperture.right = std::max(width - left - shownWidth, 0);
            if ((result = properties->SetCleanAperture(aperture)) < 0) return result;
        }
    }
    const Rational<int> pixel = element->GetPixelAspectRatio();
    if (pixel.numerator > 0 && pixel.denominator > 0 &&
        (result = properties->SetPixelAspectRatio(pixel, false)) < 0)
        return result;
    const uint32_t across = element->GetHorizontalSubsampling(), down = element->GetVerticalSubsampling();
    // Factors past one hex digit each are no subsampling the code can hold.
    if (across < 16 && down < 16 &&
        (result = properties->SetSubsampling(static_cast<int>(across * 16 + down), false)) < 0)
        return result;
    const uint32_t colorSpace = ColorSpaceOf(element->GetCodingEquations(), element->GetColorPrimaries());
    if ((result = properties->SetColorSpace(colorSpace, false)) < 0) return result;
    const int64_t bitRate = element->GetBitRate();
    if (bitRate != 0 && (result = properties->SetBitRate(bitRate)) < 0) return result;
    const uint8_t afd = element->GetActiveFormatDescriptor();
    if (afd >= 8 && (result = properties->SetProperty(VideoProperty::ActiveFormatDescriptor, afd)) < 0)
        return result;
    return RESULT_OK;
}

int SetProperties(CVideoProperties* properties, CMxfMpegVideoEssenceDescriptor* descriptor) {
    if (descriptor == nullptr) return RESULT_OK;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    int result = SetGopProperties(properties, descriptor);
    unsigned char profile = 0;
    if (result >= 0) result = descriptor->GetProfileAndLevel(profile);
    if (result >= 0 && profile != 0)
        result = properties->SetProperty(VideoProperty::Mpeg2ProfileAndLevel, profile);
    return result < 0 ? result : RESULT_OK;
}

int SetProperties(CVideoProperties* properties, CMxfAvcSubDescriptor* descriptor) {
    if (descriptor == nullptr) return RESULT_OK;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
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

int SetProperties(CVideoProperties* properties, CMxfJpeg2000PictureSubDescriptor* sub) {
    if (properties == nullptr || sub == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CJpeg2000SizeMarker> marker(new CJpeg2000SizeMarker());
    int result = sub->GetProperties(marker);
    if (result >= 0) result = AttachSizeMarker(properties, marker);
    if (result < 0) return result;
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

int SetProperties(CAudioProperties* properties, CMxfSoundElement* element, uint32_t format) {
    if (properties == nullptr || element == nullptr) return RESULT_ARGUMENT_NULL;
    int result = properties->SetFormat(format);
    if (result < 0) return result;
    const MxfRational rate = element->GetAudioSampleRate();
    if (rate.denominator == 0) return RESULT_FORMAT_ERROR;
    const int channels = static_cast<int>(element->GetChannelCount());
    const int bits = static_cast<int>(element->GetBitsPerSample());
    // A descriptor without them leaves what the essence said (an ADTS header's).
    if ((rate.numerator > 0 && (result = properties->SetSampleRate(rate.numerator / rate.denominator)) < 0) ||
        (channels > 0 && (result = properties->SetChannels(channels)) < 0) ||
        (bits > 0 && (result = properties->SetBitsPerSample(bits)) < 0))
        return result;
    const int known = properties->GetChannels();
    int framesPerPacket = 1, bytesPerFrame = 0, bytesPerPacket = 0;
    if (format == FourCharCode("twos") || format == FourCharCode("sowt")) {
        bytesPerFrame = bytesPerPacket = 2 * known;
    } else if (format == FourCharCode("in24") || format == FourCharCode("42ni")) {
        bytesPerFrame = bytesPerPacket = 3 * known;
    } else if (format == FourCharCode("alaw")) {
        bytesPerFrame = bytesPerPacket = known;
    } else if (format == FourCharCode("mp4a")) {
        framesPerPacket = 1024;
    } else if (format == FourCharCode("331m")) {
        // An SMPTE 331 element: a 4-byte header, then 32 bytes a sample frame.
        framesPerPacket = 0;
        bytesPerFrame = 32;
    } else {
        return RESULT_NOT_SUPPORTED;
    }
    if ((result = properties->SetFramesPerPacket(framesPerPacket)) < 0 ||
        (result = properties->SetBytesPerFrame(bytesPerFrame)) < 0 ||
        (result = properties->SetBytesPerPacket(bytesPerPacket)) < 0 ||
        (result = properties->SetBitRate(element->GetBitRate())) < 0)
        return result;
    if (format == FourCharCode("mp4a") &&
        (result = properties->SetFourProperty(AudioProperty::Mpeg4Transport, FourCharCode("ADTS"))) < 0)
        return result;
    const MxfUL container = element->GetEssenceContainer();
    uint32_t transport = 0;
    if (MXF_GC_AAF_AIFF_ESSENCE_CONTAINER.Matches(container))
        transport = FourCharCode("AIFF");
    else if (MXF_GC_AES3_FRAME_ESSENCE_CONTAINER.Matches(container) ||
             MXF_GC_AES3_CLIP_ESSENCE_CONTAINER.Matches(container))
        transport = FourCharCode("AES3");
    else if (MXF_GC_BWF_FRAME_ESSENCE_CONTAINER.Matches(container) ||
             MXF_GC_BWF_CLIP_ESSENCE_CONTAINER.Matches(container))
        transport = FourCharCode("BWF ");
    if (transport != 0 && (result = properties->SetFourProperty(AudioProperty::LpcmTransport, transport)) < 0)
        return result;
    return RESULT_OK;
}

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
    if ((result = SetProperties(container, identification.ObjectPointer())) < 0) return result;
    if (dataContainer != 0 &&
        (result = container->SetFourProperty(ContainerProperty::MxfDataContainer, dataContainer)) < 0)
        return result;
    RObject<CMxfDescriptiveMetadata> descriptive(reader->GetDescriptiveMetadata());
    return SetProperties(container, descriptive.ObjectPointer());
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
    return SetMpeg2Properties(properties, format, metadata, readFirst);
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

int NewVideoProperties(CMxfPictureElement* element, CMxfObjectList* metadata, const MxfRational& rate,
                       int64_t duration, const std::function<int(CByteArray*&)>& readFirst,
                       CVideoProperties*& out) {
    out = nullptr;
    if (element == nullptr) return RESULT_NOT_SUPPORTED;
    if (duration < 0) return RESULT_FORMAT_ERROR;
    RObject<CVideoProperties> properties(new CVideoProperties());
    const uint32_t format = element->GetVideoFormat();
    int result = properties->SetFormat(format);
    if (result < 0) return result;
    if (VideoFormat::GetCanonicalFormat(format) == FourCharCode("AVdn") &&
        (result = properties->SetFourProperty(VideoProperty::AvidCompression,
                                              element->GetEssenceCompression())) < 0)
        return result;
    if ((result = SetCodingProperties(properties, format, metadata, readFirst)) < 0) return result;
    if ((result = SetProperties(properties, element, format)) < 0) return result;
    if (properties->GetTimeScale() <= 0 || properties->GetFrameDuration() <= 0) {
        if (rate.numerator <= 0 || rate.denominator <= 0) return RESULT_FORMAT_ERROR;
        if ((result = properties->SetTimeScale(rate.numerator)) < 0 ||
            (result = properties->SetFrameDuration(rate.denominator)) < 0)
            return result;
    }
    const int64_t frame = properties->GetFrameDuration();
    if (duration > std::numeric_limits<int64_t>::max() / frame) return RESULT_OVERFLOW;
    if ((result = properties->SetDuration(duration * frame)) < 0) return result;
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
    if (rate.numerator <= 0 || rate.denominator <= 0 || sampleRate.numerator <= 0 ||
        sampleRate.denominator <= 0 || bits <= 0 || bits > 32 || channels <= 0 || channels > 64 || units < 0)
        return RESULT_FORMAT_ERROR;
    const __int128 samples = static_cast<__int128>(rate.denominator) * sampleRate.numerator * units /
                             (static_cast<__int128>(rate.numerator) * sampleRate.denominator);
    if (samples > std::numeric_limits<int64_t>::max()) return RESULT_OVERFLOW;
    RObject<CAudioProperties> properties(new CAudioProperties());
    int result = SetProperties(properties, element, format);
    if (result >= 0) result = properties->SetDuration(static_cast<int64_t>(samples));
    if (result < 0) return result;
    frames = static_cast<int64_t>(samples);
    out = properties.SafeAcquire();
    return RESULT_OK;
}

} // namespace Orvelle::Kiv::MxfContainerProperties
