#include "Media/Asset/CAsset.h"

#include "CPath.h"
#include "CString.h"
#include "Console.h"
#include "Media/Asset/AssetIndexing.h"
#include "Media/Asset/CAssetAudioReader.h"
#include "Media/Asset/CAssetCodecs.h"
#include "Media/Asset/CAudioAssetMediaReader.h"
#include "Media/Asset/CAudioAssetReader.h"
#include "Media/Asset/CAudioAssetWriter.h"
#include "Media/Asset/CVideoAssetReader.h"
#include "Media/Asset/CSubtitleAssetReader.h"
#include "Media/Asset/CVideoAssetWriter.h"
#include "Media/CAudioProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/ContainerFormat.h"
#include "Media/Filter/AudioDecompressors/CAudioDecompressor.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "Media/Mpeg4/CMovContainerWriter.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t Float32 = FourCharCode("23lf");
constexpr uint32_t Short16 = FourCharCode("sowt");
// sqrt(0.76) and sqrt(0.24): the surround matrix gains; 1/sqrt(2) for a mono
// track spread over both sides.
constexpr float SurroundNear = 0.8717798f;
constexpr float SurroundFar = 0.4898979f;
constexpr float MonoSpread = 0.70710677f;

using enum AssetIndexing::Label;

void LabelStereo(CAudioProperties* output) {
    output->SetChannelLabel(0, Left);
    output->SetChannelLabel(1, Right);
}

// Packed PCM with one frame per packet.
void SizePcm(CAudioProperties* properties, uint32_t format, int sampleRate, int channels,
             int bytesPerSample) {
    properties->SetFormat(format);
    properties->SetSampleRate(sampleRate);
    properties->SetChannels(channels);
    properties->SetBitsPerSample(8 * bytesPerSample);
    properties->SetBytesPerFrame(channels * bytesPerSample);
    properties->SetFramesPerPacket(1);
    properties->SetBytesPerPacket(channels * bytesPerSample);
}

// Output count, output properties and track properties, as the mapping
// operations read them first.
int PrepareStereo(CAudioAssetReader* reader, int track, RObject<CAudioProperties>& output,
                  RObject<CAudioProperties>& source) {
    int result = reader->SetOutputChannelCount(2);
    if (result < 0) return result;
    CAudioProperties* made = nullptr;
    result = reader->GetProperties(made);
    output = made;
    if (result < 0) return result;
    made = nullptr;
    result = reader->GetTrackProperties(track, made);
    source = made;
    if (result < 0) return result;
    return output == nullptr || source == nullptr ? RESULT_NULL_POINTER : 0;
}

} // namespace

CAsset::CAsset() : CObject(TypeId) {}

CAsset::~CAsset() {
    End();
    ReleaseReference(path);
    if (indexer != nullptr) indexer->Release();
    ReleaseReference(containerReader);
    ReleaseReference(containerWriter);
    dropPendingWriters();
}

int CAsset::Open(const char* name) {
    if (name == nullptr || name[0] == '\0') return RESULT_NULL_POINTER;
    ReleaseReference(path);
    path = new CString(name);
    const int result =
        AssetIndexing::OpenAndIndex(path, containerReader, indexer, &CAsset::HandleIndexerProgress, this);
    if (result >= 0) CalculateEstimatedMaxDuration();
    return result;
}

int CAsset::Create(const char* name) {
    if (name == nullptr) return RESULT_NULL_POINTER;
    ReleaseReference(path);
    path = new CString(name);
    RObject<CString> directory(CPath::GetDirectoryName(path));
    RObject<CString> base(CPath::GetFileNameWithoutExtension(path));
    RObject<CString> extension(CPath::GetExtension(path));
    if (directory == nullptr || base == nullptr || base->GetLength() == 0 || extension == nullptr ||
        extension->GetLength() == 0)
        return RESULT_NULL_POINTER;
    RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(directory.ObjectPointer()));
    RObject<CString> mov(new CString(".mov"));
    if (CString::Compare(extension, mov) != 0) return RESULT_NOT_IMPLEMENTED;
    ReleaseReference(containerWriter);
    // Writers made for an earlier movie add no tracks to this one.
    dropPendingWriters();
    auto* writer = new CMovContainerWriter();
    containerWriter = writer;
    int result = writer->SetContext(context.ObjectPointer());
    if (result < 0) return result;
    result = writer->SetName(base.ObjectPointer());
    return result < 0 ? result : 0;
}

