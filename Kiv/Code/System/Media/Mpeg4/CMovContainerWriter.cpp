#include "Media/Mpeg4/CMovContainerWriter.h"

#include "CByteArray.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "FourString.h"
#include "Media/Audio/AudioFormat.h"
#include "Media/CAudioProperties.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CDecoderSpecificProperties.h"
#include "Media/CMediaSampleQueue.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Container/ContainerProperties.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CC708Metadata.h"
#include "Media/Metadata/CMetadataElement.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg2/CMpegContainerWriter.h"
#include "Media/Mpeg4/CMovContainer.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMovMetadata.h"
#include "Media/Mpeg4/CMpeg4AppleAtoms.h"
#include "Media/Mpeg4/CMpeg4AppleDataReferences.h"
#include "Media/Mpeg4/CMpeg4ElementaryStreamDescriptor.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Media/Mpeg4/CMpeg4SampleDescriptions.h"
#include "Media/Mpeg4/CMpeg4UserData.h"
#include "Media/Mpeg4/CMpeg4Writer.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool added =
    ComponentCatalogue::AddClass<CContainerWriter, CMovContainerWriter>(ComponentKind::ContainerWriter);

constexpr uint16_t kEnglishPacked = 5575;

constexpr uint16_t Packed(const char (&code)[4]) {
    return static_cast<uint16_t>(((code[0] - 0x60) & 0x1F) << 10 | ((code[1] - 0x60) & 0x1F) << 5 |
                                 ((code[2] - 0x60) & 0x1F));
}

// The picture the time-code and caption tracks and 'clap'/'tapt' describe:
// IMX frames carry 26 or 32 lines of VBI above the picture.
struct Aperture {
    int width;
    int height;
    int top;
    int bottom;
    int left;
    int right;
    int horizontalSpacing;
    int verticalSpacing;
};

Aperture ApertureOf(CVideoProperties* video) {
    Aperture a{};
    a.width = video->GetWidth();
    a.height = video->GetHeight();
    const Rectangle<int> insets = video->GetCleanAperture();
    a.top = insets.top;
    a.bottom = insets.bottom;
    a.left = insets.left;
    a.right = insets.right;
    switch (video->GetFormat()) {
    case FourCharCode("mx3n"):
    case FourCharCode("mx4n"):
    case FourCharCode("mx5n"):
        a.height = 486;
        if (a.top >= 26) a.top -= 26;
        break;
    case FourCharCode("mx3p"):
    case FourCharCode("mx4p"):
    case FourCharCode("mx5p"):
        a.height = 576;
        if (a.top >= 32) a.top -= 32;
        break;
    default:
        break;
    }
    const Rational<int> aspect = video->GetPixelAspectRatio();
    a.horizontalSpacing = aspect.numerator > 0 ? aspect.numerator : 1;
    a.verticalSpacing = aspect.denominator > 0 ? aspect.denominator : 1;
    return a;
}

// n/2 as a rational: halved when even, over 2 when odd.
Rational<int32_t> Half(int n) {
    return n % 2 == 0 ? Rational<int32_t>(n / 2, 1) : Rational<int32_t>(n, 2);
}

// The codec configuration the properties carry, with a reference; null without one.
CByteArray* DecoderConfiguration(CMediaProperties* properties) {
    CDecoderSpecificProperties* specific = properties->GetExtension<CDecoderSpecificProperties>();
    if (specific == nullptr) return nullptr;
    CByteArray* bytes = nullptr;
    int result = specific->GetDecoderSpecificInfo(bytes);
    specific->Release();
    if (result < 0 || bytes == nullptr || bytes->length <= 0) {
        ReleaseReference(bytes);
        return nullptr;
    }
    return bytes;
}

// The body of a metadata element as bytes; empty when it has none.
std::vector<unsigned char> BodyOf(CMetadataElement* element) {
    std::vector<unsigned char> out;
    CByteArray* bytes = nullptr;
    if (element != nullptr && element->Write(bytes) >= 0 && bytes != nullptr) {
        out.assign(bytes->GetData(), bytes->GetData() + bytes->length);
        bytes->Release();
    }
    return out;
}

// The caption sample a QuickTime caption element encodes to.
int EncodedSample(CMetadataElement* element, std::vector<unsigned char>& out) {
    out.clear();
    int result = element->Encode(nullptr);
    if (result < 0) return result;
    RObject<CBufferDataReference> reference(
        element->GetDataReference<CBufferDataReference>(FourCharCode("bdr ")));
    if (reference == nullptr) return RESULT_NULL_POINTER;
    RObject<CLockedDataReference> view(new CLockedDataReference(reference));
    if (view->GetData() != nullptr) out.assign(view->GetData(), view->GetData() + view->GetLength());
    return RESULT_OK;
}

void PutAtomHeader(std::vector<unsigned char>& out, uint32_t size, uint32_t type) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(size >> shift));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(type >> shift));
}

// A time code from the four SMPTE 12M time bytes (frames first), flag bits included.
CTimeCode TimeCodeOf(const uint8_t (&time)[4], int64_t timeScale, int64_t frameDuration, int modulus) {
    const bool dropFrame = (time[0] & 0x40) != 0;
    CTimeCode code(timeScale, frameDuration, modulus, dropFrame);
    const unsigned char digits[4] = {
        static_cast<unsigned char>(time[3] & 0x3F), static_cast<unsigned char>(time[2] & 0x7F),
        static_cast<unsigned char>(time[1] & 0x7F), static_cast<unsigned char>(time[0] & 0x3F)};
    code.FromDecimal(digits);
    return code;
}

} // namespace

// --- video and sound descriptions ---

CMovVideoWriter::CMovVideoWriter(CMovContainerWriter* writer, CVideoProperties* properties)
    : CMpeg4VideoWriter(writer, properties), movWriter(writer) {}

