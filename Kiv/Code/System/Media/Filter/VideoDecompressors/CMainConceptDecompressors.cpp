#include "Media/Filter/VideoDecompressors/CMainConceptDecompressors.h"

#include "CByteArray.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CDecoderSpecificProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/DecompressorFormats.h"
#include "Media/Filter/VideoDecompressors/AvcInput.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "Media/Mpeg4/CMpeg4VideoProperties.h"
#include "Media/Video/VideoFormat.h"
#include "RObject.h"
#include "codecs/mcStream.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr int RESULT_NO_CONFIGURATION = -19805;

std::vector<uint8_t> ConfigurationOf(const CVideoProperties* properties) {
    if (properties == nullptr) return {};
    RObject<CMediaPropertiesExtension> extension(
        properties->GetExtension(CDecoderSpecificProperties::TypeId));
    auto* specific = dynamic_cast<CDecoderSpecificProperties*>(extension.ObjectPointer());
    if (specific == nullptr) return {};
    CByteArray* bytes = nullptr;
    if (specific->GetDecoderSpecificInfo(bytes) < 0 || bytes == nullptr) return {};
    RObject<CByteArray> hold(bytes);
    return std::vector<uint8_t>(bytes->GetData(), bytes->GetData() + bytes->GetLength());
}

bool IsDeepProfile(const CVideoProperties* properties) {
    RObject<CMpeg4AvcDecoderConfiguration> configuration(GetAvcConfiguration(properties));
    if (configuration == nullptr) return false;
    const int profile = configuration->GetProfile();
    return profile == 110 || profile == 122 || profile == 244;
}

// Reads bits of a byte string, zeros past its end.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data(data), size(size) {}
    unsigned Read(int count) {
        unsigned value = 0;
        for (int i = 0; i < count; ++i, ++position)
            value =
                value << 1 | (position < size * 8 ? (data[position >> 3] >> (7 - (position & 7))) & 1u : 0u);
        return value;
    }
    bool Past() const { return position > size * 8; }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

void SetLayout(mcFrameDescriptor& descriptor, unsigned int format, int width, int height, bool h264) {
    descriptor.width = width;
    descriptor.height = height;
    descriptor.rowBytes[0] = width;
    descriptor.rowBytes[1] = descriptor.rowBytes[2] = width / 2;
    switch (format) {
    case FourCharCode("UYVY"):
        if (!h264) break;
        descriptor.fourcc = FourCharCode("UYVY");
        descriptor.rowBytes[0] = width * 2;
        descriptor.rowBytes[1] = descriptor.rowBytes[2] = 0;
        return;
    case FourCharCode("v210"):
        if (!h264) break;
        descriptor.fourcc = FourCharCode("v210");
        descriptor.rowBytes[0] = ((width + 47) / 48) * 128;
        descriptor.rowBytes[1] = descriptor.rowBytes[2] = 0;
        return;
    case FourCharCode("YV16"):
        descriptor.fourcc = FourCharCode("YV16");
        return;
    case FourCharCode("YV12"):
        descriptor.fourcc = FourCharCode("YV12");
        return;
    default:
        break;
    }
    if (!h264) descriptor.fourcc = FourCharCode("YV12");
}

// The chroma planes follow the first, each height rows of its row bytes (halved for 4:2:0).
void SetPlanes(mcFrameDescriptor& descriptor, unsigned char* buffer) {
    descriptor.planes[0] = buffer;
    descriptor.planes[1] = descriptor.planes[2] = nullptr;
    if (descriptor.fourcc == FourCharCode("UYVY") || descriptor.fourcc == FourCharCode("v210")) return;
    const bool full = descriptor.fourcc == FourCharCode("YV16");
    const int64_t height = descriptor.height;
    descriptor.planes[1] = buffer + int64_t(descriptor.rowBytes[0]) * height;
    descriptor.planes[2] =
        descriptor.planes[1] + (full ? height * descriptor.rowBytes[1] : height * descriptor.rowBytes[1] / 2);
}

} // namespace

