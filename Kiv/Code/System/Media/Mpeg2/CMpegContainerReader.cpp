#include "Media/Mpeg2/CMpegContainerReader.h"

#include "CByteArray.h"
#include "CList.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CTimeCode.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Jpeg2000/CJpeg2000Properties.h"
#include "Media/Mpeg1/CMpeg1AudioStream.h"
#include "Media/Mpeg1/CMpeg1VideoAccessUnit.h"
#include "Media/Mpeg1/CMpeg1VideoHeaders.h"
#include "Media/Mpeg1/CMpeg1VideoStream.h"
#include "Media/Mpeg2/CMpeg2DvdSubstream.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Mpeg2/CMpegVideoProperties.h"
#include "Media/Mpeg2/Mpeg2ProgramDescriptor.h"
#include "Media/Mpeg2/Mpeg2ProgramMap.h"
#include "Media/Mpeg2/Mpeg2AudioStreams.h"
#include "Media/Mpeg2/Mpeg2VideoStreams.h"
#include "Media/Mpeg4/CMpeg4Ac3Properties.h"
#include "Media/Mpeg4/CMpeg4AlacProperties.h"
#include "Media/Mpeg4/CMpeg4AppleAtoms.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4Ec3Properties.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Media/Mpeg4/CMpeg4ElementaryStreamDescriptor.h"
#include "Media/Mpeg4/CMpeg4VideoProperties.h"
#include "Media/Mpeg4/CMpeg4VisualObjectSequence.h"
#include "Media/Mpeg4/CMpegHevcProperties.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "Result.h"

#include <cmath>
#include <cstring>
#include <numeric>