void CAsset::dropPendingWriters() {
    ReleaseReference(videoWriter);
    videoWriter = nullptr;
    for (CAudioAssetWriter* writer : audioWriters)
        ReleaseReference(writer);
    audioWriters.clear();
}

int CAsset::addPendingTracks() {
    // A begun writer describes its track by what its compressor makes (the
    // coded format with its configuration), not by what was asked.
    if (videoWriter != nullptr) {
        CVideoProperties* described = nullptr;
        int result = videoWriter->GetProperties(described);
        RObject<CVideoProperties> held(described);
        if (result < 0) return result;
        ReleaseReference(videoWriter);
        videoWriter = nullptr;
        result = containerWriter->AddVideoMedia(held.ObjectPointer());
        if (result < 0) return result;
    }
    // In the order made: each writer was given the index its track takes.
    std::vector<RObject<CAudioProperties>> described;
    for (CAudioAssetWriter* writer : audioWriters) {
        CAudioProperties* made = nullptr;
        const int result = writer->GetProperties(made);
        described.emplace_back(made);
        if (result < 0) return result;
    }
    for (CAudioAssetWriter* writer : audioWriters)
        ReleaseReference(writer);
    audioWriters.clear();
    for (const RObject<CAudioProperties>& properties : described) {
        const int result = containerWriter->AddAudioMedia(properties.ObjectPointer());
        if (result < 0) return result;
    }
    return 0;
}

int CAsset::Begin() {
    if (containerWriter == nullptr) return 0;
    const int result = addPendingTracks();
    if (result < 0) return result;
    return containerWriter->BeginIndex();
}

int CAsset::End() {
    int result = 0;
    if (indexer != nullptr) {
        result = indexer->End();
        if (result < 0) return result;
    }
    if (containerWriter != nullptr) {
        result = containerWriter->EndIndex();
        if (result < 0) return result;
    }
    ReleaseReference(path);
    path = nullptr;
    if (indexer != nullptr) indexer->Release();
    indexer = nullptr;
    ReleaseReference(containerReader);
    containerReader = nullptr;
    ReleaseReference(containerWriter);
    containerWriter = nullptr;
    dropPendingWriters();
    return result;
}

bool CAsset::GetIndexerFinished() {
    return indexer != nullptr && indexer->GetState() == CIndexer::StateDone;
}

void CAsset::SetProgressFunction(ProgressFunction function, void* user) {
    progressUser = user;
    progressFunction = function;
}

int CAsset::HandleIndexerProgress(void* asset, unsigned state, double seconds) {
    if (asset != nullptr) static_cast<CAsset*>(asset)->InternalProgressFunction(state, seconds);
    return 0;
}

void CAsset::InternalProgressFunction(unsigned state, double seconds) {
    const ProgressFunction function = progressFunction;
    if (function == nullptr) return;
    function(AssetIndexing::ProgressFraction(state, seconds, estimatedMaxDuration), static_cast<int>(state),
             progressUser);
}

void CAsset::CalculateEstimatedMaxDuration() {
    estimatedMaxDuration = indexer != nullptr ? LongestTrackSeconds(indexer) : 0.0;
}