bool ReadMpeg4VisualSize(const std::vector<uint8_t>& configuration, int& width, int& height) {
    // The video object layer header: start code 00 00 01 2x.
    for (size_t i = 0; i + 4 < configuration.size(); ++i) {
        if (configuration[i] != 0 || configuration[i + 1] != 0 || configuration[i + 2] != 1 ||
            (configuration[i + 3] & 0xF0) != 0x20)
            continue;
        BitReader bits(configuration.data() + i + 4, configuration.size() - i - 4);
        bits.Read(1); // random accessible
        bits.Read(8); // object type
        unsigned verid = 1;
        if (bits.Read(1)) {
            verid = bits.Read(4);
            bits.Read(3);
        }
        if (bits.Read(4) == 15) bits.Read(16); // extended pixel aspect ratio
        if (bits.Read(1)) {                    // control parameters
            bits.Read(3);
            if (bits.Read(1)) bits.Read(79); // VBV parameters with their markers
        }
        const unsigned shape = bits.Read(2);
        if (shape == 3 && verid != 1) bits.Read(4);
        bits.Read(1); // marker
        const unsigned resolution = bits.Read(16);
        bits.Read(1);
        if (bits.Read(1)) { // fixed rate
            int length = 1;
            while ((1u << length) < resolution)
                ++length;
            bits.Read(length);
        }
        if (shape != 0) return false;
        bits.Read(1);
        const unsigned w = bits.Read(13);
        bits.Read(1);
        const unsigned h = bits.Read(13);
        if (bits.Past() || w == 0 || h == 0) return false;
        width = int(w);
        height = int(h);
        return true;
    }
    return false;
}

// The H.264 binding.

CMainConceptH264DecoderApi::CMainConceptH264DecoderApi(mcStream* stream)
    : CObject(0), stream(stream), descriptor(new mcFrameDescriptor) {
    descriptor->fourcc = FourCharCode("YV12");
}

CMainConceptH264DecoderApi* CMainConceptH264DecoderApi::Create() {
    mcStream* stream = mcOpenH264VideoStream();
    if (stream == nullptr) return nullptr;
    auto* binding = NewFilterObject<CMainConceptH264DecoderApi>(stream);
    if (binding == nullptr) {
        mcDone(stream, 0);
        mcFree(stream);
        return nullptr;
    }
    binding->format = 0;
    binding->Reset();
    return binding;
}

CMainConceptH264DecoderApi::~CMainConceptH264DecoderApi() {
    mcDone(stream, 0);
    mcFree(stream);
    delete descriptor;
}

int CMainConceptH264DecoderApi::Reset() {
    const unsigned status = mcAuxInfo(stream, 0, mcAuxInitialise, nullptr, 0);
    if (status != 0) return int(status);
    mcAuxInfo(stream, 16, mcAuxReset, nullptr, 0);
    return int(mcAuxInfo(stream, 0, mcAuxStart, nullptr, 0));
}

void CMainConceptH264DecoderApi::Initialize(unsigned int outputFormat, int width, int height) {
    format = outputFormat;
    SetLayout(*descriptor, outputFormat, width, height, true);
}

int CMainConceptH264DecoderApi::GetPic(unsigned char* buffer, int rowBytes) {
    if (buffer == nullptr) return RESULT_NULL_POINTER;
    descriptor->rowBytes[0] = rowBytes;
    SetPlanes(*descriptor, buffer);
    return mcAuxInfo(stream, 0, mcAuxGetPicture, descriptor, sizeof(mcFrameDescriptor)) == 0 ? RESULT_OK
                                                                                             : RESULT_ERROR;
}

size_t CMainConceptH264DecoderApi::CopyBytes(const unsigned char* bytes, size_t count) {
    return mcCopyBytes(stream, bytes, count);
}

unsigned CMainConceptH264DecoderApi::AuxInfo(unsigned offset, unsigned id, void* data, size_t size) {
    return mcAuxInfo(stream, offset, id, data, size);
}

// The MPEG-4 Part 2 binding.

CMainConceptMpeg4Part2DecoderApi::CMainConceptMpeg4Part2DecoderApi(mcStream* stream)
    : CObject(0), stream(stream), descriptor(new mcFrameDescriptor) {
    descriptor->fourcc = FourCharCode("YV12");
}

CMainConceptMpeg4Part2DecoderApi* CMainConceptMpeg4Part2DecoderApi::Create() {
    mcStream* stream = mcOpenMpeg4VideoStream();
    if (stream == nullptr) return nullptr;
    auto* binding = NewFilterObject<CMainConceptMpeg4Part2DecoderApi>(stream);
    if (binding == nullptr) {
        mcDone(stream, 0);
        mcFree(stream);
        return nullptr;
    }
    if (mcAuxInfo(stream, 0, mcAuxInitialise, nullptr, 0) == 0 &&
        mcAuxInfo(stream, 0, mcAuxCheckSettings, nullptr, 0) == 0)
        mcAuxInfo(stream, 0, mcAuxReset, nullptr, 0);
    return binding;
}

