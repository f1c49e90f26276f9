// How H.264 and H.265 tracks are described from the parameter sets an access
// unit carries, and how their pictures are timed from their slice headers.
#include "CList.h"
#include "Console.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcPpsNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4AvcSei.h"
#include "Media/Mpeg4/CMpeg4AvcSliceHeader.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "Media/Mpeg4/CMpegHevcAccessUnit.h"
#include "Media/Mpeg4/CMpegHevcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpegHevcNalUnit.h"
#include "Media/Mpeg4/CMpegHevcParameterSets.h"
#include "Media/Mpeg4/CMpegHevcProperties.h"
#include "Media/Mpeg4/CMpegHevcSliceNalUnit.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "Rational.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

unsigned NalColorSpaceOf(unsigned current, int height, int videoFormat, int primaries, bool bt2020) {
    unsigned space = current;
    switch (height) {
    case 480:
    case 486:
    case 512:
        space = FourCharCode("n601");
        break;
    case 576:
    case 608:
        space = FourCharCode("p601");
        break;
    case 720:
    case 1080:
        space = FourCharCode("r709");
        break;
    default:
        break;
    }
    if (videoFormat == 1) space = FourCharCode("p601");
    if (videoFormat == 2) space = FourCharCode("n601");
    switch (primaries) {
    case 1:
        space = FourCharCode("r709");
        break;
    case 4:
    case 6:
        space = FourCharCode("n601");
        break;
    case 5:
        space = FourCharCode("p601");
        break;
    case 9:
        if (bt2020) space = FourCharCode("r202");
        break;
    default:
        break;
    }
    return space;
}

int NalSubsamplingOf(unsigned chromaFormat, int current) {
    switch (chromaFormat) {
    case 1:
        return 34;
    case 2:
        return 33;
    case 3:
        return 17;
    default:
        return current;
    }
}

// The first unit of the access unit that holds a slice, with a reference; null when none.
template <typename Unit, typename Nal> Nal* FirstSliceUnit(Unit* unit) {
    RObject<CList<Nal>> units(unit->GetNalUnits());
    for (int i = 0; units != nullptr && i < units->GetCount(); ++i) {
        RObject<Nal> nal(units->Get(i));
        if (nal != nullptr && nal->IsVideoCodingLayer()) return nal.SafeAcquire();
    }
    return nullptr;
}

// The last picture timing message and the last camera metadata block of the
// access unit's SEI units. A message that does not parse is passed over:
// the track is described without what it would have said.
void ReadSeiMessages(CMpeg4AvcAccessUnit* unit, CMpeg4AvcSpsNalUnit* sps,
                     RObject<CMpeg4AvcPictureTimingMessage>& timing, RObject<CMpeg4AvcMdpm>& mdpm) {
    RObject<CList<CMpeg4AvcNalUnit>> units(unit->GetNalUnits());
    for (int i = 0; units != nullptr && i < units->GetCount(); ++i) {
        RObject<CMpeg4AvcNalUnit> nal(units->Get(i));
        if (nal == nullptr || nal->GetUnitType() != 6) continue;
        RObject<CMpeg4AvcSeiNalUnit> sei(new CMpeg4AvcSeiNalUnit());
        if (sei->Read(nal) < 0) {
            Console::SystemLog(2, "CMpegContainerReader::SetProperties('h264'): SEI NAL unit not read\n");
            continue;
        }
        for (int k = 0; k < sei->GetCount(); ++k) {
            RObject<CMpeg4AvcSeiMessage> message(sei->Get(k));
            if (message == nullptr) continue;
            if (message->GetPayloadType() == 1) {
                RObject<CMpeg4AvcPictureTimingMessage> read(new CMpeg4AvcPictureTimingMessage());
                if (read->Read(message, sps) >= 0) timing = read;
            } else if (message->GetPayloadType() == 5) {
                RObject<CMpeg4AvcUserDataUnregisteredMessage> data(
                    new CMpeg4AvcUserDataUnregisteredMessage());
                if (data->Read(message) < 0 || !data->GetIdentifier().Equals(CMpeg4AvcMdpm::Identifier))
                    continue;
                RObject<CMpeg4AvcMdpm> read(new CMpeg4AvcMdpm());
                if (read->Read(data) >= 0) mdpm = read;
            }
        }
    }
}

} // namespace