double CAsset::LongestTrackSeconds(CIndexer* indexer) {
    double longest = 0.0;
    for (int i = 0; i < indexer->GetAudioMediaCount(); i++) {
        RObject<CAudioProperties> properties(indexer->GetAudioProperties(i));
        if (properties == nullptr) {
            Console::SystemLog(
                1, "CAsset::CalculateEstimatedMaxDuration: failed to get audio track %ld properties\n",
                static_cast<long>(i));
            continue;
        }
        if (properties->GetTimeScale() == 0) {
            Console::SystemLog(1, "CAsset::CalculateEstimatedMaxDuration: audio track %ld timescale is 0\n",
                               static_cast<long>(i));
            continue;
        }
        longest = std::max(longest, static_cast<double>(properties->GetDuration()) /
                                        static_cast<double>(properties->GetTimeScale()));
    }
    for (int i = 0; i < indexer->GetVideoMediaCount(); i++) {
        RObject<CVideoProperties> properties(indexer->GetVideoProperties(i));
        if (properties == nullptr) {
            Console::SystemLog(
                1, "CAsset::CalculateEstimatedMaxDuration: failed to get video track %ld properties\n",
                static_cast<long>(i));
            continue;
        }
        if (properties->GetTimeScale() == 0) {
            Console::SystemLog(1, "CAsset::CalculateEstimatedMaxDuration: video track %ld timescale is 0\n",
                               static_cast<long>(i));
            continue;
        }
        longest = std::max(longest, static_cast<double>(properties->GetDuration()) /
                                        static_cast<double>(properties->GetTimeScale()));
    }
    return longest;
}

CString* CAsset::GetFilePath() {
    return AddReference(path);
}

CString* CAsset::GetContainerName() {
    if (containerReader == nullptr) return nullptr;
    const char* name = ContainerFormat::GetName(containerReader->GetType());
    return name != nullptr ? new CString(name) : nullptr;
}

CContainerReader* CAsset::GetContainerMetadata() {
    return AddReference(containerReader);
}

uint32_t CAsset::GetContainerType() {
    return containerReader != nullptr ? containerReader->GetType() : 0;
}

int CAsset::GetIndexer(RObject<CIndexer>& out) {
    out = AddReference(indexer);
    return 0;
}

int CAsset::AudioTrackCount() {
    return indexer != nullptr ? indexer->GetAudioMediaCount() : 0;
}

int CAsset::VideoTrackCount() {
    return indexer != nullptr ? indexer->GetVideoMediaCount() : 0;
}

int CAsset::SubtitleTrackCount() {
    return indexer != nullptr ? indexer->GetSubtitleMediaCount() : 0;
}

int CAsset::GetAudioTrack(int index, RObject<CAudioIndexer>& out) {
    if (indexer == nullptr) return RESULT_NULL_POINTER;
    CAudioIndexer* track = indexer->GetAudioIndexer(index);
    out = track;
    return out == nullptr ? RESULT_NULL_POINTER : 0;
}

int CAsset::GetVideoTrack(int index, RObject<CVideoIndexer>& out) {
    if (indexer == nullptr) return 0;
    CVideoIndexer* track = indexer->GetVideoIndexer(index);
    out = track;
    return 0;
}

int CAsset::GetSubtitleTrack(int index, RObject<CSubtitleIndexer>& out) {
    if (indexer == nullptr) return 0;
    CSubtitleIndexer* track = indexer->GetSubtitleIndexer(index);
    out = track;
    return 0;
}

double CAsset::GetVideoDurationInSeconds(int index) {
    if (indexer == nullptr) return 0.0;
    RObject<CVideoIndexer> track(indexer->GetVideoIndexer(index));
    return track != nullptr ? track->GetDurationInSeconds() : 0.0;
}

double CAsset::GetAudioDurationInSeconds(int index) {
    if (indexer == nullptr) return 0.0;
    RObject<CAudioIndexer> track(indexer->GetAudioIndexer(index));
    return track != nullptr ? track->GetDurationInSeconds() : 0.0;
}

double CAsset::GetSubtitleDurationInSeconds(int index) {
    if (indexer == nullptr) return 0.0;
    RObject<CSubtitleIndexer> track(indexer->GetSubtitleIndexer(index));
    return track != nullptr ? track->GetDurationInSeconds() : 0.0;
}

