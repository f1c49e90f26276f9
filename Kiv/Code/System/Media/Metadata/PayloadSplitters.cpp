// The payload extractions every program that loads the media library uses:
// captions, time codes and ancillary data come out of the samples it reads
// (CMetadata::Detach) without any start-up call.
#include "Media/CMetadata.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CDifMetadata.h"
#include "Media/Metadata/CMpeg2GopTimeCode.h"
#include "Media/Metadata/CMpeg2UserData.h"
#include "Media/Metadata/CSeiMetadata.h"
#include "Media/Metadata/CVbiMetadata.h"

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool payloadSplittersInstalled = [] {
    CMetadata::SetPayloadSplitter(CMetadata::AncillarySplitter, &CAncillaryMetadata::Detach);
    CMetadata::SetPayloadSplitter(CMetadata::VbiSplitter, &CVbiMetadata::Detach);
    CMetadata::SetPayloadSplitter(CMetadata::SeiSplitter, &CSeiMetadata::Detach);
    CMetadata::SetPayloadSplitter(CMetadata::Mpeg2GopTimeCodeSplitter, &CMpeg2GopTimeCode::Detach);
    CMetadata::SetPayloadSplitter(CMetadata::Mpeg2UserDataSplitter, &CMpeg2UserData::Detach);
    CMetadata::SetPayloadSplitter(CMetadata::DifSplitter, &CDifMetadataElement::Detach);
    return true;
}();

} // namespace

} // namespace Orvelle::Kiv