int CMpegContainerReader::SetProperties(CVideoProperties* properties, CMpeg4AvcMdpm* mdpm) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (mdpm == nullptr) return RESULT_OK;
    unsigned char date[8], model[4], mode[4];
    int result = RESULT_OK;
    if (mdpm->GetTag(0x18, date[0], date[1], date[2], date[3]) &&
        mdpm->GetTag(0x19, date[4], date[5], date[6], date[7]) &&
        (result = properties->SetProperty(VideoProperty::MdpmDateTime, 8, date)) < 0)
        return result;
    if (mdpm->GetTag(0xE0, model[0], model[1], model[2], model[3]) &&
        (result = properties->SetProperty(VideoProperty::MdpmMakeModel, 4, model)) < 0)
        return result;
    // The camera's recording mode: progressive pictures sent as fields.
    if (mdpm->GetTag(0xEE, mode[0], mode[1], mode[2], mode[3]) && (mode[2] & 3) == 2)
        return properties->SetProperty(VideoProperty::H264Structure, FourCharCode("PsF "));
    return RESULT_OK;
}

namespace {

// The H.264 description of a track from its parameter sets (the extension's),
// with the picture timing, camera metadata and slice headers of the first
// access unit and those after it when a stream gives them (unit may be null).
int DescribeAvc(CVideoProperties* properties, CMpeg4AvcProperties* extension, CMpeg4AvcAccessUnit* unit,
                CList<CMpeg4AvcAccessUnit>* following, uint32_t format, int64_t timeScale,
                int64_t frameDuration) {
    int result = RESULT_OK;
    RObject<CMpeg4AvcSpsNalUnit> sps(extension->GetSequenceParameterSet());
    RObject<CMpeg4AvcPpsNalUnit> pps(extension->GetPictureParameterSet());
    if (sps == nullptr || pps == nullptr) return RESULT_NULL_POINTER;

    RObject<CMpeg4AvcPictureTimingMessage> timing;
    RObject<CMpeg4AvcMdpm> mdpm;
    if (unit != nullptr) ReadSeiMessages(unit, sps, timing, mdpm);
    // Pictures shown two or three times over (pic_struct 7, 8) last as long.
    const int picStruct = timing != nullptr ? timing->GetPictureStructure() : -1;

    if ((result = properties->SetFormat(format)) < 0) return result;
    // A frame is two ticks of the stated timing, whether or not the rate is marked fixed.
    if (sps->vui_parameters_present_flag != 0 && sps->timing_info_present_flag != 0 && sps->time_scale != 0 &&
        sps->num_units_in_tick != 0) {
        timeScale = sps->time_scale;
        frameDuration = 2 * static_cast<int64_t>(sps->num_units_in_tick);
    } else {
        Console::SystemLog(
            2, "CMpegContainerReader::SetProperties('h264'): SPS timing info not present, using: %lld:%lld\n",
            static_cast<long long>(timeScale), static_cast<long long>(frameDuration));
    }
    if (picStruct == 8)
        frameDuration *= 3;
    else if (picStruct == 7)
        frameDuration *= 2;
    if ((result = properties->SetTimeScale(timeScale)) < 0) return result;
    if ((result = properties->SetFrameDuration(frameDuration)) < 0) return result;

    // The first picture's slice header: its field parity and where the picture order starts.
    RObject<CMpeg4AvcSliceHeader> first;
    RObject<CMpeg4AvcNalUnit> vcl(
        unit != nullptr ? FirstSliceUnit<CMpeg4AvcAccessUnit, CMpeg4AvcNalUnit>(unit) : nullptr);
    if (vcl != nullptr) {
        first = new CMpeg4AvcSliceHeader();
        if ((result = first->Read(sps, pps, vcl)) < 0) return result;
    }
    int fieldOrder = 1;
    if (sps->frame_mbs_only_flag == 0) {
        fieldOrder = first != nullptr && first->GetPictureStructure() == 2 ? 3 : 2;
        if (picStruct == 7 || picStruct == 8)
            fieldOrder = 1;
        else if (picStruct == 4)
            fieldOrder = 3;
        else if (picStruct == 3)
            fieldOrder = 2;
    }
    if ((result = properties->SetFieldOrder(fieldOrder)) < 0) return result;

    if ((result = properties->SetWidth(sps->GetWidth())) < 0) return result;
    if ((result = properties->SetHeight(sps->GetHeight())) < 0) return result;
    Rational<int> aspect;
    if (!sps->GetPixelAspectRatio(aspect) || aspect.numerator <= 0 || aspect.denominator <= 0) {
        Console::SystemLog(
            2,
            "CMpegContainerReader::SetProperties('h264'): SPS pixel aspect ratio not present, using 1:1\n");
        aspect = Rational<int>(1, 1);
    }
    if ((result = properties->SetPixelAspectRatio(aspect)) < 0) return result;
    if ((result = properties->SetSubsampling(
             NalSubsamplingOf(sps->GetChromaFormat(), properties->GetSubsampling()))) < 0)
        return result;
    const unsigned space = NalColorSpaceOf(properties->GetColorSpace(), sps->GetHeight(),
                                           sps->GetVideoFormat(), sps->GetColorPrimaries(), false);
    if ((result = properties->SetColorSpace(space)) < 0) return result;
    if ((result = properties->SetBitRate(sps->GetBitRate(), false)) < 0) return result;

    if (first != nullptr) {
        int order = first->GetPictureOrder();
        // The following pictures are read against a copy of the parameter sets, so
        // the picture-order state the samples start from stays untouched.
        for (int i = 0; following != nullptr && i < following->GetCount(); ++i) {
            RObject<CMpeg4AvcAccessUnit> next(following->Get(i));
            RObject<CMpeg4AvcNalUnit> nextVcl(FirstSliceUnit<CMpeg4AvcAccessUnit, CMpeg4AvcNalUnit>(next));
            if (nextVcl == nullptr) continue;
            RObject<CMpeg4AvcSliceHeader> header(new CMpeg4AvcSliceHeader());
            if ((result = header->Read(sps, pps, nextVcl)) < 0) return result;
            if (header->GetPictureOrder() < order) order = header->GetPictureOrder();
        }
        extension->SetPictureOrder(order);
    }
    // The first picture is read again by the sample function: start its state afresh.
    sps->prevPicOrderCntLsb = 0;
    sps->prevPicOrderCntMsb = 0;
    sps->prevFrameNum = 0;
    sps->prevFrameNumOffset = 0;
    if ((result = properties->AddExtension(extension)) < 0) return result;

    if ((result = properties->SetProperty(VideoProperty::H264Profile,
                                          static_cast<unsigned char>(sps->GetProfile()))) < 0)
        return result;
    if ((result = properties->SetProperty(VideoProperty::H264Level,
                                          static_cast<unsigned char>(sps->GetLevel()))) < 0)
        return result;
    const uint32_t structure = sps->mb_adaptive_frame_field_flag != 0 ? FourCharCode("MBAF")
                               : sps->frame_mbs_only_flag != 0        ? FourCharCode("FMBS")
                                                                      : FourCharCode("PAFF");
    if ((result = properties->SetProperty(VideoProperty::H264Structure, structure)) < 0) return result;
    return CMpegContainerReader::SetProperties(properties, mdpm.ObjectPointer());
}

} // namespace