int CAsset::WaitForMedia(int timeoutMs) {
    if (containerReader != nullptr) return containerReader->WaitForMedia(timeoutMs) ? 1 : 0;
    if (containerWriter != nullptr) return containerWriter->WaitForMedia(timeoutMs) ? 1 : 0;
    return 0;
}

int CAsset::CreateVideoReader(RObject<CVideoAssetReader>& out, CAssetCodecs* inventory, int index) {
    if (inventory == nullptr || indexer == nullptr) return RESULT_NULL_POINTER;
    RObject<CVideoAssetReader> reader(new CVideoAssetReader(inventory, indexer, index));
    out = reader;
    return 0;
}

int CAsset::CreateSubtitleReader(RObject<CSubtitleAssetReader>& out, CAssetCodecs* inventory, int index,
                                 uint32_t code) {
    if (inventory == nullptr || indexer == nullptr) return RESULT_NULL_POINTER;
    RObject<CSubtitleAssetReader> reader(new CSubtitleAssetReader(inventory, indexer, index, code));
    out = reader;
    return 0;
}

int CAsset::CreatePassThruAudioReader(RObject<CAudioAssetReader>& out, CAssetCodecs* inventory, int index) {
    if (inventory == nullptr || indexer == nullptr) return RESULT_NULL_POINTER;
    RObject<CAudioProperties> stored(indexer->GetAudioProperties(index));
    if (stored == nullptr) return RESULT_NULL_POINTER;
    RObject<CAudioAssetReader> reader(new CAudioAssetReader(stored.ObjectPointer()));
    out = reader;
    reader->SetPassThruMode(true);
    RObject<CAudioAssetMediaReader> media(
        new CAudioAssetMediaReader(inventory, indexer, index, stored->GetFormat(), stored->GetSampleRate()));
    media->SetPassThruMode(true);
    return reader->AddTrack(media.ObjectPointer());
}

int CAsset::GetDecompressorOutputProperties(RObject<CAudioProperties>& out, CAssetCodecs* inventory,
                                            CIndexer* indexer, int index) {
    if (inventory == nullptr || indexer == nullptr) return RESULT_NULL_POINTER;
    RObject<CAudioProperties> stored(indexer->GetAudioProperties(index));
    if (stored == nullptr) return RESULT_NULL_POINTER;
    out = stored;
    CAudioDecompressor* decompressor = nullptr;
    int result = inventory->GetAudioDecompressorForProperties(stored.ObjectPointer(), decompressor);
    if (result < 0) return result;
    if (decompressor != nullptr) {
        RObject<CAudioProperties> source(DescribeAudioSource(stored.ObjectPointer()));
        if (decompressor->SetInputProperties(source.ObjectPointer()) >= 0 && decompressor->Begin() >= 0) {
            if (decompressor->GetOutputProperties() != nullptr) {
                RObject<CAudioProperties> decoded(new CAudioProperties(decompressor->GetOutputProperties()));
                out = decoded;
            }
            decompressor->End();
        }
        decompressor->Release();
    }
    // Unlabelled channels read in the standard order.
    bool labelled = false;
    for (int c = 0; c < out->GetChannels(); c++) {
        int label = 0;
        if (out->GetChannelLabel(c, label) >= 0 && label != 0) labelled = true;
    }
    if (!labelled) {
        RObject<CAudioProperties> copy(new CAudioProperties(out.ObjectPointer()));
        for (int c = 0; c < copy->GetChannels(); c++)
            copy->SetChannelLabel(c, c + 1);
        out = copy;
    }
    return 0;
}

void CAsset::SetPcmAudioSizingProperties(CAudioProperties* properties) {
    if (properties == nullptr) return;
    int bytes = 0;
    if (properties->GetFormat() == Short16) bytes = 2;
    if (properties->GetFormat() == Float32) bytes = 4;
    if (bytes == 0) return;
    SizePcm(properties, properties->GetFormat(), properties->GetSampleRate(), properties->GetChannels(),
            bytes);
}