namespace Orvelle::Kiv {

namespace {

constexpr int kLeft = 1, kRight = 2, kCentre = 3, kLfe = 4, kLeftSurround = 5, kRightSurround = 6,
              kCentreSurround = 9;

#define RETURN_IF_FAILED(expression)                                                                         \
    do {                                                                                                     \
        const int failed_ = (expression);                                                                    \
        if (failed_ < 0) return failed_;                                                                     \
    } while (0)

Rational<int> Reduced(long long numerator, long long denominator) {
    if (numerator <= 0 || denominator <= 0) return Rational<int>(1, 1);
    const long long divisor = std::gcd(numerator, denominator);
    numerator /= divisor;
    denominator /= divisor;
    // Keep the ratio within int range without changing its value much.
    while (numerator > 0x7FFFFFFF || denominator > 0x7FFFFFFF) {
        numerator /= 2;
        denominator /= 2;
    }
    return Rational<int>(static_cast<int>(numerator), static_cast<int>(denominator));
}

// Colour space by the coded picture height; 0 for a height no standard uses.
unsigned ColorSpaceByHeight(int height, bool mpeg1) {
    switch (height) {
    case 240:
        return mpeg1 ? FourCharCode("n601") : 0;
    case 480:
    case 486:
    case 512:
        return FourCharCode("n601");
    case 288:
        return mpeg1 ? FourCharCode("p601") : 0;
    case 576:
    case 608:
        return FourCharCode("p601");
    case 720:
    case 1080:
        return FourCharCode("r709");
    default:
        return 0;
    }
}

// MPEG-1 pel_aspect_ratio codes as height : width of a pel, so the sample
// aspect ratio is the inverse.
Rational<int> Mpeg1PixelAspectRatio(int code) {
    static constexpr int kHeightPerWidth[16] = {0,    10000, 6735,  7031,  7615,  8055,  8437,  8935,
                                                9157, 9815,  10255, 10695, 10950, 11575, 12015, 0};
    if (code < 1 || code > 14) return Rational<int>(1, 1);
    return Reduced(10000, kHeightPerWidth[code]);
}

int WriteTimeCode(CVideoProperties* properties, Rational<int> rate, const CMpeg2VideoGopHeader& gop) {
    if (rate.numerator <= 0 || rate.denominator <= 0) return RESULT_OK;
    const int modulus = (rate.numerator + rate.denominator - 1) / rate.denominator;
    CTimeCode code(rate.numerator, rate.denominator, modulus, gop.dropFrame);
    const CTimeCode::TimeCodeTime time = {static_cast<uint8_t>(gop.hours), static_cast<uint8_t>(gop.minutes),
                                          static_cast<uint8_t>(gop.seconds),
                                          static_cast<uint8_t>(gop.pictures)};
    RETURN_IF_FAILED(code.FromDecimal(&time));
    char text[CTimeCode::TextLength];
    code.ToString(text, ';');
    return properties->SetProperty(VideoProperty::MpegTimeCode, static_cast<int>(std::strlen(text)),
                                   reinterpret_cast<const unsigned char*>(text));
}

int PictureType(int codingType, const char* format) {
    if (codingType >= 1 && codingType <= 3) return codingType - 1;
    Console::SystemLog(1, "CMpegContainerReader::SetSample('%s'): invalid picture type: %d\n", format,
                       codingType);
    return RESULT_ERROR;
}

// The sample's access unit (a reference added); null when it holds no unit.
CMpeg2VideoAccessUnit* HeldUnit(CMpeg2VideoSample* sample) {
    CMpeg2VideoAccessUnit* unit = sample->GetAccessUnit();
    if (unit != nullptr && unit->GetCount() == 0) {
        unit->Release();
        return nullptr;
    }
    return unit;
}


CMpeg1VideoAccessUnit* HeldUnit(CMpeg1VideoSample* sample) {
    CMpeg1VideoAccessUnit* unit = sample->GetAccessUnit();
    if (unit != nullptr && unit->GetCount() == 0) {
        unit->Release();
        return nullptr;
    }
    return unit;
}

// The properties keep the sequence-level units in the start-code form MPEG-1
// and MPEG-2 share; the bytes are shared, not copied.
RObject<CMpeg2VideoCodingUnit> SharedUnit(CMpeg1VideoCodingUnit* unit) {
    RObject<CMpeg2VideoCodingUnit> shared(new CMpeg2VideoCodingUnit());
    shared->SetUnitType(unit->GetUnitType());
    RObject<CByteArray> bytes(unit->GetBuffer());
    shared->SetBuffer(bytes);
    return shared;
}

int SetLabels(CAudioProperties* properties, std::initializer_list<int> labels) {
    int index = 0;
    for (int label : labels)
        RETURN_IF_FAILED(properties->SetChannelLabel(index++, label));
    return RESULT_OK;
}

} // namespace

// ---------------------------------------------------------------- MPEG-1 video

int CMpegContainerReader::SetProperties(CVideoProperties* properties, CMpeg1VideoSample* sample,
                                        uint32_t format) {
    if (properties == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg1VideoAccessUnit> unit(HeldUnit(sample));
    if (unit == nullptr) {
        Console::SystemLog(1, "CMpegContainerReader::SetProperties('mp1v'): missing access unit\n");
        return RESULT_BAD_ORDER_ERROR;
    }
    return SetProperties(properties, unit.ObjectPointer(), format);
}

int CMpegContainerReader::SetProperties(CVideoProperties* properties, CMpeg1VideoAccessUnit* unit,
                                        uint32_t format) {
    if (properties == nullptr || unit == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg1VideoCodingUnit> sequenceUnit(
        unit->GetCodingUnit(CMpeg1VideoCodingUnit::SequenceHeaderCode));
    if (sequenceUnit == nullptr) {
        Console::SystemLog(1, "CMpegContainerReader::SetProperties('mp1v'): missing sequence header\n");
        return RESULT_BAD_ORDER_ERROR;
    }
    RObject<CMpeg1VideoCodingUnit> gopUnit(unit->GetCodingUnit(CMpeg1VideoCodingUnit::GroupStartCode));
    if (gopUnit == nullptr) {
        Console::SystemLog(1, "CMpegContainerReader::SetProperties('mp1v'): missing GOP header\n");
        return RESULT_BAD_ORDER_ERROR;
    }
    RObject<CMpeg1VideoSequenceHeader> sequence(new CMpeg1VideoSequenceHeader());
    RObject<CMpeg1VideoGopHeader> gopHeader(new CMpeg1VideoGopHeader());
    RETURN_IF_FAILED(sequence->Read(sequenceUnit));
    RETURN_IF_FAILED(gopHeader->Read(gopUnit));
    CMpeg2VideoGopHeader gop;
    gop.dropFrame = gopHeader->GetDropFrame();
    gopHeader->GetTimeCode(gop.hours, gop.minutes, gop.seconds, gop.pictures);
    RObject<CMpeg2VideoAccessUnit> kept(new CMpeg2VideoAccessUnit());
    kept->AddCodingUnit(SharedUnit(sequenceUnit));
    kept->AddCodingUnit(SharedUnit(gopUnit));

    RETURN_IF_FAILED(properties->SetFormat(format));
    const Rational<int> rate = sequence->GetFrameRate();
    if (rate.numerator > 0) RETURN_IF_FAILED(properties->SetFrameRate(rate, false));
    RETURN_IF_FAILED(properties->SetFieldOrder(1));
    RETURN_IF_FAILED(properties->SetWidth(sequence->GetWidth()));
    RETURN_IF_FAILED(properties->SetHeight(sequence->GetHeight()));
    RETURN_IF_FAILED(properties->SetPixelAspectRatio(Mpeg1PixelAspectRatio(sequence->pelAspectRatio), false));
    const unsigned space = ColorSpaceByHeight(sequence->GetHeight(), true);
    if (space != 0) RETURN_IF_FAILED(properties->SetColorSpace(space, false));
    RETURN_IF_FAILED(properties->SetSubsampling(34));
    // 0 for the variable-rate code.
    if (sequence->GetBitRate() != 0) RETURN_IF_FAILED(properties->SetBitRate(sequence->GetBitRate(), false));
    RObject<CMpeg1VideoProperties> extension(new CMpeg1VideoProperties());
    RETURN_IF_FAILED(extension->SetCodingUnits(kept));
    RETURN_IF_FAILED(properties->AddExtension(extension));
    RETURN_IF_FAILED(WriteTimeCode(properties, rate, gop));
    const uint32_t vbv = sequence->vbvBufferSize;
    return properties->SetProperty(VideoProperty::MpegVbvBufferSize, vbv);
}

int CMpegContainerReader::SetSample(CVideoSample* sample, CVideoProperties* properties,
                                    CMpeg1VideoSample* source) {
    if (sample == nullptr || properties == nullptr || source == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg1VideoAccessUnit> unit(HeldUnit(source));
    if (unit == nullptr) {
        Console::SystemLog(1, "CMpegContainerReader::SetSample('mp1v'): missing access unit\n");
        return RESULT_NULL_POINTER;
    }
    return SetSample(sample, properties, unit.ObjectPointer());
}

int CMpegContainerReader::SetSample(CVideoSample* sample, CVideoProperties* properties,
                                    CMpeg1VideoAccessUnit* unit) {
    if (sample == nullptr || properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (unit == nullptr) {
        Console::SystemLog(1, "CMpegContainerReader::SetSample('mp1v'): missing access unit\n");
        return RESULT_NULL_POINTER;
    }
    RObject<CMpeg1VideoProperties> state(properties->GetExtension<CMpeg1VideoProperties>());
    if (state == nullptr) {
        Console::SystemLog(1,
                           "CMpegContainerReader::SetSample('mp1v'): missing MPEG-1 extended properties\n");
        return RESULT_NULL_POINTER;
    }
    RObject<CMpeg1VideoCodingUnit> pictureUnit(unit->GetCodingUnit(CMpeg1VideoCodingUnit::PictureStartCode));
    if (pictureUnit == nullptr) {
        Console::SystemLog(1, "CMpegContainerReader::SetSample('mp1v'): missing picture header\n");
        return RESULT_NULL_POINTER;
    }
    RObject<CMpeg1VideoPictureHeader> picture(new CMpeg1VideoPictureHeader());
    RETURN_IF_FAILED(picture->Read(pictureUnit));
    const int type = PictureType(picture->pictureCodingType, "mp1v");
    if (type < 0) return type;
    RETURN_IF_FAILED(sample->SetPictureType(type));
    if (unit->ContainsCodingUnit(CMpeg1VideoCodingUnit::GroupStartCode)) state->ResetTemporalReferences();
    const int e = state->GetStorageReference();
    const int r = picture->temporalReference;
    if (r < 1024) {
        if (state->GetDisplayReference(r)) {
            Console::SystemLog(
                1, "CMpegContainerReader::SetSample('mp1v'): duplicate temporal reference: %d\n", r);
            return RESULT_ERROR;
        }
        state->SetDisplayReference(r);
    }
    const int64_t frame = properties->GetFrameDuration();
    sample->SetDuration(static_cast<int>(frame));
    sample->SetCompositionOffset(static_cast<int>((r - e) * frame));
    state->SetStorageReference(static_cast<uint16_t>(e + 1));
    return RESULT_OK;
}

// ---------------------------------------------------------------- MPEG-2 video

int CMpegContainerReader::SetProperties(CVideoProperties* properties, CMpeg2VideoSample* sample,
                                        CList<CMpeg2VideoSample>* following, uint32_t format) {
    if (properties == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg2VideoAccessUnit> unit(HeldUnit(sample));
    if (unit == nullptr) {
        Console::SystemLog(1, "CMpegContainerReader::SetProperties('mp2v'): missing access unit\n");
        return RESULT_BAD_ORDER_ERROR;
    }
    RObject<CList<CMpeg2VideoAccessUnit>> units;
    if (following != nullptr) {
        units = RObject<CList<CMpeg2VideoAccessUnit>>(new CList<CMpeg2VideoAccessUnit>());
        for (int i = 0; i < following->GetCount(); ++i) {
            RObject<CMpeg2VideoSample> next(following->Get(i));
            if (next == nullptr) continue;
            RObject<CMpeg2VideoAccessUnit> nextUnit(HeldUnit(next));
            if (nextUnit != nullptr) units->Add(nextUnit);
        }
    }
    return SetProperties(properties, unit, units.ObjectPointer(), format);
}

int CMpegContainerReader::SetProperties(CVideoProperties* properties, CMpeg2VideoAccessUnit* unit,
                                        CList<CMpeg2VideoAccessUnit>* following, uint32_t format) {
    if (properties == nullptr || unit == nullptr) return RESULT_ARGUMENT_NULL;
    struct Required {
        RObject<CMpeg2VideoCodingUnit> unit;
        const char* missing;
    };
    Required sequenceUnit{RObject<CMpeg2VideoCodingUnit>(unit->GetCodingUnitOfType(0xB3)), "sequence header"};
    Required extensionUnit{RObject<CMpeg2VideoCodingUnit>(unit->GetExtension(1)),
                           "sequence header extension "};
    Required gopUnit{RObject<CMpeg2VideoCodingUnit>(unit->GetCodingUnitOfType(0xB8)), "GOP header"};
    RObject<CMpeg2VideoCodingUnit> displayUnit(unit->GetExtension(2));
    Required codingUnit{RObject<CMpeg2VideoCodingUnit>(unit->GetExtension(8)), "picture coding extension"};
    for (Required* required : {&sequenceUnit, &extensionUnit, &gopUnit, &codingUnit}) {
        if (required->unit == nullptr) {
            Console::SystemLog(1, "CMpegContainerReader::SetProperties('mp2v'): missing %s\n",
                               required->missing);
            return RESULT_BAD_ORDER_ERROR;
        }
    }
    CMpeg2VideoSequenceHeader sequence;
    CMpeg2VideoSequenceExtension extension;
    CMpeg2VideoGopHeader gop;
    CMpeg2VideoSequenceDisplayExtension display;
    CMpeg2VideoPictureCodingExtension coding;
    RETURN_IF_FAILED(sequence.Read(sequenceUnit.unit));
    RETURN_IF_FAILED(extension.Read(extensionUnit.unit));
    RETURN_IF_FAILED(gop.Read(gopUnit.unit));
    if (displayUnit != nullptr) RETURN_IF_FAILED(display.Read(displayUnit));
    RETURN_IF_FAILED(coding.Read(codingUnit.unit));
    RObject<CMpeg2VideoAccessUnit> kept(new CMpeg2VideoAccessUnit());
    kept->AddCodingUnit(sequenceUnit.unit);
    kept->AddCodingUnit(extensionUnit.unit);
    kept->AddCodingUnit(gopUnit.unit);
    if (displayUnit != nullptr) kept->AddCodingUnit(displayUnit);
    kept->AddCodingUnit(codingUnit.unit);

    const int width = sequence.GetWidth(&extension);
    const int height = sequence.GetHeight(&extension);
    const bool plainD10 = ((format == FourCharCode("mx3n") || format == FourCharCode("mx4n") ||
                            format == FourCharCode("mx5n")) &&
                           height == 480) ||
                          ((format == FourCharCode("mx3p") || format == FourCharCode("mx4p") ||
                            format == FourCharCode("mx5p")) &&
                           height == 576);
    RETURN_IF_FAILED(properties->SetFormat(plainD10 ? FourCharCode("mp2v") : format));

    Rational<int> rate = sequence.GetFrameRate();
    if (rate.numerator > 0) {
        rate = Reduced(static_cast<long long>(rate.numerator) * (extension.frameRateExtensionN + 1),
                       static_cast<long long>(rate.denominator) * (extension.frameRateExtensionD + 1));
        RETURN_IF_FAILED(properties->SetFrameRate(rate, false));
    }
    int fieldOrder = 1;
    if (!extension.progressiveSequence) {
        switch (coding.pictureStructure) {
        case 1:
            fieldOrder = 2;
            break;
        case 2:
            fieldOrder = 3;
            break;
        case 3:
            fieldOrder = coding.topFieldFirst ? 2 : 3;
            break;
        default:
            Console::SystemLog(1,
                               "CMpegContainerReader::SetProperties('mp2v'): reserved picture_structure\n");
            return RESULT_NOT_SUPPORTED;
        }
    }
    RETURN_IF_FAILED(properties->SetFieldOrder(fieldOrder));
    RETURN_IF_FAILED(properties->SetWidth(width));
    RETURN_IF_FAILED(properties->SetHeight(height));
    // A code without a ratio is taken as square pixels.
    Rational<int> aspect = sequence.GetPixelAspectRatio(displayUnit != nullptr ? &display : nullptr);
    if (aspect.numerator <= 0) aspect = Rational<int>(1, 1);
    RETURN_IF_FAILED(properties->SetPixelAspectRatio(aspect, false));
    static constexpr int kSubsampling[4] = {0, 34, 33, 17};
    if (kSubsampling[extension.chromaFormat] != 0)
        RETURN_IF_FAILED(properties->SetSubsampling(kSubsampling[extension.chromaFormat]));
    const unsigned space = ColorSpaceByHeight(height, false);
    if (space != 0) RETURN_IF_FAILED(properties->SetColorSpace(space, false));
    if (displayUnit != nullptr && display.colourDescription) {
        unsigned primaries = 0;
        switch (display.colourPrimaries) {
        case 1:
            primaries = FourCharCode("r709");
            break;
        case 4:
        case 6:
            primaries = FourCharCode("n601");
            break;
        case 5:
            primaries = FourCharCode("p601");
            break;
        default:
            break;
        }
        if (primaries != 0) RETURN_IF_FAILED(properties->SetColorSpace(primaries, true));
    }
    RETURN_IF_FAILED(properties->SetBitRate(sequence.GetBitRate(&extension), true));
    RObject<CMpeg2VideoProperties> held(new CMpeg2VideoProperties());
    RETURN_IF_FAILED(held->SetCodingUnits(kept));
    RETURN_IF_FAILED(properties->AddExtension(held));

    if (following != nullptr) {
        int cadence = 0;
        for (int i = 0; i < following->GetCount(); ++i) {
            RObject<CMpeg2VideoAccessUnit> next(following->Get(i));
            if (next == nullptr) continue;
            RObject<CMpeg2VideoCodingUnit> pictureUnit(next->GetCodingUnitOfType(0x00));
            if (pictureUnit == nullptr) continue;
            CMpeg2VideoPictureHeader picture;
            RETURN_IF_FAILED(picture.Read(pictureUnit));
            RObject<CMpeg2VideoCodingUnit> nextCoding(next->GetExtension(8));
            if (nextCoding == nullptr) continue;
            CMpeg2VideoPictureCodingExtension codingNext;
            RETURN_IF_FAILED(codingNext.Read(nextCoding));
            if (codingNext.pictureStructure == 1 || codingNext.pictureStructure == 2)
                cadence = 1;
            else if (codingNext.pictureStructure == 3 && codingNext.repeatFirstField)
                cadence = (picture.temporalReference & 1) == 0 ? 3 : 2;
        }
        held->SetTemporalCadence(static_cast<uint16_t>(cadence));
    }
    // Field pictures and repeated fields last half frames: an odd frame
    // duration would lose them to the integer division of the sample timing,
    // so the same rate is kept in units twice as fine.
    if ((!extension.progressiveSequence || held->GetTemporalCadence() != 0) &&
        properties->GetTimeScale() > 0 && properties->GetFrameDuration() % 2 != 0 &&
        properties->GetTimeScale() <= CVideoProperties::MaximumTimeScale / 2) {
        RETURN_IF_FAILED(properties->SetTimeScale(properties->GetTimeScale() * 2));
        RETURN_IF_FAILED(properties->SetFrameDuration(properties->GetFrameDuration() * 2));
    }
    RETURN_IF_FAILED(WriteTimeCode(properties, rate, gop));
    RETURN_IF_FAILED(properties->SetProperty(VideoProperty::Mpeg2ProfileAndLevel,
                                             static_cast<uint8_t>(extension.profileAndLevel)));
    const uint32_t vbv = static_cast<uint32_t>(extension.vbvBufferSizeExtension) << 10 |
                         static_cast<uint32_t>(sequence.vbvBufferSizeValue);
    return properties->SetProperty(VideoProperty::MpegVbvBufferSize, vbv);
}

int CMpegContainerReader::SetSample(CVideoSample* sample, CVideoProperties* properties,
                                    CMpeg2VideoSample* source) {
    if (sample == nullptr || properties == nullptr || source == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg2VideoAccessUnit> unit(HeldUnit(source));
    if (unit == nullptr) {
        Console::SystemLog(1, "CMpeg2ProgramVideoReader::SetSample('mp2v'): missing access unit\n");
        return RESULT_NULL_POINTER;
    }
    return SetSample(sample, properties, unit.ObjectPointer());
}

int CMpegContainerReader::SetSample(CVideoSample* sample, CVideoProperties* properties,
                                    CMpeg2VideoAccessUnit* unit) {
    if (sample == nullptr || properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (unit == nullptr) {
        Console::SystemLog(1, "CMpeg2ProgramVideoReader::SetSample('mp2v'): missing access unit\n");
        return RESULT_NULL_POINTER;
    }
    RObject<CMpeg2VideoProperties> state(properties->GetExtension<CMpeg2VideoProperties>());
    if (state == nullptr) {
        Console::SystemLog(1,
                           "CMpegContainerReader::SetSample('mp2v'): missing MPEG-2 extended properties\n");
        return RESULT_NULL_POINTER;
    }
    RObject<CMpeg2VideoCodingUnit> pictureUnit(
        unit->GetCodingUnitOfType(CMpeg2VideoCodingUnit::PictureStartCode));
    if (pictureUnit == nullptr) {
        Console::SystemLog(1, "CMpegContainerReader::SetSample('mp2v'): missing picture header\n");
        return RESULT_NULL_POINTER;
    }
    RObject<CMpeg2VideoCodingUnit> codingUnit(unit->GetExtension(8));
    if (codingUnit == nullptr) {
        Console::SystemLog(1, "CMpegContainerReader::SetSample('mp2v'): missing picture coding extension\n");
        return RESULT_NULL_POINTER;
    }
    CMpeg2VideoPictureHeader picture;
    CMpeg2VideoPictureCodingExtension coding;
    RETURN_IF_FAILED(picture.Read(pictureUnit));
    RETURN_IF_FAILED(coding.Read(codingUnit));
    const int type = PictureType(picture.pictureCodingType, "mp2v");
    if (type < 0) return type;
    RETURN_IF_FAILED(sample->SetPictureType(type));

    if (unit->ContainsCodingUnit(CMpeg2VideoCodingUnit::GroupStartCode)) state->ResetTemporalReferences();
    const int e = state->GetStorageReference();
    const int r = picture.temporalReference;
    // The second field of a pair shares its frame's temporal reference: it
    // follows an odd number of fields.
    const bool secondField = (coding.pictureStructure == 1 || coding.pictureStructure == 2) && (e & 1) != 0;
    if (r < 1024 && !secondField) {
        if (state->GetDisplayReference(r)) {
            Console::SystemLog(
                1, "CMpegContainerReader::SetSample('mp2v'): duplicate temporal reference: %d\n", r);
            return RESULT_ERROR;
        }
        state->SetDisplayReference(r);
    }
    int structure = 0;
    int fields = 2;
    int cadence = state->GetTemporalCadence();
    switch (coding.pictureStructure) {
    case 1:
    case 2:
        structure = coding.pictureStructure;
        fields = 1;
        cadence = 1;
        break;
    case 3:
        if (coding.repeatFirstField) {
            fields = 3;
            cadence = (r & 1) ^ 3;
        }
        break;
    default:
        Console::SystemLog(1, "CMpegContainerReader::SetSample('mp2v'): invalid picture structure: %d\n",
                           coding.pictureStructure);
        return RESULT_NOT_SUPPORTED;
    }
    RETURN_IF_FAILED(sample->SetPictureStructure(structure));
    const int64_t frame = properties->GetFrameDuration();
    sample->SetDuration(static_cast<int>(fields * frame / 2));
    int display = 0;
    switch (cadence) {
    case 0:
        display = 2 * r;
        break;
    case 1:
        display = 2 * r | (e & 1);
        break;
    case 2:
        display = 5 * r / 2;
        break;
    case 3:
        display = (5 * r + 1) / 2;
        break;
    default:
        Console::SystemLog(1, "CMpegContainerReader::SetSample('mp2v'): invalid temporal cadence: %d\n",
                           cadence);
        return RESULT_ERROR;
    }
    sample->SetCompositionOffset(static_cast<int>(frame * (display - e) / 2));
    state->SetStorageReference(static_cast<uint16_t>(e + fields));
    state->SetTemporalCadence(static_cast<uint16_t>(cadence));
    return RESULT_OK;
}

// ---------------------------------------------------------------- transport stream details

namespace {

int SetPid(CMediaProperties* properties, CMpeg2ProgramMapElement* element) {
    return properties->SetProperty(MediaProperty::Mpeg2TransportStreamPid,
                                   static_cast<uint16_t>(element->GetPacketIdentifier()));
}

} // namespace

int CMpegContainerReader::SetProperties(CMediaProperties* properties,
                                        CMpeg2RegistrationDescriptor* descriptor) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (descriptor == nullptr) return RESULT_OK;
    return properties->SetFourProperty(MediaProperty::Mpeg2FormatIdentifier,
                                       descriptor->GetFormatIdentifier());
}

int CMpegContainerReader::SetProperties(CVideoProperties* properties, CMpeg2IbpDescriptor* descriptor) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (descriptor == nullptr) return RESULT_OK;
    RETURN_IF_FAILED(properties->SetProperty(VideoProperty::MpegClosedGop, descriptor->GetClosedGop()));
    RETURN_IF_FAILED(properties->SetProperty(VideoProperty::MpegIdenticalGop, descriptor->GetIdenticalGop()));
    return properties->SetProperty(VideoProperty::MpegMaxGopLength,
                                   static_cast<uint16_t>(descriptor->GetMaxGopLength()));
}

int CMpegContainerReader::SetProperties(CVideoProperties* properties, CMpeg2ProgramMapElement* element) {
    if (properties == nullptr || element == nullptr) return RESULT_ARGUMENT_NULL;
    RETURN_IF_FAILED(SetPid(properties, element));
    RObject<CMpeg2ProgramDescriptor> ibp(element->GetDescriptor(18));
    if (ibp != nullptr)
        RETURN_IF_FAILED(SetProperties(properties, static_cast<CMpeg2IbpDescriptor*>(ibp.ObjectPointer())));
    RObject<CMpeg2ProgramDescriptor> registration(element->GetDescriptor(5));
    if (registration == nullptr) return RESULT_OK;
    return SetProperties(static_cast<CMediaProperties*>(properties),
                         static_cast<CMpeg2RegistrationDescriptor*>(registration.ObjectPointer()));
}

int CMpegContainerReader::SetProperties(CAudioProperties* properties, CMpeg2LanguageDescriptor* descriptor) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (descriptor == nullptr || descriptor->GetLanguageCount() < 1) return RESULT_OK;
    RETURN_IF_FAILED(properties->SetLanguage(descriptor->GetLanguage(0)));
    const unsigned char type = descriptor->GetAudioType(0);
    if (type == 0) return RESULT_OK;
    return properties->SetProperty(AudioProperty::Mpeg2AudioType, static_cast<uint8_t>(type));
}

int CMpegContainerReader::SetProperties(CAudioProperties* properties, CMpeg2ProgramMapElement* element) {
    if (properties == nullptr || element == nullptr) return RESULT_ARGUMENT_NULL;
    RETURN_IF_FAILED(SetPid(properties, element));
    RObject<CMpeg2ProgramDescriptor> language(element->GetDescriptor(10));
    if (language != nullptr)
        RETURN_IF_FAILED(
            SetProperties(properties, static_cast<CMpeg2LanguageDescriptor*>(language.ObjectPointer())));
    RObject<CMpeg2ProgramDescriptor> registration(element->GetDescriptor(5));
    if (registration == nullptr) return RESULT_OK;
    return SetProperties(static_cast<CMediaProperties*>(properties),
                         static_cast<CMpeg2RegistrationDescriptor*>(registration.ObjectPointer()));
}

// ---------------------------------------------------------------- audio

int CMpegContainerReader::SetMpegAudioProperties(CAudioProperties* properties, const unsigned char* header,
                                                 int length) {
    if (properties == nullptr || header == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 4) return RESULT_FORMAT_ERROR;
    int rate = 0, channels = 0, frameSamples = 0;
    const int frameLength = CMpeg2AudioSample::GetFrameLength(header, rate, channels, frameSamples);
    if (frameLength <= 0) return RESULT_FORMAT_ERROR;
    const int layer = header[1] >> 1 & 3;
    const int64_t bitRate = CMpeg2AudioSample::GetBitRate(header);
    RETURN_IF_FAILED(properties->SetFormat(FourCharCode("mpga")));
    RETURN_IF_FAILED(properties->SetSampleRate(rate));
    RETURN_IF_FAILED(properties->SetChannels(channels));
    RETURN_IF_FAILED(properties->SetBitsPerSample(16));
    RETURN_IF_FAILED(properties->SetFramesPerPacket(frameSamples));
    RETURN_IF_FAILED(properties->SetBytesPerPacket(0));
    RETURN_IF_FAILED(properties->SetBitRate(bitRate));
    const int mode = header[3] >> 6;
    if (mode == 3)
        RETURN_IF_FAILED(SetLabels(properties, {kCentre}));
    else if (mode == 2)
        RETURN_IF_FAILED(SetLabels(properties, {kCentre, kCentre}));
    else
        RETURN_IF_FAILED(SetLabels(properties, {kLeft, kRight}));
    return properties->SetProperty(AudioProperty::MpegLayer, static_cast<uint8_t>(layer));
}

int CMpegContainerReader::SetProperties(CAudioProperties* properties, CMpeg2AudioSample* sample) {
    if (properties == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> frame(sample->GetSample());
    if (frame == nullptr) return RESULT_NULL_POINTER;
    return SetMpegAudioProperties(properties, frame->GetData(), frame->GetLength());
}

int CMpegContainerReader::SetProperties(CAudioProperties* properties, CMpeg1AudioSample* sample) {
    if (properties == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> frame(sample->GetBuffer());
    if (frame == nullptr) return RESULT_NULL_POINTER;
    return SetMpegAudioProperties(properties, frame->GetData(), frame->GetLength());
}

int CMpegContainerReader::SetProperties(CMediaProperties* properties, CByteArray* bytes) {
    if (properties == nullptr || bytes == nullptr) return RESULT_ARGUMENT_NULL;
    // The format as set: an alias names another codec's bytes or none.
    const uint32_t format = properties->GetFormat();
    int result = RESULT_OK;
    RObject<CMediaPropertiesExtension> extension;
    if (format == FourCharCode("ac-3")) {
        RObject<CMpeg4Ac3SpecificBox> box(new CMpeg4Ac3SpecificBox());
        if ((result = box->SetDecoderSpecificInfo(bytes)) < 0) return result;
        extension = new CMpeg4Ac3Properties(box);
    } else if (format == FourCharCode("ec-3")) {
        RObject<CMpeg4Ec3SpecificBox> box(new CMpeg4Ec3SpecificBox());
        if ((result = box->SetDecoderSpecificInfo(bytes)) < 0) return result;
        extension = new CMpeg4Ec3Properties(box);
    } else if (format == FourCharCode("alac")) {
        RObject<CMpeg4AlacSpecificBox> box(new CMpeg4AlacSpecificBox());
        if ((result = box->SetDecoderSpecificInfo(bytes)) < 0) return result;
        extension = new CMpeg4AlacProperties(box);
    } else if (format == FourCharCode("avc1") || format == FourCharCode("h264")) {
        CMpeg4AvcProperties* made = nullptr;
        if ((result = CMpeg4AvcProperties::Create(bytes, made)) < 0) return result;
        extension = made;
    } else if (format == FourCharCode("h265") || format == FourCharCode("hvc1")) {
        CMpegHevcProperties* made = nullptr;
        if ((result = CMpegHevcProperties::Create(bytes, made)) < 0) return result;
        extension = made;
    } else if (format == FourCharCode("mjp2")) {
        // The marker keeps what the bytes held even when they end early.
        RObject<CJpeg2000SizeMarker> marker(new CJpeg2000SizeMarker());
        marker->SetDecoderSpecificInfo(bytes);
        extension = new CJpeg2000Properties(marker);
    } else if (format == FourCharCode("mp2v")) {
        CMpeg2VideoProperties* made = nullptr;
        if ((result = CMpeg2VideoProperties::Create(bytes, made)) < 0) return result;
        extension = made;
    } else if (format == FourCharCode("mp4a")) {
        CMpeg4AudioProperties* made = nullptr;
        if ((result = CMpeg4AudioProperties::Create(bytes, made)) < 0) return result;
        extension = made;
    } else {
        extension = new CDecoderBufferProperties(bytes);
    }
    // Bytes that made nothing give no extension, and so RESULT_ARGUMENT_NULL.
    return properties->AddExtension(extension);
}

int CMpegContainerReader::GetAc3SpecificBox(const unsigned char* bytes, int length,
                                            CMpeg4Ac3SpecificBox& box) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 8 || bytes[0] != 0x0B || bytes[1] != 0x77) return RESULT_FORMAT_ERROR;
    box.fscod = bytes[4] >> 6;
    const int sizeCode = bytes[4] & 0x3F;
    box.bsid = bytes[5] >> 3;
    box.bsmod = bytes[5] & 7;
    box.acmod = bytes[6] >> 5;
    if (box.fscod == 3 || sizeCode >= 38 || box.bsid > 10) return RESULT_FORMAT_ERROR;
    box.bitRateCode = sizeCode >> 1;
    // lfeon follows acmod behind the mix levels and surround mode that the
    // coding mode carries.
    int bit = 3;
    if ((box.acmod & 1) != 0 && box.acmod != 1) bit += 2;
    if ((box.acmod & 4) != 0) bit += 2;
    if (box.acmod == 2) bit += 2;
    const int byte = 6 + bit / 8;
    box.lfeon = bytes[byte] >> (7 - bit % 8) & 1;
    return RESULT_OK;
}

int CMpegContainerReader::SetProperties(CAudioProperties* properties, CMpeg2Ac3Sample* sample) {
    if (properties == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> frame(sample->GetSample());
    if (frame == nullptr) return RESULT_NULL_POINTER;
    CMpeg4Ac3SpecificBox box;
    RETURN_IF_FAILED(GetAc3SpecificBox(frame->GetData(), frame->GetLength(), box));
    return SetProperties(properties, &box);
}

namespace {
int SetAc3Labels(CAudioProperties* properties, int acmod);
} // namespace

int CMpegContainerReader::SetProperties(CAudioProperties* properties, const CMpeg4Ac3SpecificBox* box) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (box == nullptr) return RESULT_OK;
    static constexpr int kRates[3] = {48000, 44100, 32000};
    static constexpr int kChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
    static constexpr int kKiloBits[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                          192, 224, 256, 320, 384, 448, 512, 576, 640};
    if (box->fscod < 0 || box->fscod > 2 || box->acmod < 0 || box->acmod > 7 || box->bitRateCode < 0 ||
        box->bitRateCode > 18)
        return RESULT_FORMAT_ERROR;
    RETURN_IF_FAILED(properties->SetFormat(FourCharCode("ac-3")));
    RETURN_IF_FAILED(properties->SetSampleRate(kRates[box->fscod]));
    RETURN_IF_FAILED(properties->SetChannels(kChannels[box->acmod] + (box->lfeon != 0 ? 1 : 0)));
    RETURN_IF_FAILED(properties->SetBitsPerSample(16));
    RETURN_IF_FAILED(properties->SetFramesPerPacket(1536));
    RETURN_IF_FAILED(properties->SetBytesPerPacket(0));
    RETURN_IF_FAILED(properties->SetBitRate(static_cast<int64_t>(kKiloBits[box->bitRateCode]) * 1000));
    // The caller's box may be its own value; the track keeps a box of its own.
    RObject<CMpeg4Ac3SpecificBox> shared(new CMpeg4Ac3SpecificBox(*box));
    RObject<CMpeg4Ac3Properties> extension(new CMpeg4Ac3Properties(shared));
    RETURN_IF_FAILED(properties->AddExtension(extension));
    return SetAc3Labels(properties, box->acmod);
}

namespace {

// AC-3 and E-AC-3 label their channels alike by audio coding mode; 2/2 has no labels.
int SetAc3Labels(CAudioProperties* properties, int acmod) {
    switch (acmod) {
    case 0:
        return SetLabels(properties, {kCentre, kCentre});
    case 1:
        return SetLabels(properties, {kCentre});
    case 2:
        return SetLabels(properties, {kLeft, kRight});
    case 3:
        return SetLabels(properties, {kLeft, kCentre, kRight, kLfe});
    case 4:
        return SetLabels(properties, {kLeft, kRight, kCentreSurround, kLfe});
    case 5:
        return SetLabels(properties, {kLeft, kCentre, kRight, kCentreSurround, kLfe});
    case 7:
        return SetLabels(properties, {kLeft, kCentre, kRight, kLeftSurround, kRightSurround, kLfe});
    default:
        return RESULT_NOT_SUPPORTED;
    }
}

constexpr int kLeftCentre = 7, kRightCentre = 8, kLeftSurroundDirect = 10, kRightSurroundDirect = 11,
              kLeftTotal = 33, kRightTotal = 34;

// Labels for indices 0, 1, 2 ... where the setter's refusals are ignored.
void SetLabelsQuietly(CAudioProperties* properties, std::initializer_list<int> labels) {
    int index = 0;
    for (int label : labels)
        properties->SetChannelLabel(index++, label);
}

// The labels of indices 0, 1, 2 ... up to the first 0.
struct LayoutLabels {
    uint32_t tag;
    int labels[9];
};

// Channel layout tags with fixed channel orders.
const LayoutLabels kLayouts[] = {
    {0x640001, {kCentre}},
    {0x650002, {kLeft, kRight}},
    {0x660002, {kLeft, kRight}},
    {0x670002, {kLeft, kRight}},
    {0x680002, {kLeft, kRight}},
    {0x690002, {kLeft, kRight}},
    {0x6A0002, {kLeft, kRight}},
    {0x6C0004, {kLeft, kRight, kLeftSurround, kRightSurround}},
    {0x6D0005, {kLeft, kRight, kLeftSurround, kRightSurround, kCentre}},
    {0x6E0006, {kLeft, kRight, kLeftSurround, kRightSurround, kCentre, kCentreSurround}},
    {0x710003, {kLeft, kRight, kCentre}},
    {0x720003, {kCentre, kLeft, kRight}},
    {0x730004, {kLeft, kRight, kCentre, kCentreSurround}},
    {0x740004, {kCentre, kLeft, kRight, kCentreSurround}},
    {0x750005, {kLeft, kRight, kCentre, kLeftSurround, kRightSurround}},
    {0x760005, {kLeft, kRight, kLeftSurround, kRightSurround, kCentre}},
    {0x770005, {kLeft, kCentre, kRight, kLeftSurround, kRightSurround}},
    {0x780005, {kCentre, kLeft, kRight, kLeftSurround, kRightSurround}},
    {0x790006, {kLeft, kRight, kCentre, kLfe, kLeftSurround, kRightSurround}},
    {0x7A0006, {kLeft, kRight, kLeftSurround, kRightSurround, kCentre, kLfe}},
    {0x7B0006, {kLeft, kCentre, kRight, kLeftSurround, kRightSurround, kLfe}},
    {0x7C0006, {kCentre, kLeft, kRight, kLeftSurround, kRightSurround, kLfe}},
    {0x7D0007, {kLeft, kRight, kCentre, kLfe, kLeftSurround, kRightSurround, kCentreSurround}},
    {0x7E0008, {kLeft, kRight, kCentre, kLfe, kLeftSurround, kRightSurround, kLeftCentre, kRightCentre}},
    {0x7F0008, {kCentre, kLeftCentre, kRightCentre, kLeft, kRight, kLeftSurround, kRightSurround, kLfe}},
    {0x800008,
     {kLeft, kRight, kCentre, kLfe, kLeftSurroundDirect, kRightSurroundDirect, kLeftSurround,
      kRightSurround}},
    {0x810008, {kLeft, kRight, kLeftSurround, kRightSurround, kCentre, kLfe, kLeftCentre, kRightCentre}},
    {0x830003, {kLeft, kRight, kCentreSurround}},
    {0x840004, {kLeft, kRight, kLeftSurround, kRightSurround}},
    {0x850003, {kLeft, kRight, kLfe}},
    {0x860004, {kLeft, kRight, kLfe, kCentreSurround}},
    {0x870005, {kLeft, kRight, kLfe, kLeftSurround, kRightSurround}},
    {0x880004, {kLeft, kRight, kCentre, kLfe}},
    {0x890005, {kLeft, kRight, kCentre, kLfe, kCentreSurround}},
    {0x8A0005, {kLeft, kRight, kLeftSurround, kRightSurround, kLfe}},
    {0x8B0006, {kLeft, kRight, kLeftSurround, kRightSurround, kCentre, kCentreSurround}},
    {0x8C0007,
     {kLeft, kRight, kLeftSurroundDirect, kRightSurroundDirect, kCentre, kLeftSurround, kRightSurround}},
    {0x8D0006, {kCentre, kLeft, kRight, kLeftSurround, kRightSurround, kCentreSurround}},
    {0x8E0007, {kCentre, kLeft, kRight, kLeftSurround, kRightSurround, kCentreSurround, kLfe}},
    {0x8F0007,
     {kCentre, kLeft, kRight, kLeftSurroundDirect, kRightSurroundDirect, kLeftSurround, kRightSurround}},
    {0x900008,
     {kCentre, kLeft, kRight, kLeftSurroundDirect, kRightSurroundDirect, kLeftSurround, kRightSurround,
      kCentreSurround}},
};

} // namespace

int CMpegContainerReader::SetProperties(CAudioProperties* properties, CMpeg4Ec3SpecificBox* box) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (box == nullptr) return RESULT_OK;
    int rate = 0, channels = 0, acmod = 0;
    RETURN_IF_FAILED(box->GetSampleRate(0, rate));
    RETURN_IF_FAILED(box->GetChannels(0, channels));
    RETURN_IF_FAILED(box->GetAudioCodingMode(0, acmod));
    RETURN_IF_FAILED(properties->SetFormat(FourCharCode("ec-3")));
    RETURN_IF_FAILED(properties->SetSampleRate(rate));
    RETURN_IF_FAILED(properties->SetChannels(channels));
    RETURN_IF_FAILED(properties->SetBitsPerSample(16));
    RETURN_IF_FAILED(properties->SetFramesPerPacket(1536));
    RETURN_IF_FAILED(properties->SetBytesPerPacket(0));
    RETURN_IF_FAILED(properties->SetBitRate(static_cast<int64_t>(box->GetDataRate()) * 1000));
    RObject<CMpeg4Ec3Properties> extension(new CMpeg4Ec3Properties(box));
    RETURN_IF_FAILED(properties->AddExtension(extension));
    return SetAc3Labels(properties, acmod);
}

int CMpegContainerReader::SetProperties(CAudioProperties* properties, CMpeg4AlacSpecificBox* box) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (box == nullptr) return RESULT_OK;
    RETURN_IF_FAILED(properties->SetFormat(FourCharCode("alac")));
    RETURN_IF_FAILED(properties->SetSampleRate(static_cast<int>(box->GetSampleRate())));
    RETURN_IF_FAILED(properties->SetChannels(box->GetChannels()));
    RETURN_IF_FAILED(properties->SetBitsPerSample(16));
    RETURN_IF_FAILED(properties->SetFramesPerPacket(static_cast<int>(box->GetFrameLength())));
    RETURN_IF_FAILED(properties->SetBytesPerPacket(0));
    RETURN_IF_FAILED(properties->SetBitRate(static_cast<int64_t>(box->GetBitRate())));
    RObject<CMpeg4AlacProperties> extension(new CMpeg4AlacProperties(box));
    RETURN_IF_FAILED(properties->AddExtension(extension));
    switch (box->GetChannelLayout()) {
    case 0x640001:
        SetLabelsQuietly(properties, {kCentre});
        break;
    case 0x650002:
        SetLabelsQuietly(properties, {kLeft, kRight});
        break;
    case 0x720003:
        SetLabelsQuietly(properties, {kCentre, kLeft, kRight});
        break;
    case 0x740004:
        SetLabelsQuietly(properties, {kCentre, kLeft, kRight, kCentreSurround});
        break;
    case 0x780005:
        SetLabelsQuietly(properties, {kCentre, kLeft, kRight, kLeftSurround, kRightSurround});
        break;
    case 0x7C0006:
        SetLabelsQuietly(properties, {kCentre, kLeft, kRight, kLeftSurround, kRightSurround, kLfe});
        break;
    case 0x8D0006:
        SetLabelsQuietly(properties,
                         {kCentre, kLeft, kRight, kLeftSurround, kRightSurround, kCentreSurround});
        break;
    case 0x7F0008:
        SetLabelsQuietly(properties, {kCentre, kLeftCentre, kRightCentre, kLeft, kRight, kLeftSurround,
                                      kRightSurround, kLfe});
        break;
    default:
        break;
    }
    return RESULT_OK;
}

int CMpegContainerReader::SetProperties(CAudioProperties* properties,
                                        CMpeg4ElementaryStreamDescriptor* esds) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg4EsDescriptor> es(esds != nullptr ? esds->GetEsDescriptor() : nullptr);
    RObject<CMpeg4DecoderConfigDescriptor> decoder(es != nullptr ? es->GetDecoderConfigDescriptor()
                                                                 : nullptr);
    if (decoder == nullptr) return RESULT_NULL_POINTER;
    const int objectType = decoder->GetObjectType();
    if (objectType == 0x40) {
        RObject<CByteArray> info(decoder->GetDecoderSpecificInfo());
        RObject<CMpeg4AudioSpecificConfigData> config(new CMpeg4AudioSpecificConfigData());
        RETURN_IF_FAILED(info != nullptr ? config->Read(info->GetData(), info->GetLength())
                                         : RESULT_NULL_POINTER);
        return SetProperties(properties, config.ObjectPointer());
    }
    if (objectType == 0x69 || objectType == 0x6B) {
        Console::SystemLog(
            3,
            "CMpegContainerReader::SetProperties('esds'): MPEG-4 object type (0x%02x) indicates MPEG audio\n",
            objectType);
        return properties->SetFormat(FourCharCode("mpga"));
    }
    Console::SystemLog(
        1, "CMpegContainerReader::SetProperties('esds'): unsupported MPEG-4 audio object type: %02x\n",
        objectType);
    return RESULT_NOT_SUPPORTED;
}

int CMpegContainerReader::SetProperties(CAudioProperties* properties, CMpeg4AppleAudioChannelLayout* box) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    const AudioChannelLayout* layout = box != nullptr ? box->GetAudioChannelLayout() : nullptr;
    if (layout == nullptr) return RESULT_OK;
    if (layout->mChannelLayoutTag == 0) {
        // Channel labels of the descriptions, mapped to the media library's.
        for (uint32_t i = 0; i < layout->mNumberChannelDescriptions; ++i) {
            const uint32_t label = layout->mChannelDescriptions[i].mChannelLabel;
            int mapped = 0;
            if (label >= 1 && label <= 18)
                mapped = static_cast<int>(label);
            else if (label == 33)
                mapped = kLeftSurroundDirect;
            else if (label == 34)
                mapped = kRightSurroundDirect;
            else if (label == 37)
                mapped = kLfe;
            else if (label == 38)
                mapped = kLeftTotal;
            else if (label == 39)
                mapped = kRightTotal;
            if (mapped != 0 && i < 32) properties->SetChannelLabel(static_cast<int>(i), mapped);
        }
        return RESULT_OK;
    }
    if (layout->mChannelLayoutTag == 0x10000) {
        int index = 0;
        for (int bit = 0; bit < 32; ++bit)
            if ((layout->mChannelBitmap >> bit & 1) != 0) properties->SetChannelLabel(index++, bit + 1);
        return RESULT_OK;
    }
    for (const LayoutLabels& known : kLayouts)
        if (known.tag == layout->mChannelLayoutTag) {
            for (int i = 0; known.labels[i] != 0; ++i)
                properties->SetChannelLabel(i, known.labels[i]);
            break;
        }
    return RESULT_OK;
}

int CMpegContainerReader::SetProperties(CAudioProperties* properties, CMpeg2DvdPcmSubstream* substream) {
    if (properties == nullptr || substream == nullptr) return RESULT_ARGUMENT_NULL;
    int rate = 0, channels = 0, bits = 0;
    if (!CMpeg2DvdPcmSample::GetFormat(substream->GetHeader(), rate, channels, bits))
        return RESULT_NOT_SUPPORTED;
    RETURN_IF_FAILED(properties->SetSampleRate(rate));
    RETURN_IF_FAILED(properties->SetChannels(channels));
    uint32_t format = 0;
    int bytes = 0;
    switch (bits) {
    case 16:
        // DVD LPCM samples are big-endian.
        format = FourCharCode("twos");
        bytes = 2;
        break;
    case 20:
        format = FourCharCode("in20");
        bytes = 3;
        break;
    case 24:
        format = FourCharCode("in24");
        bytes = 3;
        break;
    default:
        return RESULT_NOT_SUPPORTED;
    }
    RETURN_IF_FAILED(properties->SetFormat(format));
    RETURN_IF_FAILED(properties->SetBitsPerSample(bits));
    RETURN_IF_FAILED(properties->SetBytesPerPacket(channels * bytes));
    RETURN_IF_FAILED(properties->SetBytesPerFrame(channels * bytes));
    RETURN_IF_FAILED(properties->SetFramesPerPacket(1));
    return properties->SetFourProperty(AudioProperty::LpcmTransport, FourCharCode("DVDF"));
}

int CMpegContainerReader::SetProperties(CVideoProperties* properties, CMpeg4VisualObjectSequence* sequence,
                                        uint32_t format, int64_t timeScale, int64_t frameDuration) {
    if (properties == nullptr || sequence == nullptr) return RESULT_ARGUMENT_NULL;
    RETURN_IF_FAILED(properties->SetFormat(format));
    long long scale = 0, duration = 0;
    if (!sequence->GetFrameRate(scale, duration) || scale <= 0 || duration <= 0) {
        Console::SystemLog(
            2, "CMpegContainerReader::SetProperties('mp4v'): timing info not present, using: %lld:%lld\n",
            static_cast<long long>(timeScale), static_cast<long long>(frameDuration));
        scale = timeScale;
        duration = frameDuration;
    }
    RETURN_IF_FAILED(properties->SetTimeScale(scale));
    RETURN_IF_FAILED(properties->SetFrameDuration(duration));
    RETURN_IF_FAILED(properties->SetFieldOrder(sequence->IsInterlaced() ? 2 : 1));
    RETURN_IF_FAILED(properties->SetWidth(sequence->GetWidth()));
    RETURN_IF_FAILED(properties->SetHeight(sequence->GetHeight()));
    Rational<int> ratio(1, 1);
    if (!sequence->GetPixelAspectRatio(ratio) || ratio.numerator <= 0 || ratio.denominator <= 0) {
        Console::SystemLog(
            2, "CMpegContainerReader::SetProperties('mp4v'): pixel aspect ratio not specified, using 1:1\n");
        ratio = Rational<int>(1, 1);
    }
    RETURN_IF_FAILED(properties->SetPixelAspectRatio(ratio, true));
    RETURN_IF_FAILED(properties->SetSubsampling(34));
    unsigned space = properties->GetColorSpace();
    if (const unsigned byHeight = ColorSpaceByHeight(sequence->GetHeight(), false); byHeight != 0)
        space = byHeight;
    unsigned char videoFormat = 0;
    if (sequence->GetVideoFormat(videoFormat)) {
        if (videoFormat == 1) space = FourCharCode("p601");
        if (videoFormat == 2) space = FourCharCode("n601");
    }
    unsigned char primaries = 0, transfer = 0, matrix = 0;
    if (sequence->GetColorDescription(primaries, transfer, matrix)) {
        if (primaries == 1) space = FourCharCode("r709");
        if (primaries == 4 || primaries == 6) space = FourCharCode("n601");
        if (primaries == 5) space = FourCharCode("p601");
    }
    if (space != 0) RETURN_IF_FAILED(properties->SetColorSpace(space, true));
    long long bitRate = 0;
    if (sequence->GetBitRate(bitRate) && bitRate > 0)
        RETURN_IF_FAILED(properties->SetBitRate(bitRate, false));
    // The decoder is handed the configuration as the sequence says it.
    RObject<CMpeg4VideoProperties> configuration(new CMpeg4VideoProperties(sequence));
    RETURN_IF_FAILED(properties->AddExtension(configuration));
    return properties->SetProperty(VideoProperty::Mpeg4ProfileAndLevel,
                                   static_cast<uint8_t>(sequence->GetProfileAndLevel()));
}

int CMpegContainerReader::SetProperties(CVideoProperties* properties, CMpeg4ElementaryStreamDescriptor* esds,
                                        uint32_t format, int64_t timeScale, int64_t frameDuration) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg4EsDescriptor> es(esds != nullptr ? esds->GetEsDescriptor() : nullptr);
    RObject<CMpeg4DecoderConfigDescriptor> decoder(es != nullptr ? es->GetDecoderConfigDescriptor()
                                                                 : nullptr);
    if (decoder == nullptr) return RESULT_NULL_POINTER;
    const int objectType = decoder->GetObjectType();
    if (objectType == 0x20) {
        RObject<CByteArray> info(decoder->GetDecoderSpecificInfo());
        if (info == nullptr) return RESULT_NULL_POINTER;
        RObject<CMpeg4VisualObjectSequence> sequence(new CMpeg4VisualObjectSequence());
        RETURN_IF_FAILED(sequence->Read(info));
        return SetProperties(properties, sequence.ObjectPointer(), format, timeScale, frameDuration);
    }
    if (objectType >= 0x60 && objectType <= 0x65) {
        Console::SystemLog(
            3, "CMpegContainerReader::SetProperties('esds'): MPEG-4 object type (0x%02x) indicates MPEG-2 video\n",
            objectType);
        return properties->SetFormat(FourCharCode("mp2v"));
    }
    Console::SystemLog(
        1, "CMpegContainerReader::SetProperties('esds'): unsupported MPEG-4 video object type: %02x\n",
        objectType);
    return RESULT_NOT_SUPPORTED;
}

