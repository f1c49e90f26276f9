#include "Media/Container/MxfContainerProperties.h"

#include "CByteArray.h"
#include "CStream.h"
#include "CString.h"
#include "CValueList.h"
#include "Media/CAudioProperties.h"
#include "Media/CTimeCode.h"
#include "Media/CVideoProperties.h"
#include "Media/Container/CContainer.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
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