int CAsset::CreateAudioReader(RObject<CAudioAssetReader>& out, CAssetCodecs* inventory, int index,
                              uint32_t format, int sampleRate) {
    if (inventory == nullptr || indexer == nullptr) return RESULT_NULL_POINTER;
    RObject<CAudioProperties> decoded;
    int result = GetDecompressorOutputProperties(decoded, inventory, indexer, index);
    if (result < 0) return result;
    if (format == 0) format = decoded->GetFormat();
    if (sampleRate == 0) sampleRate = decoded->GetSampleRate();
    RObject<CAudioProperties> output(new CAudioProperties(decoded.ObjectPointer()));
    output->SetFormat(format);
    output->SetSampleRate(sampleRate);
    SetPcmAudioSizingProperties(output.ObjectPointer());
    RObject<CAudioAssetReader> reader(new CAudioAssetReader(output.ObjectPointer()));
    out = reader;
    RObject<CAudioAssetMediaReader> media(
        new CAudioAssetMediaReader(inventory, indexer, index, format, sampleRate));
    result = reader->AddTrack(media.ObjectPointer());
    if (result < 0) return result;
    return MakePassthroughForTrack(reader.ObjectPointer(), 0);
}

int CAsset::createStereoReader(RObject<CAudioAssetReader>& out, CAssetCodecs* inventory, uint32_t format,
                               int sampleRate) {
    out = nullptr;
    if (indexer == nullptr) return RESULT_NULL_POINTER;
    RObject<CAudioProperties> output(new CAudioProperties());
    SizePcm(output.ObjectPointer(), format, sampleRate, 2, format == Float32 ? 4 : 2);
    RObject<CAudioAssetReader> reader(new CAudioAssetReader(output.ObjectPointer()));
    for (int i = 0; i < indexer->GetAudioMediaCount(); i++) {
        RObject<CAudioAssetMediaReader> media(
            new CAudioAssetMediaReader(inventory, indexer, i, format, sampleRate));
        const int result = reader->AddTrack(media.ObjectPointer());
        if (result < 0) return result;
    }
    const int result = MakeStereoOutput(reader.ObjectPointer());
    if (result >= 0) out = reader;
    return result;
}

int CAsset::CreateAudioReaderForFloat32StereoOutput(RObject<CAudioAssetReader>& out, CAssetCodecs* inventory,
                                                    int sampleRate) {
    return createStereoReader(out, inventory, Float32, sampleRate);
}

int CAsset::CreateAudioReaderForShort16StereoOutput(RObject<CAudioAssetReader>& out, CAssetCodecs* inventory,
                                                    int sampleRate) {
    return createStereoReader(out, inventory, Short16, sampleRate);
}

int CAsset::CreateAudioReaderForFloat32MonoOutput(RObject<CAudioAssetReader>& out, CAssetCodecs* inventory,
                                                  int sampleRate, int index) {
    if (indexer == nullptr) return RESULT_NULL_POINTER;
    RObject<CAudioProperties> output(new CAudioProperties());
    SizePcm(output.ObjectPointer(), Float32, sampleRate, 1, 4);
    RObject<CAudioAssetReader> reader(new CAudioAssetReader(output.ObjectPointer()));
    RObject<CAudioAssetMediaReader> media(
        new CAudioAssetMediaReader(inventory, indexer, index, Float32, sampleRate));
    int result = reader->AddTrack(media.ObjectPointer());
    if (result < 0) return result;
    result = MakeMonoOutput(reader.ObjectPointer());
    if (result < 0) return result;
    out = reader;
    return 0;
}