// --- MP4/QuickTime video boxes

namespace {

// The integer part of a 16.16 fixed-point matrix entry, rounded down.
int MatrixClass(int32_t value) {
    const int64_t whole = value >= 0 ? value / 65536 : -((-static_cast<int64_t>(value) + 65535) / 65536);
    return static_cast<int>(whole);
}

// A double taken as an int, saturating at the int range (NaN gives 0).
int64_t ToPixel(double value) {
    if (!(value == value)) return 0;
    if (value <= -2147483648.0) return INT32_MIN;
    if (value >= 2147483647.0) return INT32_MAX;
    return static_cast<int64_t>(value);
}

// A 64-bit product that wraps instead of overflowing.
int64_t Multiply(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

} // namespace

int CMpegContainerReader::SetProperties(CVideoProperties* properties, CMpeg4Track* track) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    const int32_t* matrix = track != nullptr ? track->GetMatrix() : nullptr;
    if (matrix == nullptr) return 0;
    // Stored as a, b, u, c, d, v, x, y, w.
    struct Row {
        int a, b, c, d, orientation;
    };
    static constexpr Row rows[] = {
        {0, 1, 1, 0, 6},  {1, 0, 0, -1, 6},  {0, 1, -1, 0, 5},
        {-1, 0, 0, 1, 2}, {-1, 0, 0, -1, 2}, {0, -1, 1, 0, 1},
    };
    const int a = MatrixClass(matrix[0]);
    const int b = MatrixClass(matrix[1]);
    const int c = MatrixClass(matrix[3]);
    const int d = MatrixClass(matrix[4]);
    int orientation = 0;
    for (const Row& row : rows) {
        if (row.a == a && row.b == b && row.c == c && row.d == d) {
            orientation = row.orientation;
            break;
        }
    }
    return properties->SetOrientation(orientation);
}