int CMovVideoWriter::AddExtensions(CMpeg4ImageDescription* description) {
    int result = CMpeg4VideoWriter::AddExtensions(description);
    if (result < 0) return result;
    CVideoProperties* video = GetVideoProperties();

    RObject<CMpeg4AppleTrackLoadSettings> load(new CMpeg4AppleTrackLoadSettings());
    load->SetHints(256);
    if (track != nullptr) track->SetLoadSettings(load.ObjectPointer());

    int fields = 0, detail = 0;
    switch (video->GetFieldOrder()) {
    case 1:
        fields = 1;
        break;
    case 2:
        fields = 2;
        detail = 9;
        break;
    case 3:
        fields = 2;
        detail = 14;
        break;
    default:
        break;
    }
    if (fields > 0) {
        RObject<CMpeg4AppleFieldInformation> fiel(new CMpeg4AppleFieldInformation());
        fiel->SetFields(static_cast<uint8_t>(fields));
        fiel->SetDetail(static_cast<uint8_t>(detail));
        description->AddExtension(fiel.ObjectPointer());
    }

    struct Colour {
        uint32_t space;
        uint16_t primaries, transfer, matrix;
    };
    static const Colour colours[] = {
        {FourCharCode("dXYZ"), 2, 2, 2},  {FourCharCode("n601"), 6, 1, 6},  {FourCharCode("p601"), 5, 1, 6},
        {FourCharCode("r601"), 2, 1, 6},  {FourCharCode("r202"), 9, 14, 9}, {FourCharCode("r709"), 1, 1, 1},
        {FourCharCode("sRGB"), 6, 13, 0},
    };
    const uint32_t space = video->GetColorSpace();
    const Colour* colour = nullptr;
    for (const Colour& c : colours)
        if (c.space == space) colour = &c;
    if (colour != nullptr) {
        RObject<CMpeg4AppleColorInformation> colr(new CMpeg4AppleColorInformation());
        if ((result = colr->SetPrimaries(colour->primaries)) < 0) return result;
        if ((result = colr->SetTransferFunction(colour->transfer)) < 0) return result;
        if ((result = colr->SetMatrix(colour->matrix)) < 0) return result;
        description->AddExtension(colr.ObjectPointer());
    } else {
        char text[13];
        FourString::ToString(space, text);
        Console::SystemLog(2, "CMovVideoWriter::AddAppleExtensions: ignored unrecognized colorspace '%s'\n",
                           text);
    }

    const Aperture a = ApertureOf(video);
    RObject<CMpeg4ApplePixelAspectRatio> pasp(new CMpeg4ApplePixelAspectRatio());
    pasp->SetHorizontalSpacing(a.horizontalSpacing);
    pasp->SetVerticalSpacing(a.verticalSpacing);
    description->AddExtension(pasp.ObjectPointer());

    description->SetHeight(static_cast<uint16_t>(a.height));
    if (track != nullptr) track->SetHeight(static_cast<uint32_t>(a.height));

    if (movWriter->GetClapMode() > 0) {
        RObject<CMpeg4AppleCleanAperture> clap(new CMpeg4AppleCleanAperture());
        const int cleanWidth = a.width - a.left - a.right;
        const int cleanHeight = a.height - a.top - a.bottom;
        if ((result = clap->SetWidth({cleanWidth < 0 ? 0 : cleanWidth, 1})) < 0) return result;
        if ((result = clap->SetHeight({cleanHeight < 0 ? 0 : cleanHeight, 1})) < 0) return result;
        if ((result = clap->SetHorizontalOffset(Half(a.left - a.right))) < 0) return result;
        if ((result = clap->SetVerticalOffset(Half(a.top - a.bottom))) < 0) return result;
        description->AddExtension(clap.ObjectPointer());
    }
    if (movWriter->GetTaptMode() > 0 && track != nullptr) {
        RObject<CMpeg4AppleTrackApertureMode> tapt(new CMpeg4AppleTrackApertureMode());
        RObject<CMpeg4AppleTrackApertureDimensions> clean(tapt->GetCleanDimensions());
        RObject<CMpeg4AppleTrackApertureDimensions> production(tapt->GetProductionDimensions());
        RObject<CMpeg4AppleTrackApertureDimensions> encoded(tapt->GetEncodedDimensions());
        encoded->SetWidth(static_cast<uint32_t>(a.width));
        encoded->SetHeight(static_cast<uint32_t>(a.height));
        production->SetWidth(static_cast<uint32_t>(a.width * a.horizontalSpacing / a.verticalSpacing));
        production->SetHeight(static_cast<uint32_t>(a.height));
        clean->SetWidth(
            static_cast<uint32_t>((a.width - a.left - a.right) * a.horizontalSpacing / a.verticalSpacing));
        clean->SetHeight(static_cast<uint32_t>(a.height - a.top - a.bottom));
        track->SetApertureMode(tapt.ObjectPointer());
    }

    switch (description->GetDataFormat()) {
    case FourCharCode("AVDJ"):
    case FourCharCode("AVRn"):
    case FourCharCode("AVd1"):
    case FourCharCode("AVdn"):
    case FourCharCode("AVdv"):
    case FourCharCode("AVin"):
    case FourCharCode("AVmp"):
    case FourCharCode("AVxa"): {
        int32_t compression = 0;
        if ((result = video->GetProperty("ares.compression", compression)) < 0) return result;
        if (compression == 0) break;
        RObject<CMpeg4Box> aclr(new CMpeg4AvidColor());
        RObject<CMpeg4Box> aprg(new CMpeg4AvidProgram());
        description->AddExtension(aclr.ObjectPointer());
        description->AddExtension(aprg.ObjectPointer());
        const int order = video->GetFieldOrder();
        const bool interlaced = order == 2 || order == 3;
        const int fieldHeight = interlaced ? video->GetHeight() / 2 : video->GetHeight();
        const CMpeg4AvidResolution::Profile* profile =
            CMpeg4AvidResolution::FindProfile(compression, video->GetWidth(), video->GetHeight(), interlaced);
        RObject<CMpeg4Box> ares(new CMpeg4AvidResolution(compression, video->GetWidth(), fieldHeight,
                                                         interlaced ? 2 : 1, profile ? profile->value1 : 0,
                                                         profile ? profile->value2 : 0));
        description->AddExtension(ares.ObjectPointer());
        break;
    }
    default:
        break;
    }
    if (description->GetExtensionCount() > 0) description->AddExtension(nullptr);
    return 0;
}