int CAsset::CreateAudioWriter(RObject<CAudioAssetWriter>& out, CAudioProperties* properties,
                              CAssetCodecs* inventory) {
    if (containerWriter == nullptr || properties == nullptr || inventory == nullptr)
        return RESULT_NULL_POINTER;
    // The track is added by Begin, after those already waiting.
    const int track = containerWriter->GetAudioMediaCount() + static_cast<int>(audioWriters.size());
    RObject<CAudioAssetWriter> writer(
        new CAudioAssetWriter(containerWriter, track, inventory, properties, properties));
    out = writer;
    audioWriters.push_back(AddReference(writer.ObjectPointer()));
    return 0;
}

int CAsset::CreateVideoWriter(RObject<CVideoAssetWriter>& out, CVideoProperties* properties,
                              CAssetCodecs* inventory) {
    if (containerWriter == nullptr || properties == nullptr || inventory == nullptr)
        return RESULT_NULL_POINTER;
    // The movie has room for one video track.
    if (videoWriter != nullptr) return RESULT_ARRAY_FULL;
    RObject<CVideoAssetWriter> writer(
        new CVideoAssetWriter(containerWriter, inventory, properties, properties));
    out = writer;
    // The track is added by Begin: only then, once the writer has chosen and
    // begun its compressor, is the description of what it writes known.
    videoWriter = AddReference(writer.ObjectPointer());
    return 0;
}

int CAsset::MakePassthroughForTrack(CAudioAssetReader* reader, int track) {
    if (reader == nullptr) return RESULT_NULL_POINTER;
    CAudioProperties* made = nullptr;
    int result = reader->GetTrackProperties(track, made);
    RObject<CAudioProperties> source(made);
    if (result < 0) return result;
    made = nullptr;
    result = reader->GetProperties(made);
    RObject<CAudioProperties> output(made);
    if (result < 0) return result;
    if (source == nullptr || output == nullptr) return RESULT_NULL_POINTER;
    const int channels = source->GetChannels();
    result = reader->SetOutputChannelCount(channels);
    for (int i = 0; i < channels; i++) {
        reader->SetMapping(track, i, i, 1.0f, 0.0f);
        int label = 0;
        if (source->GetChannelLabel(i, label) >= 0) output->SetChannelLabel(i, label);
    }
    output->SetChannels(channels);
    return result;
}

int CAsset::GetLabelsForProperties(int8_t* labels, int* count, const CAudioProperties* properties) {
    if (labels == nullptr || count == nullptr) return RESULT_NULL_POINTER;
    std::fill(labels, labels + 16, static_cast<int8_t>(-1));
    *count = 0;
    if (properties == nullptr) return 0;
    for (int c = 0; c < properties->GetChannels(); c++) {
        int label = 0;
        if (properties->GetChannelLabel(c, label) < 0 || label < 1 || label > 15) continue;
        labels[label] = static_cast<int8_t>(c);
        ++*count;
    }
    return 0;
}

int CAsset::TryDolbyProLogicIIDownmixToStereo(CAudioAssetReader* reader, int track) {
    if (reader == nullptr) return RESULT_NULL_POINTER;
    RObject<CAudioProperties> output, source;
    int result = PrepareStereo(reader, track, output, source);
    if (result < 0) return result;
    const int channels = source->GetChannels();
    int position[9] = {-1, 0, 1, 2, -1, 4, 5, 6, 7};
    for (int c = 0; c < channels; c++) {
        int label = 0;
        if (source->GetChannelLabel(c, label) < 0) continue;
        if (label >= Left && label <= RightCentre && label != Lfe) position[label] = c;
    }
    if (channels != 6 && channels != 8) return RESULT_ERROR;
    const float centre = CAudioAssetReader::DecibelToLinear(-3.0f);
    reader->SetMapping(track, position[Left], 0, 1.0f, 0.0f);
    reader->SetMapping(track, position[Right], 1, 1.0f, 0.0f);
    reader->SetMapping(track, position[Centre], 0, centre, 0.0f);
    reader->SetMapping(track, position[Centre], 1, centre, 0.0f);
    // Six channels matrix the surround pair; eight put it straight on the
    // sides and matrix the centre pair instead.
    int matrixLeft = position[LeftSurround];
    int matrixRight = position[RightSurround];
    if (channels == 8) {
        reader->SetMapping(track, position[LeftSurround], 0, 1.0f, 0.0f);
        reader->SetMapping(track, position[RightSurround], 1, 1.0f, 0.0f);
        matrixLeft = position[LeftCentre];
        matrixRight = position[RightCentre];
    }
    reader->SetMapping(track, matrixLeft, 0, SurroundNear, -90.0f);
    reader->SetMapping(track, matrixLeft, 1, SurroundFar, 90.0f);
    reader->SetMapping(track, matrixRight, 0, SurroundFar, -90.0f);
    reader->SetMapping(track, matrixRight, 1, SurroundNear, 90.0f);
    LabelStereo(output.ObjectPointer());
    return 0;
}