CMainConceptMpeg4Part2DecoderApi::~CMainConceptMpeg4Part2DecoderApi() {
    mcDone(stream, 0);
    mcFree(stream);
    delete descriptor;
}

void CMainConceptMpeg4Part2DecoderApi::Initialize(unsigned int outputFormat, int width, int height) {
    format = outputFormat;
    SetLayout(*descriptor, outputFormat, width, height, false);
}

int CMainConceptMpeg4Part2DecoderApi::GetPic(unsigned char* buffer) {
    if (buffer == nullptr) return RESULT_NULL_POINTER;
    SetPlanes(*descriptor, buffer);
    return mcAuxInfo(stream, 0, mcAuxGetPicture, descriptor, sizeof(mcFrameDescriptor)) == 0 ? RESULT_OK
                                                                                             : RESULT_ERROR;
}

int CMainConceptMpeg4Part2DecoderApi::GetSampleSize() const {
    const int h = descriptor->height;
    if (descriptor->fourcc == FourCharCode("YV16"))
        return h * (descriptor->rowBytes[0] + descriptor->rowBytes[1] + descriptor->rowBytes[2]);
    return h * descriptor->rowBytes[0] + h * descriptor->rowBytes[1] / 2 + h * descriptor->rowBytes[2] / 2;
}

size_t CMainConceptMpeg4Part2DecoderApi::CopyBytes(const unsigned char* bytes, size_t count) {
    return mcCopyBytes(stream, bytes, count);
}

unsigned CMainConceptMpeg4Part2DecoderApi::AuxInfo(unsigned offset, unsigned id, void* data, size_t size) {
    return mcAuxInfo(stream, offset, id, data, size);
}

// The H.264 component.

CMainConceptH264Decompressor::~CMainConceptH264Decompressor() {
    ReleaseReference(binding);
}

CValueList<unsigned int>* CMainConceptH264Decompressor::GetInputFormats() const {
    return FormatListOf({FourCharCode("h264"), FourCharCode("avc1")});
}

CValueList<unsigned int>* CMainConceptH264Decompressor::GetOutputFormats() const {
    if (IsDeepProfile(inputProperties))
        return FormatListOf(
            {FourCharCode("v210"), FourCharCode("UYVY"), FourCharCode("YV16"), FourCharCode("YV12")});
    return FormatListOf(
        {FourCharCode("YV12"), FourCharCode("YV16"), FourCharCode("UYVY"), FourCharCode("v210")});
}