CMovAudioWriter::CMovAudioWriter(CMovContainerWriter* writer, CAudioProperties* properties)
    : CMpeg4AudioWriter(writer, properties), movWriter(writer) {}

int CMovAudioWriter::AddExtensions(CMpeg4SoundDescription* description) {
    int result = CMpeg4AudioWriter::AddExtensions(description);
    if (result < 0) return result;
    CAudioProperties* audio = GetAudioProperties();
    if (description->GetVersion() != 2) description->SetVersion(1);
    description->SetCompressionType(-2);
    const uint32_t format = audio->GetFormat();
    RObject<CMpeg4AppleAudioDecompressionParams> wave;
    switch (format) {
    case FourCharCode("02ni"):
        description->SetDataFormat(FourCharCode("in20"));
        wave = new CMpeg4AppleAudioDecompressionParams(FourCharCode("in20"), true);
        break;
    case FourCharCode("23lf"):
        description->SetDataFormat(FourCharCode("fl32"));
        wave = new CMpeg4AppleAudioDecompressionParams(FourCharCode("fl32"), true);
        break;
    case FourCharCode("42ni"):
        description->SetDataFormat(FourCharCode("in24"));
        wave = new CMpeg4AppleAudioDecompressionParams(FourCharCode("in24"), true);
        break;
    case FourCharCode("in20"):
        wave = new CMpeg4AppleAudioDecompressionParams(FourCharCode("in20"), false);
        break;
    case FourCharCode("in24"):
    case FourCharCode("twos"):
        wave = new CMpeg4AppleAudioDecompressionParams(format, false);
        break;
    case FourCharCode("sowt"):
        wave = new CMpeg4AppleAudioDecompressionParams(format, true);
        break;
    case FourCharCode("mp4a"): {
        RObject<CMpeg4ElementaryStreamDescriptor> esds;
        if (RObject<CMpeg4AudioProperties>(audio->GetExtension<CMpeg4AudioProperties>()) != nullptr) {
            if ((result = CMpegContainerWriter::GetExtension(audio, esds)) < 0) return result;
        } else {
            CByteArray* bytes = DecoderConfiguration(audio);
            if (bytes == nullptr) {
                Console::SystemLog(1, "CMovAudioWriter::AddExtensions: missing 'esds' extension info\n");
                return RESULT_ERROR;
            }
            esds = CMpeg4ElementaryStreamDescriptor::Make(64, 5, bytes);
            bytes->Release();
        }
        wave = new CMpeg4AppleAudioDecompressionParams(format);
        wave->SetElementaryStreamDescriptor(esds.ObjectPointer());
        break;
    }
    default:
        break;
    }
    if (wave.ObjectPointer() != nullptr) description->AddExtension(wave.ObjectPointer());

    // The layout the channel labels say, after the 'wave'.
    RObject<CMpeg4AppleAudioChannelLayout> labelled;
    if ((result = CMpegContainerWriter::GetExtension(audio, labelled)) < 0) return result;
    if (labelled != nullptr) {
        description->AddExtension(labelled.ObjectPointer());
    } else if (AudioFormat::GetCanonicalFormat(format) == FourCharCode("lpcm")) {
        // Unlabelled: mono and stereo by their tags; other counts as discrete channels in order.
        const uint32_t channels = static_cast<uint32_t>(audio->GetChannels());
        AudioChannelLayout layout{};
        layout.mChannelLayoutTag = channels == 1   ? (100u << 16 | 1)
                                   : channels == 2 ? (101u << 16 | 2)
                                                   : (147u << 16 | (channels & 0xFFFF));
        RObject<CMpeg4AppleAudioChannelLayout> chan(new CMpeg4AppleAudioChannelLayout());
        if ((result = chan->SetAudioChannelLayout(&layout)) < 0) return result;
        description->AddExtension(chan.ObjectPointer());
    }
    return 0;
}

// --- tracks fed by the video samples ---

CMovMetadataWriter::CMovMetadataWriter(CMovContainerWriter* writer, CVideoProperties* properties)
    : CMpeg4MediaWriter(writer, properties), movWriter(writer) {}

CMovMetadataWriter::~CMovMetadataWriter() {
    ClearGroup();
}

CVideoProperties* CMovMetadataWriter::GetVideoProperties() const {
    return static_cast<CVideoProperties*>(properties);
}

void CMovMetadataWriter::GetTrackDimensions(CVideoProperties* video, uint32_t& width, uint32_t& height) {
    const Aperture a = ApertureOf(video);
    const int w = (a.width - a.left - a.right) * a.horizontalSpacing / a.verticalSpacing;
    const int h = a.height - a.top - a.bottom;
    width = static_cast<uint32_t>(w < 0 ? 0 : w);
    height = static_cast<uint32_t>(h < 0 ? 0 : h);
}

int CMovMetadataWriter::NewTrack(uint32_t handler) {
    CVideoProperties* video = GetVideoProperties();
    const int64_t scale = video->GetTimeScale();
    if (scale <= 0 || scale > UINT32_MAX || video->GetFrameDuration() <= 0)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CMpeg4Movie> movie(container->GetMovie());
    if (movie.ObjectPointer() == nullptr) return RESULT_BAD_ORDER_ERROR;
    movie->SetTimeScale(static_cast<uint32_t>(scale));
    ReleaseReference(track);
    track = movie->NewTrack();
    if (track == nullptr) return RESULT_ARRAY_FULL;
    uint32_t width = 0, height = 0;
    GetTrackDimensions(video, width, height);
    track->SetWidth(width);
    track->SetHeight(height);
    ReleaseReference(media);
    media = track->NewMedia(handler, static_cast<uint32_t>(scale));
    RObject<CMpeg4DataReference> reference(container->NewDataReference());
    reference->SetSelfContained(true);
    return media->AddDataReference(reference.ObjectPointer());
}