int CMpegContainerReader::SetProperties(CVideoProperties* properties, CMpeg4AvcAccessUnit* unit,
                                        CList<CMpeg4AvcAccessUnit>* following, uint32_t format,
                                        int64_t timeScale, int64_t frameDuration) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (unit == nullptr) {
        Console::SystemLog(1,
                           "CMpegContainerReader::SetProperties('h264'): missing MPEG-4 AVC access unit\n");
        return RESULT_BAD_ORDER_ERROR;
    }
    if (!unit->ContainsNalUnit(7)) {
        Console::SystemLog(1, "CMpegContainerReader::SetProperties('h264'): missing SPS NAL unit\n");
        return RESULT_BAD_ORDER_ERROR;
    }
    if (!unit->ContainsNalUnit(8)) {
        Console::SystemLog(1, "CMpegContainerReader::SetProperties('h264'): missing PPS NAL unit\n");
        return RESULT_BAD_ORDER_ERROR;
    }
    RObject<CMpeg4AvcProperties> extension;
    const int result = CMpeg4AvcProperties::Create(unit, *&extension);
    if (result < 0) return result;
    return DescribeAvc(properties, extension, unit, following, format, timeScale, frameDuration);
}

int CMpegContainerReader::SetProperties(CVideoProperties* properties,
                                        CMpeg4AvcDecoderConfiguration* configuration, uint32_t format,
                                        int64_t timeScale, int64_t frameDuration) {
    if (properties == nullptr || configuration == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg4AvcProperties> extension;
    const int result = CMpeg4AvcProperties::Create(configuration, *&extension);
    if (result < 0) return result;
    return DescribeAvc(properties, extension, nullptr, nullptr, format, timeScale, frameDuration);
}

int CMpegContainerReader::SetSample(CVideoSample* sample, CVideoProperties* properties,
                                    CMpeg4AvcAccessUnit* unit) {
    if (sample == nullptr || properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (unit == nullptr) {
        Console::SystemLog(1, "CMpegContainerReader::SetSample('h264'): missing MPEG-4 AVC access unit\n");
        return RESULT_NULL_POINTER;
    }
    RObject<CMpeg4AvcProperties> extension(properties->GetExtension<CMpeg4AvcProperties>());
    if (extension == nullptr) {
        Console::SystemLog(
            1, "CMpegContainerReader::SetSample('h264'): missing MPEG-4 AVC extended properties\n");
        return RESULT_NULL_POINTER;
    }
    RObject<CMpeg4AvcNalUnit> vcl(FirstSliceUnit<CMpeg4AvcAccessUnit, CMpeg4AvcNalUnit>(unit));
    if (vcl == nullptr) {
        Console::SystemLog(
            1, "CMpegContainerReader::SetSample('h264'): missing MPEG-4 AVC video coding layer\n");
        return RESULT_NULL_POINTER;
    }
    RObject<CMpeg4AvcSpsNalUnit> sps(extension->GetSequenceParameterSet());
    RObject<CMpeg4AvcPpsNalUnit> pps(extension->GetPictureParameterSet());
    RObject<CMpeg4AvcSliceHeader> header(new CMpeg4AvcSliceHeader());
    int result = header->Read(sps, pps, vcl);
    if (result < 0) return result;
    int type = 0;
    switch (header->GetSliceType()) {
    case 2:
    case 4:
    case 7:
    case 9:
        type = 0;
        break;
    case 0:
    case 3:
    case 5:
    case 8:
        type = 1;
        break;
    case 1:
    case 6:
        type = 2;
        break;
    default:
        Console::SystemLog(1, "CMpegContainerReader::SetSample('h264'): invalid MPEG-4 AVC slice type\n");
        return RESULT_ERROR;
    }
    if ((result = sample->SetPictureType(type)) < 0) return result;
    const int structure = header->GetPictureStructure();
    if ((result = sample->SetPictureStructure(structure)) < 0) return result;
    const int fields = structure == 0 ? 2 : 1;
    const int64_t frame = properties->GetFrameDuration();
    sample->SetDuration(static_cast<int>(frame * fields / 2));
    const int c = header->GetPictureOrder();
    int d = extension->GetPictureOrder();
    if (vcl->GetUnitType() == 5) {
        if (d < c)
            Console::SystemLog(2,
                               "CMpegContainerReader::SetSample('h264'): IDR did not reset storage POC %d to "
                               "display POC %d\n",
                               d, c);
        else
            d = c;
    }
    sample->SetCompositionOffset(static_cast<int>((c - d) * frame / 2));
    extension->SetPictureOrder(d + fields);
    return 0;
}

namespace {

// The HEVC description of a track from the extension's parameter sets.
int DescribeHevc(CVideoProperties* properties, CMpegHevcProperties* extension, uint32_t format,
                 int64_t timeScale, int64_t frameDuration) {
    int result = RESULT_OK;
    RObject<CMpegHevcVpsNalUnit> vps(extension->GetVideoParameterSet());
    RObject<CMpegHevcSpsNalUnit> sps(extension->GetSequenceParameterSet());
    if (vps == nullptr || sps == nullptr) return RESULT_NULL_POINTER;

    if ((result = properties->SetFormat(format)) < 0) return result;
    long long scale = 0, duration = 0;
    if (vps->GetFrameRate(scale, duration) && scale > 0 && duration > 0) {
        timeScale = scale;
        frameDuration = duration;
    } else {
        Console::SystemLog(2, "CMpegContainerReader::SetProperties('h265'): VPS timinig info not present\n");
        if (sps->GetFrameRate(scale, duration) && scale > 0 && duration > 0) {
            timeScale = scale;
            frameDuration = duration;
        } else {
            Console::SystemLog(
                2,
                "CMpegContainerReader::SetProperties('h265'): SPS timing info not present, using %lld/%lld\n",
                static_cast<long long>(timeScale), static_cast<long long>(frameDuration));
        }
    }
    if ((result = properties->SetTimeScale(timeScale)) < 0) return result;
    if ((result = properties->SetFrameDuration(frameDuration)) < 0) return result;
    if ((result = properties->SetFieldOrder(1)) < 0) return result;
    if ((result = properties->SetWidth(sps->GetWidth())) < 0) return result;
    if ((result = properties->SetHeight(sps->GetHeight())) < 0) return result;
    Rational<int> aspect;
    if (!sps->GetPixelAspectRatio(aspect) || aspect.numerator <= 0 || aspect.denominator <= 0) {
        Console::SystemLog(
            2,
            "CMpegContainerReader::SetProperties('h265'): SPS pixel aspect ratio not present, using 1:1\n");
        aspect = Rational<int>(1, 1);
    }
    if ((result = properties->SetPixelAspectRatio(aspect)) < 0) return result;
    if ((result = properties->SetSubsampling(
             NalSubsamplingOf(sps->GetChromaFormat(), properties->GetSubsampling()))) < 0)
        return result;
    const unsigned space = NalColorSpaceOf(properties->GetColorSpace(), sps->GetHeight(),
                                           sps->GetVideoFormat(), sps->GetColorPrimaries(), true);
    if ((result = properties->SetColorSpace(space)) < 0) return result;
    extension->SetPictureOrder(0);
    return properties->AddExtension(extension);
}

} // namespace

int CMpegContainerReader::SetProperties(CVideoProperties* properties, CMpegHevcAccessUnit* unit,
                                        uint32_t format, int64_t timeScale, int64_t frameDuration) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (unit == nullptr) {
        Console::SystemLog(1,
                           "CMpegContainerReader::SetProperties('h265'): missing MPEG-4 HEVC access unit\n");
        return RESULT_BAD_ORDER_ERROR;
    }
    static constexpr struct {
        unsigned char type;
        const char* text;
    } required[] = {{32, "CMpegContainerReader::SetProperties('h265'): missing VPS NAL unit\n"},
                    {33, "CMpegContainerReader::SetProperties('h265'): missing SPS NAL unit\n"},
                    {34, "CMpegContainerReader::SetProperties('h265'): missing PPS NAL unit\n"}};
    for (const auto& entry : required) {
        if (unit->ContainsNalUnit(entry.type)) continue;
        Console::SystemLog(1, entry.text);
        return RESULT_BAD_ORDER_ERROR;
    }
    RObject<CMpegHevcProperties> extension;
    const int result = CMpegHevcProperties::Create(unit, *&extension);
    if (result < 0) return result;
    return DescribeHevc(properties, extension, format, timeScale, frameDuration);
}

int CMpegContainerReader::SetProperties(CVideoProperties* properties,
                                        CMpegHevcDecoderConfiguration* configuration, uint32_t format,
                                        int64_t timeScale, int64_t frameDuration) {
    if (properties == nullptr || configuration == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpegHevcProperties> extension;
    const int result = CMpegHevcProperties::Create(configuration, *&extension);
    if (result < 0) return result;
    return DescribeHevc(properties, extension, format, timeScale, frameDuration);
}

int CMpegContainerReader::SetSample(CVideoSample* sample, CVideoProperties* properties,
                                    CMpegHevcAccessUnit* unit) {
    if (sample == nullptr || properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (unit == nullptr) {
        Console::SystemLog(1, "CMpegContainerReader::SetSample('h265'): missing MPEG-H HEVC access unit\n");
        return RESULT_NULL_POINTER;
    }
    RObject<CMpegHevcProperties> extension(properties->GetExtension<CMpegHevcProperties>());
    if (extension == nullptr) {
        Console::SystemLog(
            1, "CMpegContainerReader::SetSample('h265'): missing MPEG-H HEVC extended properties\n");
        return RESULT_NULL_POINTER;
    }
    RObject<CMpegHevcNalUnit> vcl(FirstSliceUnit<CMpegHevcAccessUnit, CMpegHevcNalUnit>(unit));
    if (vcl == nullptr) {
        Console::SystemLog(
            1, "CMpegContainerReader::SetSample('h265'): missing MPEG-H HEVC video coding layer\n");
        return RESULT_NULL_POINTER;
    }
    RObject<CMpegHevcSpsNalUnit> sps(extension->GetSequenceParameterSet());
    RObject<CMpegHevcPpsNalUnit> pps(extension->GetPictureParameterSet());
    RObject<CMpegHevcSliceNalUnit> slice(new CMpegHevcSliceNalUnit());
    int result = slice->Read(sps, pps, vcl);
    if (result < 0) return result;
    int type = 0;
    switch (slice->GetSliceType()) {
    case 2:
        type = 0;
        break;
    case 1:
        type = 1;
        break;
    case 0:
        type = 2;
        break;
    default:
        Console::SystemLog(1, "CMpegContainerReader::SetSample('h265'): invalid MPEG-H HEVC slice type\n");
        return RESULT_ERROR;
    }
    if ((result = sample->SetPictureType(type)) < 0) return result;
    const int64_t frame = properties->GetFrameDuration();
    sample->SetDuration(static_cast<int>(frame));
    const int c = slice->GetPictureOrder();
    // Picture order counts start again at IDR and BLA pictures, not at a CRA
    // picture inside the stream (an open GOP): there the count runs on.
    const int unitType = vcl->GetUnitType();
    const bool resets =
        (unitType >= 16 && unitType <= 20) || (unitType == 21 && extension->GetPictureOrder() == 0);
    if (resets) {
        sample->SetCompositionOffset(static_cast<int>(c * frame));
        extension->SetPictureOrder(1);
    } else {
        const int f = extension->GetPictureOrder();
        sample->SetCompositionOffset(static_cast<int>((c - f) * frame));
        extension->SetPictureOrder(f + 1);
    }
    return 0;
}

} // namespace Orvelle::Kiv