int CMainConceptH264Decompressor::CreateOutputProperties(unsigned int format, CVideoProperties*& out) const {
    int result = CVideoDecompressor::CreateOutputProperties(format, out);
    if (result < 0) return result;
    if (inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    RObject<CMpeg4AvcProperties> avc;
    if (GetAvcProperties(inputProperties, *&avc) < 0 || avc == nullptr) return RESULT_NO_CONFIGURATION;
    RObject<CMpeg4AvcSpsNalUnit> sps(avc->GetSequenceParameterSet());
    if (sps == nullptr) return RESULT_NO_CONFIGURATION;
    Rational<int> aspect;
    if (sps->GetPixelAspectRatio(aspect) && aspect.numerator > 0 && aspect.denominator > 0) {
        result = out->SetPixelAspectRatio(aspect);
        if (result < 0) return result;
    }
    result = out->SetWidth(sps->GetWidth());
    if (result >= 0) result = out->SetHeight(sps->GetHeight());
    return result;
}

int CMainConceptH264Decompressor::CoreBegin() {
    ReleaseReference(binding);
    binding = CMainConceptH264DecoderApi::Create();
    if (binding == nullptr) return RESULT_OUT_OF_MEMORY;
    binding->Initialize(outputProperties->GetFormat(), outputProperties->GetWidth(),
                        outputProperties->GetHeight());
    return RESULT_OK;
}

int CMainConceptH264Decompressor::CoreEnd() {
    ReleaseReference(binding);
    binding = nullptr;
    parameterSets = true;
    return RESULT_OK;
}

int CMainConceptH264Decompressor::CoreWriteSample(CVideoSample* sample) {
    if (binding == nullptr || sample == nullptr) return RESULT_NULL_POINTER;
    RObject<CMpeg4AvcDecoderConfiguration> configuration(GetAvcConfiguration(inputProperties));
    if (configuration == nullptr) return RESULT_NO_CONFIGURATION;
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    if (reference == nullptr || !reference->IsType(FourCharCode("mdr "))) return RESULT_UNEXPECTED;
    // Annex B without access unit delimiters; after a start the decoder knows
    // no parameter sets, so the configuration's go first.
    std::vector<uint8_t> stream;
    const bool addSets = parameterSets && configuration->GetSequenceParameterSetCount() > 0 &&
                         configuration->GetPictureParameterSetCount() > 0;
    int result = RewriteAvcSample(sample, inputProperties->GetFormat(), configuration, FourCharCode("h264"),
                                  addSets, stream);
    if (result < 0) return result;
    if (!stream.empty()) parameterSets = false;
    if (stream.empty()) return RESULT_OK;
    int id = 0;
    result = SplitAndEnqueueSampleMetadata(sample, &id);
    if (result < 0) return result;
    const int structure = sample->GetPictureStructure();
    const int fieldOrder = inputProperties->GetFieldOrder();
    if (structure == 0 || (structure == 1 && fieldOrder == 2) || (structure == 2 && fieldOrder == 3)) {
        int32_t value = id;
        const int status = int(binding->AuxInfo(0, mcAuxSetUserId, &value, sizeof value));
        if (status < 0) return status;
    }
    size_t at = 0;
    while (at < stream.size()) {
        at += binding->CopyBytes(stream.data() + at, stream.size() - at);
        result = CheckOutput();
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CMainConceptH264Decompressor::CheckOutput() {
    const unsigned state = binding->AuxInfo(0, mcAuxParseState, nullptr, 0);
    if (state & mcStateErrorBits)
        Console::SystemLog(1, "CMainConceptH264Decompressor::CheckOutput: GET_PARSE_STATE error 0x%x\n",
                           state);
    if ((state & mcStatePictureReady) != mcStatePictureReady) return 1;
    CVideoSample* made = nullptr;
    int result = GetOutputSample(made);
    if (result < 0) return result;
    RObject<CVideoSample> picture(made);
    {
        RObject<CMediaSampleDataReference> reference(picture->GetDataReference());
        if (reference == nullptr || !reference->IsType(FourCharCode("pdr "))) return RESULT_UNEXPECTED;
        RObject<CLockedDataReference> locked(picture->GetLockedDataReference());
        if (locked->GetData() == nullptr) return RESULT_UNEXPECTED;
        result = binding->GetPic(locked->GetData(), locked->GetStride());
        if (result < 0) return result;
    }
    int64_t id = 0;
    if (binding->AuxInfo(0, mcAuxGetUserId, &id, sizeof id) != 0) {
        Console::SystemLog(2, "H264Decompressor : no user data associated with sample!\n");
    } else {
        result = DequeueAndMergeSampleMetadata(picture, int(id));
        if (result < 0) return result;
    }
    if (picture->GetDuration() == 0) picture->SetDuration(int(outputProperties->GetFrameDuration()));
    result = EnqueueOutputSample(picture);
    return result < 0 ? result : RESULT_OK;
}

void CMainConceptH264Decompressor::Drain() {
    if (binding == nullptr) return;
    do
        binding->CopyBytes(nullptr, 0);
    while (CheckOutput() == 0);
}

void CMainConceptH264Decompressor::Flush() {
    CVideoDecompressor::Flush();
    if (binding != nullptr) binding->Reset();
    parameterSets = true;
}

// The MPEG-4 Part 2 component.

CMainConceptMpeg4Part2Decompressor::CMainConceptMpeg4Part2Decompressor()
    : binding(CMainConceptMpeg4Part2DecoderApi::Create()), pictures(new CGenericQueue<CVideoSample>(1024)) {}

CMainConceptMpeg4Part2Decompressor::~CMainConceptMpeg4Part2Decompressor() {
    ReleaseReference(binding);
    ReleaseReference(pictures);
}

CValueList<unsigned int>* CMainConceptMpeg4Part2Decompressor::GetInputFormats() const {
    return FormatListOf({FourCharCode("mp4v")});
}

CValueList<unsigned int>* CMainConceptMpeg4Part2Decompressor::GetOutputFormats() const {
    return FormatListOf({FourCharCode("YV12")});
}

int CMainConceptMpeg4Part2Decompressor::CreateOutputProperties(unsigned int format,
                                                               CVideoProperties*& out) const {
    int result = CVideoDecompressor::CreateOutputProperties(format, out);
    if (result < 0) return result;
    if (inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    int width = 0, height = 0;
    // A parsed sequence knows its picture; bare configuration bytes are searched for it.
    RObject<CMpeg4VideoProperties> parsed(inputProperties->GetExtension<CMpeg4VideoProperties>());
    RObject<CMpeg4VisualObjectSequence> sequence(parsed != nullptr ? parsed->GetVisualObjectSequence()
                                                                   : nullptr);
    if (sequence != nullptr && sequence->GetWidth() > 0 && sequence->GetHeight() > 0) {
        width = sequence->GetWidth();
        height = sequence->GetHeight();
    } else if (!ReadMpeg4VisualSize(ConfigurationOf(inputProperties), width, height)) {
        return RESULT_NO_CONFIGURATION;
    }
    result = out->SetWidth(width);
    if (result >= 0) result = out->SetHeight(height);
    return result;
}

int CMainConceptMpeg4Part2Decompressor::CoreBegin() {
    if (binding == nullptr) return RESULT_OUT_OF_MEMORY;
    const std::vector<uint8_t> configuration = ConfigurationOf(inputProperties);
    if (!configuration.empty()) {
        binding->AuxInfo(0, mcAuxStart, nullptr, 0);
        size_t at = 0;
        while (at < configuration.size())
            at += binding->CopyBytes(configuration.data() + at, configuration.size() - at);
    }
    binding->Initialize(outputProperties->GetFormat(), outputProperties->GetWidth(),
                        outputProperties->GetHeight());
    return RESULT_OK;
}

int CMainConceptMpeg4Part2Decompressor::CheckOutput() {
    const unsigned state = binding->AuxInfo(0, mcAuxParseState, nullptr, 0);
    if ((state & mcStatePictureReady) != mcStatePictureReady) return 1;
    int64_t id = 0;
    const bool hasId = binding->AuxInfo(0, mcAuxGetUserId, &id, sizeof id) == 0;
    CVideoSample* made = nullptr;
    int result = GetOutputSample(made);
    if (result < 0) return result;
    RObject<CVideoSample> picture(made);
    picture->SetPictureType(0);
    {
        RObject<CLockedDataReference> locked(picture->GetLockedDataReference());
        if (locked->GetData() == nullptr || locked->GetLength() < binding->GetSampleSize())
            return RESULT_UNEXPECTED;
        result = binding->GetPic(locked->GetData());
        if (result < 0) return result;
    }
    if (hasId) {
        result = DequeueAndMergeSampleMetadata(picture, int(id));
        if (result < 0) return result;
    }
    if (picture->GetDuration() == 0) picture->SetDuration(int(outputProperties->GetFrameDuration()));
    return pictures->Enqueue(picture);
}

int CMainConceptMpeg4Part2Decompressor::Decompress(CVideoSample* input, CVideoSample*& output, int& pending) {
    ReleaseReference(output);
    output = nullptr;
    pending &= 0x7FFFFFFF;
    if (binding == nullptr) return RESULT_OUT_OF_MEMORY;
    if (input != nullptr && !input->HasDataReference() && input->GetDuration() > 0) {
        CVideoSample* black = nullptr;
        int result = GetBlackOutputSample(black);
        if (result < 0) return result;
        black->SetDuration(input->GetDuration());
        result = pictures->Enqueue(black);
        black->Release();
        if (result < 0) return result;
    } else if (input != nullptr) {
        RObject<CLockedDataReference> locked(input->GetLockedDataReference());
        const uint8_t* bytes = locked->GetData();
        const size_t length = locked->GetLength() > 0 ? size_t(locked->GetLength()) : 0;
        if (bytes != nullptr && length > 0) {
            int id = 0;
            int result = SplitAndEnqueueSampleMetadata(input, &id);
            if (result < 0) return result;
            int32_t value = id;
            binding->AuxInfo(0, mcAuxSetUserId, &value, sizeof value);
            size_t at = 0;
            while (at < length) {
                binding->AuxInfo(0, mcAuxStart, nullptr, 0);
                at += binding->CopyBytes(bytes + at, length - at);
                result = CheckOutput();
                if (result < 0) return result;
            }
        }
    } else if (pictures->GetCount() == 0) {
        // The held pictures, then the framework starts afresh; the pictures
        // already handed out stay in the output queue.
        do
            binding->CopyBytes(nullptr, 0);
        while (CheckOutput() == 0);
    }
    output = pictures->Dequeue();
    pending = 0;
    if (pictures->GetCount() > 0) pending |= int(0x80000000u);
    return RESULT_OK;
}

namespace {
const bool mainConceptH264Added =
    ComponentCatalogue::AddClass<CVideoDecompressor, CMainConceptH264Decompressor>(
        ComponentKind::VideoDecompressor);
const bool mainConceptMpeg4Added =
    ComponentCatalogue::AddClass<CVideoDecompressor, CMainConceptMpeg4Part2Decompressor>(
        ComponentKind::VideoDecompressor);
} // namespace

} // namespace Orvelle::Kiv