int CMovMetadataWriter::BeginIndex() {
    ClearGroup();
    durationWritten = 0;
    passCount = 0;
    int result = CMpeg4MediaWriter::BeginIndex();
    if (result < 0) return result;
    // One producer fills the video queue and this one in turn, and this one
    // is drained only after the video and audio passes: it must hold a couple
    // of seconds of frames, or a short queue stops both sides.
    CVideoProperties* video = GetVideoProperties();
    const int64_t perSecond =
        (video->GetTimeScale() + video->GetFrameDuration() - 1) / video->GetFrameDuration();
    const int64_t needed = std::min<int64_t>(perSecond * 4 + 4, 1 << 16);
    CAutoLock lock(owner);
    if (needed > owner->GetQueueSize()) {
        ReleaseReference(queue);
        queue = new CMediaSampleQueue(static_cast<int>(needed));
    }
    return 0;
}

bool CMovMetadataWriter::HasQueue() {
    CAutoLock lock(owner);
    return queue != nullptr;
}

void CMovMetadataWriter::DropQueue() {
    CAutoLock lock(owner);
    ReleaseReference(queue);
    queue = nullptr;
    owner->NotifyAll();
}

void CMovMetadataWriter::ClearGroup() {
    for (CVideoSample* sample : group)
        ReleaseReference(sample);
    group.clear();
}

int CMovMetadataWriter::Comparer(const CVideoSample* a, const CVideoSample* b) {
    const int64_t difference = a->GetCompositionTime() - b->GetCompositionTime();
    if (difference != 0) return difference < 0 ? -1 : 1;
    return a->GetCompositionOffset() - b->GetCompositionOffset();
}

void CMovMetadataWriter::SortGroup() {
    auto end = std::find(group.begin(), group.end(), nullptr);
    std::stable_sort(group.begin(), end,
                     [](const CVideoSample* a, const CVideoSample* b) { return Comparer(a, b) < 0; });
}

void CMovMetadataWriter::ReorderGroup() {
    std::vector<CMetadata*> displayParts;
    for (CVideoSample* sample : group) {
        if (sample == nullptr) {
            Console::SystemLog(1, "CMovMetadataWriter::ReorderGroup:: Unable to get current sample.\n");
            break;
        }
        RObject<CMetadata> metadata(sample->GetMetadata());
        if (metadata.ObjectPointer() == nullptr) {
            Console::SystemLog(1, "CMovMetadataWriter::ReorderGroup:: Unable to get sample metadata.\n");
            continue;
        }
        CMetadata* decodeOrder = nullptr;
        CMetadata* displayOrder = nullptr;
        if (metadata->Split(decodeOrder, displayOrder) < 0) continue;
        sample->SetMetadata(decodeOrder);
        ReleaseReference(decodeOrder);
        displayParts.push_back(displayOrder);
    }
    SortGroup();
    for (size_t i = 0; i < displayParts.size(); i++) {
        if (i < group.size() && group[i] != nullptr) {
            RObject<CMetadata> metadata(group[i]->GetMetadata());
            if (metadata.ObjectPointer() != nullptr)
                metadata->Merge(displayParts[i]);
            else
                group[i]->SetMetadata(displayParts[i]);
        }
        ReleaseReference(displayParts[i]);
    }
}

int CMovMetadataWriter::WriteFragment(bool& more) {
    if (!HasQueue()) return 0;
    passCount++;
    const int64_t budget = GetVideoProperties()->GetTimeScale() * passCount;
    if (durationWritten >= budget) return 0;
    // The whole pass in one wake-up; it falls short only at the end of the
    // track (or when the writer stops), which ends the last group.
    int result = TakeSamples(budget - durationWritten, pass);
    for (size_t i = 0; i < pass.size() && result >= 0; i++) {
        more = false;
        CVideoSample* video = static_cast<CVideoSample*>(pass[i]);
        if (video->GetPictureType() == 0 && !group.empty()) {
            if (reorders)
                ReorderGroup();
            else
                SortGroup();
            result = WriteGroup();
            ClearGroup();
            if (result < 0) break;
        }
        video->SetTime(durationWritten);
        group.push_back(video);
        pass[i] = nullptr;
        durationWritten += video->GetDuration();
    }
    for (CMediaSample* left : pass)
        ReleaseReference(left);
    pass.clear();
    if (result < 0 || durationWritten >= budget) return result;
    SortGroup();
    group.push_back(nullptr);
    result = WriteGroup();
    ClearGroup();
    DropQueue();
    return result;
}

// --- time code ---

CMovTimeCodeWriter::CMovTimeCodeWriter(CMovContainerWriter* writer, CVideoProperties* properties, int mode)
    : CMovMetadataWriter(writer, properties), mode(mode) {}