int CMpegContainerReader::SetProperties(CVideoProperties* properties, int width, int height,
                                        CMpeg4ApplePixelAspectRatio* pasp, CMpeg4AppleCleanAperture* clap) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (width == 0) width = properties->GetWidth();
    if (height == 0) height = properties->GetHeight();

    int64_t h = 1;
    int64_t v = 1;
    if (pasp != nullptr) {
        const Rational<int32_t> spacing = pasp->GetPixelAspectRatio();
        if (spacing.numerator < 1 || spacing.numerator > 0x100000 || spacing.denominator < 1 ||
            spacing.denominator > 0x100000)
            Console::SystemLog(
                2, "CMpegContainerReader::SetProperties('pasp'): out of range value %d:%d ignored\n",
                spacing.numerator, spacing.denominator);
        else {
            h = spacing.numerator;
            v = spacing.denominator;
        }
    }

    Rational<int32_t> apertureWidth(width, 1);
    Rational<int32_t> apertureHeight(height, 1);
    Rational<int32_t> offsetX(0, 1);
    Rational<int32_t> offsetY(0, 1);
    if (clap != nullptr) {
        if (clap->GetWidth().denominator == 0 || clap->GetHeight().denominator == 0 ||
            clap->GetHorizontalOffset().denominator == 0 || clap->GetVerticalOffset().denominator == 0) {
            // Nothing to centre: the box says nothing usable.
            Console::SystemLog(2, "CMpegContainerReader::SetProperties('clap'): Invalid aperture");
            clap = nullptr;
        } else {
            apertureWidth = clap->GetWidth();
            apertureHeight = clap->GetHeight();
            offsetX = clap->GetHorizontalOffset();
            offsetY = clap->GetVerticalOffset();
        }
    }

    const double cx = static_cast<double>(offsetX.numerator) / offsetX.denominator + width / 2.0;
    const double cy = static_cast<double>(offsetY.numerator) / offsetY.denominator + height / 2.0;
    const double halfWidth = static_cast<double>(apertureWidth.numerator) / apertureWidth.denominator / 2.0;
    const double halfHeight =
        static_cast<double>(apertureHeight.numerator) / apertureHeight.denominator / 2.0;
    const int64_t left = ToPixel(std::floor(cx - halfWidth));
    const int64_t right = ToPixel(std::ceil(cx + halfWidth));
    int64_t top = ToPixel(std::floor(cy - halfHeight));
    int64_t bottom = ToPixel(std::ceil(cy + halfHeight));

    // D-10 pictures carry the VBI lines above the active picture.
    switch (properties->GetFormat()) {
    case FourCharCode("mx3n"):
    case FourCharCode("mx4n"):
    case FourCharCode("mx5n"):
        if (height == 486) {
            top += 26;
            bottom += 26;
            height = 512;
        }
        break;
    case FourCharCode("mx3p"):
    case FourCharCode("mx4p"):
    case FourCharCode("mx5p"):
        if (height == 576) {
            top += 32;
            bottom += 32;
            height = 608;
        }
        break;
    default:
        break;
    }

    int64_t numerator =
        Multiply(Multiply(Multiply(h, apertureWidth.numerator), apertureHeight.denominator), bottom - top);
    int64_t denominator =
        Multiply(Multiply(Multiply(v, apertureWidth.denominator), apertureHeight.numerator), right - left);
    if (numerator >= 2 && denominator >= 2) {
        const int64_t divisor = std::gcd(numerator, denominator);
        numerator /= divisor;
        denominator /= divisor;
    }

    int result = properties->SetWidth(width, true);
    if (result < 0) return result;
    if ((result = properties->SetHeight(height, true)) < 0) return result;
    if (clap != nullptr) {
        const Rectangle<int64_t> insets(top, height - bottom, left, width - right);
        if (insets.top < 0 || insets.bottom < 0 || insets.left < 0 || insets.right < 0 ||
            properties->SetCleanAperture(
                Rectangle<int>(static_cast<int>(insets.top), static_cast<int>(insets.bottom),
                               static_cast<int>(insets.left), static_cast<int>(insets.right))) < 0)
            Console::SystemLog(2, "CMpegContainerReader::SetProperties('clap'): Invalid aperture");
    }
    if (pasp == nullptr) return result;
    if (numerator < INT32_MIN || numerator > INT32_MAX || denominator < INT32_MIN ||
        denominator > INT32_MAX) {
        Console::SystemLog(
            2, "CMpegContainerReader::SetProperties('pasp'): out of range value %lld:%lld ignored\n",
            static_cast<long long>(numerator), static_cast<long long>(denominator));
        return result;
    }
    return properties->SetPixelAspectRatio(
        Rational<int>(static_cast<int>(numerator), static_cast<int>(denominator)), true);
}

} // namespace Orvelle::Kiv