int CAsset::MakeStereoOutput(CAudioAssetReader* reader, int track) {
    if (reader == nullptr) return RESULT_NULL_POINTER;
    RObject<CAudioProperties> output, source;
    int result = PrepareStereo(reader, track, output, source);
    if (result < 0) return result;
    int8_t labels[16];
    int labelled = 0;
    result = GetLabelsForProperties(labels, &labelled, source.ObjectPointer());
    if (result < 0) return result;
    const int channels = source->GetChannels();
    const auto has = [&](std::initializer_list<int> wanted) {
        return std::all_of(wanted.begin(), wanted.end(), [&](int k) { return labels[k] >= 0; });
    };
    if (channels == 1) {
        reader->SetMapping(track, 0, 0, MonoSpread, 0.0f);
        reader->SetMapping(track, 0, 1, MonoSpread, 0.0f);
        LabelStereo(output.ObjectPointer());
        return 0;
    }
    const bool surround = (channels == 6 && has({Left, Right, Centre, Lfe, LeftSurround, RightSurround})) ||
                          (channels == 8 && has({Left, Right, Centre, Lfe, LeftSurround, RightSurround,
                                                 LeftCentre, RightCentre}));
    if (surround && TryDolbyProLogicIIDownmixToStereo(reader, track) == 0) return 0;
    if (labelled == 0) {
        reader->SetMapping(track, 0, 0, 1.0f, 0.0f);
        reader->SetMapping(track, 1, 1, 1.0f, 0.0f);
    } else {
        for (int k : {Left, Right, LeftSurround, RightSurround, LeftCentre, RightCentre, LeftSurroundDirect,
                      RightSurroundDirect}) {
            if (labels[k] < 0) continue;
            const bool left = k == Left || k == LeftSurround || k == LeftCentre || k == LeftSurroundDirect;
            reader->SetMapping(track, labels[k], left ? 0 : 1, 1.0f, 0.0f);
        }
        for (int k : {Centre, CentreSurround}) {
            if (labels[k] < 0) continue;
            reader->SetMapping(track, labels[k], 0, 0.5f, 0.0f);
            reader->SetMapping(track, labels[k], 1, 0.5f, 0.0f);
        }
    }
    LabelStereo(output.ObjectPointer());
    return 0;
}