int CMovTimeCodeWriter::BeginIndex() {
    CVideoProperties* video = GetVideoProperties();
    const int64_t scale = video->GetTimeScale();
    const int64_t frame = video->GetFrameDuration();
    if (scale <= 0 || frame <= 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int frames = static_cast<int>((scale + frame - 1) / frame);
    current = CTimeCode(scale, frame, frames);
    CString* text = nullptr;
    movWriter->GetProperty(ContainerProperty::TimeCode, text);
    if (text != nullptr) {
        current.FromString(text);
        text->Release();
    }
    pendingDuration = 0;
    pendingStart = 0;

    int result = NewTrack(FourCharCode("tmcd"));
    if (result < 0) return result;
    uint32_t width = 0, height = 0;
    GetTrackDimensions(video, width, height);
    track->SetWidth(width);
    track->SetHeight(16);
    track->SetEnabled((mode & 2) != 0);
    track->SetLayer(-1);
    RObject<CMpeg4TimeCode> header(new CMpeg4TimeCode());
    {
        RObject<CMpeg4TimeCodeMediaInfo> info(header->GetTimeCodeMediaInfo());
        info->SetFlags((mode & 4) != 0 ? 1 : 0);
        info->SetTextSize(12);
        info->SetTextFace(1);
        info->SetTextColor(0, 65535, 0);
        info->SetBackColor(0, 0, 0);
    }
    if ((result = media->SetTimeCode(header.ObjectPointer())) < 0) return result;
    RObject<CMpeg4TimeCodeDescription> description(new CMpeg4TimeCodeDescription());
    description->SetTimeScale(static_cast<uint32_t>(scale));
    description->SetFrameDuration(static_cast<uint32_t>(frame));
    description->SetModulus(static_cast<uint8_t>(frames));
    description->SetDropFrame(current.IsDropFrame());
    if ((result = media->AddSampleDescription(description.ObjectPointer())) < 0) return result;
    return CMovMetadataWriter::BeginIndex();
}

bool CMovTimeCodeWriter::GetTimeCode(CVideoSample* sample, CTimeCode& out) {
    RObject<CMetadata> metadata(sample->GetMetadata());
    if (metadata.ObjectPointer() == nullptr) return false;
    CVideoProperties* video = GetVideoProperties();
    const int64_t scale = video->GetTimeScale();
    const int64_t frame = video->GetFrameDuration();
    const int frames = static_cast<int>((scale + frame - 1) / frame);
    // A QuickTime time-code element holds its frame's time as an 'ltc ' element.
    RObject<CMetadataElement> movt(metadata->GetElement(CMovTimeCodeMetadata::TypeId));
    if (movt.ObjectPointer() != nullptr) {
        CMetadataElement* extracted = nullptr;
        int result = movt->Extract(FourCharCode("ltc "), extracted);
        RObject<CMetadataElement> held(extracted);
        auto* ltc = dynamic_cast<CTimeCodeMetadata*>(extracted);
        if (result >= 0 && ltc == nullptr) result = RESULT_NULL_POINTER;
        if (result >= 0) {
            uint8_t time[4];
            ltc->GetTimeCode(time[3], time[2], time[1], time[0]);
            out = TimeCodeOf(time, scale, frame, frames);
            return true;
        }
        Console::SystemLog(1,
                           "CMovTimeCodeWriter::GetTimeCode: An error occurred while trying to extract the "
                           "timecode from the MOV timecode metadata. (Error: %d)\n",
                           result);
    }
    for (uint32_t type : {FourCharCode("ltc "), FourCharCode("vtc1"), FourCharCode("vtc2")}) {
        RObject<CMetadataElement> element(metadata->GetElement(type));
        auto* code = dynamic_cast<CTimeCodeMetadata*>(element.ObjectPointer());
        if (code == nullptr) continue;
        uint8_t time[4];
        code->GetTimeCode(time[3], time[2], time[1], time[0]);
        out = TimeCodeOf(time, scale, frame, frames);
        return true;
    }
    return false;
}

int CMovTimeCodeWriter::WritePending() {
    if (pendingDuration == 0) return 0;
    const int64_t position = container->GetPosition();
    int result =
        media->AddSampleReferences(1, static_cast<uint64_t>(position), 4, pendingDuration, 0, 0x20, 1);
    if (result < 0) return result;
    if ((result = track->AddMediaSamples(pendingStart, 1, pendingDuration, false)) < 0) return result;
    result = container->WriteInt32(current.GetTotalFrames());
    return result < 0 ? result : 0;
}

int CMovTimeCodeWriter::WriteGroup() {
    const int64_t frame = GetVideoProperties()->GetFrameDuration();
    RObject<CMpeg4SampleDescription> entry(media->GetSampleDescription(0));
    auto* description = static_cast<CMpeg4TimeCodeDescription*>(entry.ObjectPointer());
    for (CVideoSample* sample : group) {
        if (sample == nullptr) return WritePending();
        const int duration = sample->GetCompositionDuration();
        if (duration <= 0) continue;
        const CTimeCode expected = current + static_cast<int>(pendingDuration / frame);
        CTimeCode actual = expected;
        GetTimeCode(sample, actual);
        if (description != nullptr) description->SetDropFrame(actual.IsDropFrame());
        if (actual != expected || uint64_t{pendingDuration} + static_cast<uint64_t>(duration) > UINT32_MAX) {
            int result = WritePending();
            if (result < 0) return result;
            current = actual;
            pendingStart += pendingDuration;
            pendingDuration = static_cast<uint32_t>(duration);
        } else {
            pendingDuration += static_cast<uint32_t>(duration);
        }
    }
    return 0;
}

// --- captions ---

CMovCaptionWriter::CMovCaptionWriter(CMovContainerWriter* writer, CVideoProperties* properties, uint32_t type)
    : CMovMetadataWriter(writer, properties), type(type) {}

int CMovCaptionWriter::BeginIndex() {
    captionDuration = 0;
    int result = NewTrack(FourCharCode("clcp"));
    if (result < 0) return result;
    CMpeg4GenericMediaInfo* info = media->GetGenericMediaInfo();
    if (info == nullptr) return RESULT_NULL_POINTER;
    info->SetGraphicsMode(0x102, 0, 0, 0);
    RObject<CMpeg4SampleDescription> description(new CMpeg4SampleDescription(type));
    if ((result = media->AddSampleDescription(description.ObjectPointer())) < 0) return result;
    return CMovMetadataWriter::BeginIndex();
}

int CMovCaptionWriter::WriteGroup() {
    for (CVideoSample* sample : group) {
        if (sample == nullptr) break;
        if (sample->GetCompositionDuration() <= 0) continue;
        int result = WriteSample(sample);
        if (result < 0) return result;
    }
    return 0;
}

int CMovCaptionWriter::WriteSample(CVideoSample* sample) {
    std::vector<unsigned char> bytes;
    int result = GetCaptions(sample, bytes);
    if (result < 0) return result;
    const int duration = sample->GetCompositionDuration();
    result = media->AddSampleReferences(1, static_cast<uint64_t>(container->GetPosition()),
                                        static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(duration),
                                        0, 0x20, 1);
    if (result < 0) return result;
    if ((result = track->AddMediaSamples(captionDuration, 1, static_cast<uint32_t>(duration), false)) < 0)
        return result;
    captionDuration += duration;
    result = container->WriteData(bytes.data(), static_cast<int>(bytes.size()));
    return result < 0 ? result : 0;
}

CMovC608CaptionWriter::CMovC608CaptionWriter(CMovContainerWriter* writer, CVideoProperties* properties)
    : CMovCaptionWriter(writer, properties, FourCharCode("c608")) {}

int CMovC608CaptionWriter::GetCaptions(CVideoSample* sample, std::vector<unsigned char>& bytes) {
    bytes.clear();
    RObject<CMetadata> metadata(sample->GetMetadata());
    if (metadata.ObjectPointer() != nullptr) {
        // A QuickTime 608 element encodes the sample's atoms itself.
        RObject<CMetadataElement> quickTime(metadata->GetElement(CMovC608Metadata::TypeId));
        if (quickTime.ObjectPointer() != nullptr) {
            const int result = EncodedSample(quickTime.ObjectPointer(), bytes);
            if (result < 0) return result;
            return bytes.empty() ? RESULT_NULL_POINTER : 0;
        }
    }
    RObject<CMetadataElement> field1(
        metadata.ObjectPointer() != nullptr ? metadata->GetElement(FourCharCode("c618")) : nullptr);
    RObject<CMetadataElement> field2(
        metadata.ObjectPointer() != nullptr ? metadata->GetElement(FourCharCode("c628")) : nullptr);
    auto* first = dynamic_cast<CC608Metadata*>(field1.ObjectPointer());
    RObject<CC608Metadata> empty(new CC608Metadata(FourCharCode("c618")));
    if (first == nullptr) first = empty.ObjectPointer();
    uint8_t a = 0, b = 0;
    first->GetData(a, b);
    PutAtomHeader(bytes, 10, FourCharCode("cdat"));
    bytes.push_back(a);
    bytes.push_back(b);
    if (auto* second = dynamic_cast<CC608Metadata*>(field2.ObjectPointer())) {
        second->GetData(a, b);
        PutAtomHeader(bytes, 10, FourCharCode("cdt2"));
        bytes.push_back(a);
        bytes.push_back(b);
    }
    return 0;
}

CMovC708CaptionWriter::CMovC708CaptionWriter(CMovContainerWriter* writer, CVideoProperties* properties)
    : CMovCaptionWriter(writer, properties, FourCharCode("c708")) {}

int CMovC708CaptionWriter::BuildPacket(int64_t timeScale, int64_t frameDuration, uint16_t sequence,
                                       const std::vector<unsigned char>& triplets,
                                       std::vector<unsigned char>& packet) {
    packet.clear();
    if (timeScale <= 0 || frameDuration <= 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    struct Rate {
        double rate;
        uint8_t code;
        int count;
    };
    static const Rate rates[] = {{24000.0 / 1001, 1, 25}, {24, 2, 25}, {25, 3, 24},
                                 {30000.0 / 1001, 4, 20}, {30, 5, 20}, {50, 6, 12},
                                 {60000.0 / 1001, 7, 10}, {60, 8, 10}};
    const double rate = static_cast<double>(timeScale) / static_cast<double>(frameDuration);
    const Rate* found = nullptr;
    for (const Rate& r : rates)
        if (std::fabs(r.rate - rate) < 0.005) found = &r;
    if (found == nullptr) return RESULT_NOT_SUPPORTED;
    const int count = found->count;
    packet = {0x96,
              0x69,
              0,
              static_cast<unsigned char>(found->code << 4 | 0x0F),
              0x43,
              static_cast<unsigned char>(sequence >> 8),
              static_cast<unsigned char>(sequence),
              0x72,
              static_cast<unsigned char>(0xE0 | count)};
    const int given = static_cast<int>(triplets.size() / 3);
    for (int i = 0; i < count; i++) {
        if (i < given) {
            packet.insert(packet.end(), triplets.begin() + i * 3, triplets.begin() + i * 3 + 3);
        } else {
            packet.insert(packet.end(), {0xFA, 0x00, 0x00});
        }
    }
    packet.insert(packet.end(),
                  {0x74, static_cast<unsigned char>(sequence >> 8), static_cast<unsigned char>(sequence), 0});
    packet[2] = static_cast<unsigned char>(packet.size());
    unsigned sum = 0;
    for (unsigned char byte : packet)
        sum += byte;
    packet.back() = static_cast<unsigned char>((256 - sum % 256) % 256);
    return 0;
}

int CMovC708CaptionWriter::GetCaptions(CVideoSample* sample, std::vector<unsigned char>& bytes) {
    bytes.clear();
    RObject<CMetadata> metadata(sample->GetMetadata());
    std::vector<unsigned char> packet;
    RObject<CMetadataElement> quickTime(
        metadata.ObjectPointer() != nullptr ? metadata->GetElement(CMovCdpMetadata::TypeId) : nullptr);
    if (quickTime.ObjectPointer() != nullptr) {
        // The element encodes the whole sample, its 'ccdp' atom included.
        const int result = EncodedSample(quickTime.ObjectPointer(), bytes);
        if (result < 0) return result;
        return bytes.size() > 8 ? 0 : RESULT_NULL_POINTER;
    } else {
        RObject<CMetadataElement> captions(
            metadata.ObjectPointer() != nullptr ? metadata->GetElement(FourCharCode("c708")) : nullptr);
        // A cc_data block keeps its header and em_data byte in front of the
        // triplets; the packet takes the triplets alone.
        std::vector<unsigned char> triplets = BodyOf(captions.ObjectPointer());
        if (dynamic_cast<CC708Metadata*>(captions.ObjectPointer()) != nullptr)
            triplets.erase(triplets.begin(), triplets.begin() + std::min<size_t>(2, triplets.size()));
        CVideoProperties* video = GetVideoProperties();
        int result =
            BuildPacket(video->GetTimeScale(), video->GetFrameDuration(), sequence, triplets, packet);
        sequence = static_cast<uint16_t>(sequence + 1);
        if (result < 0) return result;
    }
    if (packet.empty()) return RESULT_NULL_POINTER;
    PutAtomHeader(bytes, static_cast<uint32_t>(packet.size() + 8), FourCharCode("ccdp"));
    bytes.insert(bytes.end(), packet.begin(), packet.end());
    return 0;
}

// --- the container writer ---

CMovContainerWriter::CMovContainerWriter() : CMpeg4ContainerWriter(ComponentID) {}

CMovContainerWriter::~CMovContainerWriter() {
    JoinIndexThread();
    ReleaseReference(timeCodeWriter);
    ReleaseReference(captionWriter);
}

int CMovContainerWriter::Register(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CMovContainerWriter>(name);
}

CMpeg4VideoWriter* CMovContainerWriter::NewVideoWriter(CVideoProperties* properties) {
    return new CMovVideoWriter(this, properties);
}

CMpeg4AudioWriter* CMovContainerWriter::NewAudioWriter(CAudioProperties* properties) {
    return new CMovAudioWriter(this, properties);
}

namespace {

bool IsCodeKey(const char* key) {
    return std::strcmp(key, ContainerWriterProperty::MovDataCompression) == 0 ||
           std::strcmp(key, ContainerProperty::MovCaptionType) == 0;
}

} // namespace

int CMovContainerWriter::GetProperty(const char* key, int length, unsigned char* buffer) const {
    if (key == nullptr) return CMpeg4ContainerWriter::GetProperty(key, length, buffer);
    const int32_t* mode = std::strcmp(key, ContainerWriterProperty::MovClapMode) == 0   ? &clapMode
                          : std::strcmp(key, ContainerWriterProperty::MovTaptMode) == 0 ? &taptMode
                          : std::strcmp(key, ContainerProperty::MovTimeCodeMode) == 0   ? &timeCodeMode
                                                                                        : nullptr;
    if (mode == nullptr && !IsCodeKey(key)) return CMpeg4ContainerWriter::GetProperty(key, length, buffer);
    if (length != 4) return RESULT_ERROR;
    if (buffer == nullptr) return 0;
    if (mode != nullptr) {
        std::memcpy(buffer, mode, 4);
    } else {
        const uint32_t code =
            std::strcmp(key, ContainerProperty::MovCaptionType) == 0 ? captionType : dataCompression;
        for (int i = 0; i < 4; i++)
            buffer[i] = static_cast<unsigned char>(code >> (24 - 8 * i));
    }
    return 0;
}

int CMovContainerWriter::SetProperty(const char* key, int length, const unsigned char* bytes) {
    if (key == nullptr) return CMpeg4ContainerWriter::SetProperty(key, length, bytes);
    int32_t* mode = std::strcmp(key, ContainerWriterProperty::MovClapMode) == 0   ? &clapMode
                    : std::strcmp(key, ContainerWriterProperty::MovTaptMode) == 0 ? &taptMode
                    : std::strcmp(key, ContainerProperty::MovTimeCodeMode) == 0   ? &timeCodeMode
                                                                                  : nullptr;
    if (mode == nullptr && !IsCodeKey(key)) return CMpeg4ContainerWriter::SetProperty(key, length, bytes);
    if (length != 4 || bytes == nullptr) return RESULT_ERROR;
    if (mode != nullptr) {
        std::memcpy(mode, bytes, 4);
        return 0;
    }
    const uint32_t code = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                          static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    if (std::strcmp(key, ContainerProperty::MovCaptionType) == 0)
        captionType = code;
    else
        dataCompression = code;
    return 0;
}

uint16_t CMovContainerWriter::MacintoshLanguage(uint16_t packed) {
    struct Row {
        uint16_t packed;
        uint16_t code;
    };
    static const Row macintosh[] = {
        {Packed("eng"), 0},  {Packed("fra"), 1},  {Packed("fre"), 1},  {Packed("deu"), 2},
        {Packed("ger"), 2},  {Packed("ita"), 3},  {Packed("nld"), 4},  {Packed("dut"), 4},
        {Packed("swe"), 5},  {Packed("spa"), 6},  {Packed("dan"), 7},  {Packed("por"), 8},
        {Packed("nor"), 9},  {Packed("heb"), 10}, {Packed("jpn"), 11}, {Packed("ara"), 12},
        {Packed("fin"), 13}, {Packed("ell"), 14}, {Packed("gre"), 14}, {Packed("isl"), 15},
        {Packed("ice"), 15}, {Packed("mlt"), 16}, {Packed("tur"), 17}, {Packed("hrv"), 18},
        {Packed("zho"), 19}, {Packed("chi"), 19}, {Packed("urd"), 20}, {Packed("hin"), 21},
        {Packed("tha"), 22}, {Packed("kor"), 23}, {Packed("lit"), 24}, {Packed("pol"), 25},
        {Packed("hun"), 26}, {Packed("est"), 27}, {Packed("lav"), 28}, {Packed("smi"), 29},
        {Packed("fao"), 30}, {Packed("fas"), 31}, {Packed("per"), 31}, {Packed("rus"), 32},
        {Packed("gle"), 35}, {Packed("sqi"), 36}, {Packed("alb"), 36}, {Packed("und"), 0x7FFF},
    };
    static const Row terminology[] = {
        {Packed("arm"), Packed("hye")}, {Packed("baq"), Packed("eus")}, {Packed("bur"), Packed("mya")},
        {Packed("cze"), Packed("ces")}, {Packed("geo"), Packed("kat")}, {Packed("mac"), Packed("mkd")},
        {Packed("mao"), Packed("mri")}, {Packed("may"), Packed("msa")}, {Packed("rum"), Packed("ron")},
        {Packed("slo"), Packed("slk")}, {Packed("tib"), Packed("bod")}, {Packed("wel"), Packed("cym")},
    };
    for (const Row& row : macintosh)
        if (row.packed == packed) return row.code;
    for (const Row& row : terminology)
        if (row.packed == packed) return row.code;
    return packed;
}

uint16_t CMovContainerWriter::GetMediaLanguage(CMediaProperties* properties) {
    return MacintoshLanguage(properties != nullptr ? properties->GetLanguage() : 0);
}

CMpeg4DataReference* CMovContainerWriter::NewDataReference() {
    return new CMpeg4AppleAliasDataReference(nullptr, 0);
}

int CMovContainerWriter::WriteVideoSample(int index, CVideoSample* sample) {
    CMpeg4VideoWriter* video = GetVideoWriter();
    if (index != 0 || video == nullptr) return RESULT_ARGUMENT_OUT_OF_RANGE;
    int result = video->AddSample(sample);
    for (CMovMetadataWriter* writer : {static_cast<CMovMetadataWriter*>(timeCodeWriter),
                                       static_cast<CMovMetadataWriter*>(captionWriter)}) {
        if (writer == nullptr) continue;
        const int added = writer->AddSample(sample);
        if (result >= 0 && added < 0) result = added;
    }
    return result;
}

int CMovContainerWriter::BeginIndexImpl() {
    CMpeg4Writer* file = GetFileWriter();
    int result = file->SetDataCompression(dataCompression);
    if (result < 0) return result;
    {
        RObject<CMpeg4FileType> fileType(file->GetFileType());
        fileType->SetBrand(FourCharCode("qt  "));
        fileType->SetVersion(0x20040600);
        fileType->AddCompatibleBrand(FourCharCode("qt  "));
    }
    CMpeg4VideoWriter* video = GetVideoWriter();
    if (video != nullptr) {
        if (timeCodeMode > 0) {
            ReleaseReference(timeCodeWriter);
            timeCodeWriter = new CMovTimeCodeWriter(this, video->GetVideoProperties(), timeCodeMode);
            if ((result = timeCodeWriter->BeginIndex()) < 0) return result;
        }
        if ((result = video->BeginIndex()) < 0) return result;
        AddReserve(video->GetEstimate());
    }
    for (CMpeg4AudioWriter* audio : GetAudioWriters()) {
        if ((result = audio->BeginIndex()) < 0) return result;
        AddReserve(audio->GetEstimate());
    }
    if (video != nullptr && (captionType == FourCharCode("c608") || captionType == FourCharCode("c708"))) {
        CVideoProperties* properties = video->GetVideoProperties();
        ReleaseReference(captionWriter);
        if (captionType == FourCharCode("c608"))
            captionWriter = new CMovC608CaptionWriter(this, properties);
        else
            captionWriter = new CMovC708CaptionWriter(this, properties);
        captionWriter->SetReorders(timeCodeWriter == nullptr);
        if ((result = captionWriter->BeginIndex()) < 0) return result;
        const int64_t scale = properties->GetTimeScale() > 0 ? properties->GetTimeScale() : 1;
        const int64_t frame = properties->GetFrameDuration() > 0 ? properties->GetFrameDuration() : 1;
        const int64_t duration = properties->GetDuration() > 0 ? properties->GetDuration() : scale * 21600;
        AddReserve(duration / frame * 8 + duration / scale * 12);
    }
    return AddMovieMetadata();
}

int CMovContainerWriter::AddMovieMetadata() {
    RObject<CMpeg4Movie> movie(GetMovie());
    if (movie.ObjectPointer() == nullptr) return RESULT_BAD_ORDER_ERROR;
    RObject<CMpeg4Metadata> metadata(new CMpeg4Metadata());
    movie->SetMetadata(metadata.ObjectPointer());
    int result = 0;
    for (const CMovContainer::MetadataProperty* row = CMovContainer::MetadataProperties; row->key != nullptr;
         row++) {
        RObject<CByteArray> bytes(IProperties::GetProperty(row->key));
        if (bytes.ObjectPointer() == nullptr) continue;
        if ((result = metadata->AddItem(row->key, row->type, bytes.ObjectPointer())) < 0) return result;
    }
    RObject<CMpeg4UserData> userData(new CMpeg4UserData());
    movie->SetUserData(userData.ObjectPointer());
    for (const CMovContainer::UserDataProperty* row = CMovContainer::UserDataProperties; row->key != nullptr;
         row++) {
        RObject<CByteArray> bytes(IProperties::GetProperty(row->key));
        if (bytes.ObjectPointer() == nullptr) continue;
        if ((result = userData->AddTextItem(row->type, kEnglishPacked, bytes.ObjectPointer())) < 0)
            return result;
    }
    return 0;
}

int CMovContainerWriter::WriteFragment(bool& more) {
    int result = CMpeg4ContainerWriter::WriteFragment(more);
    if (result < 0) return result;
    if (timeCodeWriter != nullptr && (result = timeCodeWriter->WriteFragment(more)) < 0) return result;
    if (captionWriter != nullptr && (result = captionWriter->WriteFragment(more)) < 0) return result;
    return 0;
}

int CMovContainerWriter::EndIndexImpl() {
    int result = 0;
    if (timeCodeWriter != nullptr && (result = timeCodeWriter->EndIndex()) < 0) return result;
    if (captionWriter != nullptr && (result = captionWriter->EndIndex()) < 0) return result;
    return 0;
}

} // namespace Orvelle::Kiv
