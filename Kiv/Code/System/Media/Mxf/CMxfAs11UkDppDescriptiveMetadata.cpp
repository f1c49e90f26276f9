#include "Media/Mxf/CMxfAs11UkDppDescriptiveMetadata.h"

#include "CByteArray.h"
#include "CString.h"
#include "CValueList.h"
#include "Media/AS11/CAs11UkDppProgramme.h"
#include "Media/CTimeCode.h"
#include "Media/Mxf/CMxfAs11CoreFramework.h"
#include "Media/Mxf/CMxfAs11UkDppFramework.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

#include <vector>

namespace Orvelle::Kiv {

namespace {

// Runs steps in order, keeping the first failure.
class Steps {
public:
    Steps& operator<<(int step) {
        if (result >= 0) result = step;
        return *this;
    }
    bool Failed() const { return result < 0; }
    int Result() const { return result; }

private:
    int result = RESULT_OK;
};

template <typename Set> int NewFramework(CMxfPrimer* primer, RObject<Set>& set) {
    set = new Set();
    const int result = set->AddLocalTags(primer);
    return result < 0 ? result : set->Initialize();
}

// A text read from a set: an absent item reads as no text.
template <typename Getter> RObject<CString> TextOf(Getter get, int& result) {
    RObject<CString> text;
    const int found = get(text);
    if (found < 0) result = found;
    return found == RESULT_OK ? text : RObject<CString>();
}

// A value read from a set, the fallback when the set lacks it.
template <typename T, typename Getter> T ValueOf(Getter get, T fallback, int& result) {
    T value = fallback;
    const int found = get(value);
    if (found < 0) result = found;
    return found == RESULT_OK ? value : fallback;
}

} // namespace

CMxfAs11UkDppDescriptiveMetadata::CMxfAs11UkDppDescriptiveMetadata() : CMxfDescriptiveMetadata(kType) {}
CMxfAs11UkDppDescriptiveMetadata::~CMxfAs11UkDppDescriptiveMetadata() = default;

CAs11UkDppProgramme* CMxfAs11UkDppDescriptiveMetadata::GetProgramme() const {
    return programme.SafeAcquire();
}

int CMxfAs11UkDppDescriptiveMetadata::Serialize(RObject<CByteArray>& bytes) {
    if (programme == nullptr) return RESULT_OK;
    return programme->Serialize(bytes);
}

int CMxfAs11UkDppDescriptiveMetadata::Deserialize(CByteArray* bytes) {
    programme = new CAs11UkDppProgramme();
    return programme->DeserializeBytes(bytes);
}

int CMxfAs11UkDppDescriptiveMetadata::GetDescriptiveMetadataSchemes(CValueList<MxfUL>* schemes) {
    if (programme == nullptr) return RESULT_OK;
    if (schemes == nullptr) return RESULT_ARGUMENT_NULL;
    for (const MxfUL& scheme : {DM_AS_11_CORE_SCHEME, DM_AS_11_SEGMENTATION_SCHEME, DM_AS_11_UKDPP_SCHEME}) {
        const int result = schemes->AddValue(scheme);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CMxfAs11UkDppDescriptiveMetadata::AddFrameworks(CMxfObjectList* objects, CMxfPrimer* primer,
                                                    CMxfMaterialPackage* package, unsigned int firstTrack,
                                                    MxfRational rate, long long duration, CTimeCode start) {
    if (programme == nullptr) return RESULT_OK;
    if (objects == nullptr || primer == nullptr || package == nullptr) return RESULT_ARGUMENT_NULL;
    const int64_t startFrames = start.GetTotalFrames();
    RObject<CMxfAs11CoreFramework> core;
    RObject<CMxfAs11UkDppFramework> dpp;
    std::vector<RObject<CMxfAs11SegmentationFramework>> parts;
    Steps s;
    s << NewFramework(primer, core);
    if (!s.Failed()) s << NewFramework(primer, dpp);
    if (s.Failed()) return s.Result();

    RObject<CAs11UkDppEditorial> editorial(programme->GetEditorial());
    RObject<CAs11UkDppTechnical> technical(programme->GetTechnical());
    RObject<CAs11UkDppVideo> video(technical->GetVideo());
    RObject<CAs11UkDppAudio> audio(technical->GetAudio());
    RObject<CAs11UkDppTimecodes> timecodes(technical->GetTimecodes());
    RObject<CAs11UkDppAccessServices> access(technical->GetAccessServices());
    RObject<CAs11UkDppAdditional> additional(technical->GetAdditional());
    RObject<CAs11UkDppContactInformation> contact(technical->GetContactInformation());
    auto text = [](CString* owned) { return RObject<CString>(owned); };

    s << core->SetSeriesTitle(text(editorial->GetSeriesTitle()))
      << core->SetProgramTitle(text(editorial->GetProgrammeTitle()))
      << core->SetEpisodeTitleNumber(text(editorial->GetEpisodeTitleNumber()))
      << dpp->SetProductionNumber(text(editorial->GetProductionNumber()))
      << dpp->SetSynopsis(text(editorial->GetSynopsis()))
      << dpp->SetOriginator(text(editorial->GetOriginator()))
      << dpp->SetCopyrightYear(editorial->GetCopyrightYear());
    const RObject<CString> optional[] = {text(editorial->GetOtherIdentifier()),
                                         text(editorial->GetOtherIdentifierType()),
                                         text(editorial->GetGenre()), text(editorial->GetDistributor())};
    if (optional[0] != nullptr) s << dpp->SetOtherIdentifier(optional[0]);
    if (optional[1] != nullptr) s << dpp->SetOtherIdentifierType(optional[1]);
    if (optional[2] != nullptr) s << dpp->SetGenre(optional[2]);
    if (optional[3] != nullptr) s << dpp->SetDistributor(optional[3]);
    s << core->SetShimName(text(technical->GetShimName()))
      << core->SetShimVersion(technical->GetShimVersion());
    if (video->GetPictureRatio().numerator != 0) s << dpp->SetPictureRatio(video->GetPictureRatio());
    s << dpp->Set3D(video->GetThreeD());
    if (video->GetThreeD()) s << dpp->Set3DType(video->GetThreeDType());
    s << dpp->SetProductPlacement(video->GetProductPlacement()) << dpp->SetPsePass(video->GetPsePass());
    if (video->GetPsePass() != 2)
        s << dpp->SetPseManufacturer(text(video->GetPseManufacturer()))
          << dpp->SetPseVersion(text(video->GetPseVersion()));
    RObject<CString> comments = text(video->GetVideoComments());
    if (comments != nullptr) s << dpp->SetVideoComments(comments);
    s << core->SetAudioTrackLayout(audio->GetAudioTrackLayout())
      << core->SetPrimaryAudioLanguage(text(audio->GetPrimaryAudioLanguage()))
      << dpp->SetSecondaryAudioLanguage(text(audio->GetSecondaryAudioLanguage()))
      << dpp->SetTertiaryAudioLanguage(text(audio->GetTertiaryAudioLanguage()))
      << dpp->SetAudioLoudnessStandard(audio->GetAudioLoudnessStandard());
    comments = text(audio->GetAudioComments());
    if (comments != nullptr) s << dpp->SetAudioComments(comments);
    s << dpp->SetLineUpStart(timecodes->GetLineUpStart(startFrames))
      << dpp->SetIdentClockStart(timecodes->GetIdentClockStart(startFrames))
      << dpp->SetTotalNumberOfParts(timecodes->GetTotalNumberOfParts())
      << dpp->SetTotalProgrammeDuration(timecodes->GetTotalProgramDuration());
    if (s.Failed()) return s.Result();

    timecodes->ResetParts();
    while (!s.Failed() && timecodes->MoveNextPart()) {
        RObject<CAs11UkDppPart> part;
        s << timecodes->GetCurrentPart(part);
        RObject<CMxfAs11SegmentationFramework> segmentation;
        if (!s.Failed()) s << NewFramework(primer, segmentation);
        if (s.Failed()) break;
        s << segmentation->SetPartNumber(part->GetPartNumber())
          << segmentation->SetPartTotal(part->GetPartTotal())
          << segmentation->SetStartPosition(part->GetPartSOM(startFrames))
          << segmentation->SetDuration(part->GetPartDuration());
        parts.push_back(segmentation);
    }

    s << dpp->SetAudioDescriptionPresent(access->GetAudioDescriptionPresent());
    if (access->GetAudioDescriptionPresent())
        s << dpp->SetAudioDescriptionType(access->GetAudioDescriptionType());
    s << core->SetClosedCaptionsPresent(access->GetClosedCaptionsPresent());
    if (access->GetClosedCaptionsPresent())
        s << core->SetClosedCaptionsType(access->GetClosedCaptionsType())
          << core->SetCaptionLanguage(text(access->GetCaptionLanguage()));
    s << dpp->SetOpenCaptionsPresent(access->GetOpenCaptionsPresent());
    if (access->GetOpenCaptionsPresent())
        s << dpp->SetOpenCaptionsType(access->GetOpenCaptionsType())
          << dpp->SetOpenCaptionsLanguage(text(access->GetOpenCaptionsLanguage()));
    s << dpp->SetSigningPresent(access->GetSigningPresent());
    if (access->GetSigningPresent() != 1) s << dpp->SetSignLanguage(access->GetSignLanguage());
    s << dpp->SetCompletionDate(additional->GetCompletionDate())
      << dpp->SetTextlessElementsExist(additional->GetTextlessElementsExist())
      << dpp->SetProgrammeHasText(additional->GetProgrammeHasText());
    if (additional->GetProgrammeHasText())
        s << dpp->SetProgrammeTextLanguage(text(additional->GetProgrammeTextLanguage()));
    s << dpp->SetContactEmail(text(contact->GetContactEmail()))
      << dpp->SetContactTelephoneNumber(text(contact->GetContactTelephoneNumber()));
    if (s.Failed()) return s.Result();

    s << AddFramework(objects, package, firstTrack, "AS_11_Core", core);
    RObject<CMxfSequence> sequence;
    if (!s.Failed())
        s << AddTimelineTrack(objects, package, firstTrack + 1, "AS_11_Segmentation", rate, duration,
                              sequence);
    long long end = 0;
    for (size_t i = 0; !s.Failed() && i < parts.size(); ++i) {
        long long position = 0, length = 0;
        parts[i]->GetStartPosition(position);
        parts[i]->GetDuration(length);
        // Parts that overlap, or a header written before the duration is known,
        // would need a gap of negative length: none is written.
        if (position > end) s << AddFiller(objects, sequence, position - end);
        s << AddFramework(objects, sequence, length, parts[i]);
        end = position + length;
    }
    if (!s.Failed() && duration > end) s << AddFiller(objects, sequence, duration - end);
    if (!s.Failed()) s << AddFramework(objects, package, firstTrack + 2, "UK_DPP", dpp);
    return s.Failed() ? s.Result() : RESULT_OK;
}

int CMxfAs11UkDppDescriptiveMetadata::GetFrameworks(CMxfObjectList* objects, CMxfSequence* sequence,
                                                    CTimeCode start) {
    if (objects == nullptr || sequence == nullptr) return RESULT_ARGUMENT_NULL;
    if (programme == nullptr) programme = new CAs11UkDppProgramme();
    const int64_t startFrames = start.GetTotalFrames();
    int count = 0;
    if (sequence->GetStructuralComponentCount(count) != RESULT_OK) count = 0;
    long long position = 0;
    int result = RESULT_OK;
    for (int i = 0; i < count; ++i) {
        MxfUUID id;
        if (sequence->GetStructuralComponent(i, id) != RESULT_OK) continue;
        RObject<CMxfMetadataSet> found(objects->GetMetadataSet(CMxfStructuralComponent::kFamilyType, id));
        if (found == nullptr) continue;
        auto* component = static_cast<CMxfStructuralComponent*>(found.ObjectPointer());
        long long duration = 0;
        const int read = component->GetDuration(duration);
        if (read < 0) return read;
        // A component without a duration takes no room on the timeline.
        if (read != RESULT_OK) duration = 0;
        const long long at = position;
        position += duration;
        if (!component->IsType(CMxfDescriptiveMetadataSegment::kType)) continue;
        MxfUUID link;
        if (static_cast<CMxfDescriptiveMetadataSegment*>(component)->GetFramework(link) != RESULT_OK)
            continue;
        RObject<CMxfMetadataSet> framework(
            objects->GetMetadataSet(CMxfDescriptiveMetadataFramework::kFamilyType, link));
        if (framework == nullptr) continue;
        Steps s;
        RObject<CAs11UkDppEditorial> editorial(programme->GetEditorial());
        RObject<CAs11UkDppTechnical> technical(programme->GetTechnical());
        RObject<CAs11UkDppVideo> video(technical->GetVideo());
        RObject<CAs11UkDppAudio> audio(technical->GetAudio());
        RObject<CAs11UkDppTimecodes> timecodes(technical->GetTimecodes());
        RObject<CAs11UkDppAccessServices> access(technical->GetAccessServices());
        RObject<CAs11UkDppAdditional> additional(technical->GetAdditional());
        RObject<CAs11UkDppContactInformation> contact(technical->GetContactInformation());
        int got = RESULT_OK; // the first failing getter
        if (framework->IsType(CMxfAs11CoreFramework::kType)) {
            auto* core = static_cast<CMxfAs11CoreFramework*>(framework.ObjectPointer());
            using T = RObject<CString>&;
            s << editorial->SetSeriesTitle(TextOf([&](T v) { return core->GetSeriesTitle(v); }, got))
              << editorial->SetProgrammeTitle(TextOf([&](T v) { return core->GetProgramTitle(v); }, got))
              << editorial->SetEpisodeTitleNumber(
                     TextOf([&](T v) { return core->GetEpisodeTitleNumber(v); }, got))
              << technical->SetShimName(TextOf([&](T v) { return core->GetShimName(v); }, got))
              << technical->SetShimVersion(ValueOf<unsigned short>(
                     [&](unsigned short& v) { return core->GetShimVersion(v); }, 256, got))
              << audio->SetAudioTrackLayout(ValueOf<unsigned char>(
                     [&](unsigned char& v) { return core->GetAudioTrackLayout(v); }, 3, got))
              << audio->SetPrimaryAudioLanguage(
                     TextOf([&](T v) { return core->GetPrimaryAudioLanguage(v); }, got))
              << access->SetClosedCaptionsPresent(
                     ValueOf<bool>([&](bool& v) { return core->GetClosedCaptionsPresent(v); }, false, got))
              << access->SetClosedCaptionsType(ValueOf<unsigned char>(
                     [&](unsigned char& v) { return core->GetClosedCaptionsType(v); }, 0, got))
              << access->SetCaptionLanguage(TextOf([&](T v) { return core->GetCaptionLanguage(v); }, got));
        } else if (framework->IsType(CMxfAs11SegmentationFramework::kType)) {
            auto* segmentation = static_cast<CMxfAs11SegmentationFramework*>(framework.ObjectPointer());
            RObject<CAs11UkDppPart> part(new CAs11UkDppPart());
            s << part->SetPartSOM(at, startFrames) << part->SetPartDuration(duration);
            // A part number or total the set lacks, or holds as 0, stays 0.
            const unsigned short number = ValueOf<unsigned short>(
                [&](unsigned short& v) { return segmentation->GetPartNumber(v); }, 0, got);
            const unsigned short total = ValueOf<unsigned short>(
                [&](unsigned short& v) { return segmentation->GetPartTotal(v); }, 0, got);
            if (number != 0) s << part->SetPartNumber(number);
            if (total != 0) s << part->SetPartTotal(total);
            s << timecodes->AddPart(part);
        } else if (framework->IsType(CMxfAs11UkDppFramework::kType)) {
            auto* dpp = static_cast<CMxfAs11UkDppFramework*>(framework.ObjectPointer());
            using T = RObject<CString>&;
            using U8 = unsigned char;
            s << editorial->SetProductionNumber(TextOf([&](T v) { return dpp->GetProductionNumber(v); }, got))
              << editorial->SetSynopsis(TextOf([&](T v) { return dpp->GetSynopsis(v); }, got))
              << editorial->SetOriginator(TextOf([&](T v) { return dpp->GetOriginator(v); }, got))
              << editorial->SetCopyrightYear(ValueOf<unsigned short>(
                     [&](unsigned short& v) { return dpp->GetCopyrightYear(v); }, 0, got))
              << editorial->SetOtherIdentifier(TextOf([&](T v) { return dpp->GetOtherIdentifier(v); }, got))
              << editorial->SetOtherIdentifierType(
                     TextOf([&](T v) { return dpp->GetOtherIdentifierType(v); }, got))
              << editorial->SetGenre(TextOf([&](T v) { return dpp->GetGenre(v); }, got))
              << editorial->SetDistributor(TextOf([&](T v) { return dpp->GetDistributor(v); }, got));
            RObject<CMxfObject> picture(objects->GetObject(CMxfGenericPictureEssenceDescriptor::kFamilyType));
            if (picture != nullptr) {
                unsigned char afd = 0;
                const int found = static_cast<CMxfGenericPictureEssenceDescriptor*>(picture.ObjectPointer())
                                      ->GetActiveFormatDescriptor(afd);
                if (found < 0) got = found;
                s << video->SetAFD(found == RESULT_OK ? static_cast<uint8_t>(afd >> 3) : 0);
            }
            s << video->SetPictureRatio(ValueOf<MxfRational>(
                     [&](MxfRational& v) { return dpp->GetPictureRatio(v); }, MxfRational(0, 1), got))
              << video->SetThreeD(ValueOf<bool>([&](bool& v) { return dpp->Get3D(v); }, false, got))
              << video->SetThreeDType(ValueOf<U8>([&](U8& v) { return dpp->Get3DType(v); }, 0, got))
              << video->SetProductPlacement(
                     ValueOf<bool>([&](bool& v) { return dpp->GetProductPlacement(v); }, false, got))
              << video->SetPsePass(ValueOf<U8>([&](U8& v) { return dpp->GetPsePass(v); }, 2, got))
              << video->SetPseManufacturer(TextOf([&](T v) { return dpp->GetPseManufacturer(v); }, got))
              << video->SetPseVersion(TextOf([&](T v) { return dpp->GetPseVersion(v); }, got))
              << video->SetVideoComments(TextOf([&](T v) { return dpp->GetVideoComments(v); }, got))
              << audio->SetSecondaryAudioLanguage(
                     TextOf([&](T v) { return dpp->GetSecondaryAudioLanguage(v); }, got))
              << audio->SetTertiaryAudioLanguage(
                     TextOf([&](T v) { return dpp->GetTertiaryAudioLanguage(v); }, got))
              << audio->SetAudioLoudnessStandard(
                     ValueOf<U8>([&](U8& v) { return dpp->GetAudioLoudnessStandard(v); }, 0, got))
              << audio->SetAudioComments(TextOf([&](T v) { return dpp->GetAudioComments(v); }, got))
              << timecodes->SetLineUpStart(
                     ValueOf<long long>([&](long long& v) { return dpp->GetLineUpStart(v); }, 0, got),
                     startFrames)
              << timecodes->SetIdentClockStart(
                     ValueOf<long long>([&](long long& v) { return dpp->GetIdentClockStart(v); }, 0, got),
                     startFrames)
              << timecodes->SetTotalNumberOfParts(ValueOf<unsigned short>(
                     [&](unsigned short& v) { return dpp->GetTotalNumberOfParts(v); }, 0, got))
              << timecodes->SetTotalProgramDuration(ValueOf<long long>(
                     [&](long long& v) { return dpp->GetTotalProgrammeDuration(v); }, 0, got))
              << access->SetAudioDescriptionPresent(
                     ValueOf<bool>([&](bool& v) { return dpp->GetAudioDescriptionPresent(v); }, false, got))
              << access->SetAudioDescriptionType(
                     ValueOf<U8>([&](U8& v) { return dpp->GetAudioDescriptionType(v); }, 0, got))
              << access->SetOpenCaptionsPresent(
                     ValueOf<bool>([&](bool& v) { return dpp->GetOpenCaptionsPresent(v); }, false, got))
              << access->SetOpenCaptionsType(
                     ValueOf<U8>([&](U8& v) { return dpp->GetOpenCaptionsType(v); }, 0, got))
              << access->SetOpenCaptionsLanguage(
                     TextOf([&](T v) { return dpp->GetOpenCaptionsLanguage(v); }, got))
              << access->SetSigningPresent(
                     ValueOf<U8>([&](U8& v) { return dpp->GetSigningPresent(v); }, 1, got))
              << access->SetSignLanguage(ValueOf<U8>([&](U8& v) { return dpp->GetSignLanguage(v); }, 0, got))
              << additional->SetCompletionDate(ValueOf<MxfTimestamp>(
                     [&](MxfTimestamp& v) { return dpp->GetCompletionDate(v); }, MxfTimestamp(), got))
              << additional->SetTextlessElementsExist(
                     ValueOf<bool>([&](bool& v) { return dpp->GetTextlessElementsExist(v); }, false, got))
              << additional->SetProgrammeHasText(
                     ValueOf<bool>([&](bool& v) { return dpp->GetProgrammeHasText(v); }, false, got))
              << additional->SetProgrammeTextLanguage(
                     TextOf([&](T v) { return dpp->GetProgrammeTextLanguage(v); }, got))
              << contact->SetContactEmail(TextOf([&](T v) { return dpp->GetContactEmail(v); }, got))
              << contact->SetContactTelephoneNumber(
                     TextOf([&](T v) { return dpp->GetContactTelephoneNumber(v); }, got));
        } else {
            continue;
        }
        if (got < 0) return got;
        if (s.Failed()) return s.Result();
        result = s.Result();
    }
    return result;
}

} // namespace Orvelle::Kiv