int CAsset::MakeStereoOutput(CAudioAssetReader* reader) {
    if (reader == nullptr) return RESULT_NULL_POINTER;
    int result = reader->ClearAllMappings();
    if (result < 0) return result;
    result = reader->SetOutputChannelCount(2);
    if (result < 0) return result;
    CAudioProperties* made = nullptr;
    result = reader->GetProperties(made);
    RObject<CAudioProperties> output(made);
    if (result < 0) return result;
    const int tracks = reader->GetTrackCount();
    if (tracks <= 0) return RESULT_NOT_SUPPORTED;
    if (tracks == 1) return MakeStereoOutput(reader, 0);
    // Mono tracks found by their label; -1 where none carries it.
    int found[7] = {-1, -1, -1, -1, -1, -1, -1};
    bool allMono = true;
    for (int t = 0; t < tracks && allMono; t++) {
        made = nullptr;
        result = reader->GetTrackProperties(t, made);
        RObject<CAudioProperties> source(made);
        if (result < 0) return result;
        if (source == nullptr) return RESULT_NULL_POINTER;
        if (source->GetChannels() != 1) {
            allMono = false;
            break;
        }
        int label = 0;
        if (source->GetChannelLabel(0, label) < 0) continue;
        if (label == Left || label == Right || label == Centre || label == LeftSurround ||
            label == RightSurround)
            found[label] = t;
    }
    int& l = found[Left];
    int& r = found[Right];
    int& c = found[Centre];
    int& ls = found[LeftSurround];
    int& rs = found[RightSurround];
    bool mapped = false;
    if (allMono && tracks == 2) {
        if (l < 0 && r < 0) {
            l = 0;
            r = 1;
        } else if (l < 0) {
            l = 1 - r;
        } else if (r < 0) {
            r = 1 - l;
        }
        reader->SetMapping(l, 0, 0, 1.0f, 0.0f);
        reader->SetMapping(r, 0, 1, 1.0f, 0.0f);
        mapped = true;
    } else if (allMono && tracks == 6) {
        if (l < 0 && r < 0 && c < 0 && ls < 0 && rs < 0) {
            l = 0;
            r = 1;
            c = 2;
            ls = 4;
            rs = 5;
        }
        if (l >= 0 && r >= 0 && c >= 0 && ls >= 0 && rs >= 0) {
            const float centre = CAudioAssetReader::DecibelToLinear(-3.0f);
            reader->SetMapping(l, 0, 0, 1.0f, 0.0f);
            reader->SetMapping(r, 0, 1, 1.0f, 0.0f);
            reader->SetMapping(c, 0, 0, centre, 0.0f);
            reader->SetMapping(c, 0, 1, centre, 0.0f);
            reader->SetMapping(ls, 0, 0, SurroundNear, -90.0f);
            reader->SetMapping(ls, 0, 1, SurroundFar, 90.0f);
            reader->SetMapping(rs, 0, 0, SurroundFar, -90.0f);
            reader->SetMapping(rs, 0, 1, SurroundNear, 90.0f);
            mapped = true;
        }
    }
    if (!mapped) {
        // Every track onto the same two outputs.
        for (int t = 0; t < tracks; t++)
            MakeStereoOutput(reader, t);
        return 0;
    }
    if (output != nullptr) LabelStereo(output.ObjectPointer());
    return 0;
}

int CAsset::MakeMonoOutput(CAudioAssetReader* reader) {
    if (reader == nullptr) return RESULT_NULL_POINTER;
    int result = reader->ClearAllMappings();
    if (result < 0) return result;
    result = reader->SetOutputChannelCount(1);
    if (result < 0) return result;
    CAudioProperties* made = nullptr;
    result = reader->GetProperties(made);
    ReleaseReference(made);
    if (result < 0) return result;
    const int tracks = reader->GetTrackCount();
    if (tracks <= 0) return RESULT_NOT_SUPPORTED;
    for (int t = 0; t < tracks; t++) {
        made = nullptr;
        result = reader->GetTrackProperties(t, made);
        RObject<CAudioProperties> source(made);
        if (result < 0) return result;
        if (source == nullptr) return RESULT_NULL_POINTER;
        for (int c = 0; c < source->GetChannels(); c++) {
            result = reader->SetMapping(t, c, 0, 1.0f, 0.0f);
            if (result < 0) return result;
        }
    }
    return 0;
}

void CreateAsset(RObject<CAsset>& asset) {
    // Made before the handle is touched: a failure leaves it as it was, and
    // no exception leaves the library.
    try {
        asset = new CAsset();
    } catch (...) {
    }
}

} // namespace Orvelle::Kiv
