// Feeds arbitrary bytes to the container readers as a file: the first byte
// picks the reader (MXF IMF, OP1a, OP-Atom and OP1b of both kinds, transport
// and program streams, MPEG-1 system, the elementary-stream readers, FLV, AVI,
// GXF, LXF, DV, WAV, W64, AIFF, Y4M, raw YUV, TTML, DFXP, WebVTT, raw AAC,
// MPEG audio, AC-3, SCC captions, tape library archives), the rest is the
// file (seeds keep their reader's index as first byte). The probe, the open,
// and every sample of every medium taken as a player takes them, with its
// bytes; every picture is also split into its metadata (time codes,
// captions, user data, ancillary packets) and deformatted. Nothing may crash
// or hang, and the media must end.
#include "CMemoryStream.h"
#include "CString.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CMetadata.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CC708Metadata.h"
#include "Media/Metadata/CMetadataDeformatter.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoSample.h"
#include "Media/Audio/CAacContainerReader.h"
#include "Media/Audio/CAc3ContainerReader.h"
#include "Media/Audio/CMpegAudioContainerReader.h"
#include "Media/Avi/CAviContainerReader.h"
#include "Media/Container/CAiffContainerReader.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CDvContainerReader.h"
#include "Media/Container/CLxfContainerReader.h"
#include "Media/Mxf/CMxfImfContainerReader.h"
#include "Media/Mxf/CMxfOp1aContainerReader.h"
#include "Media/Mxf/CMxfOp1bExternalContainerReader.h"
#include "Media/Mxf/CMxfOp1bInternalContainerReader.h"
#include "Media/Mxf/CMxfOpAtomContainerReader.h"
#include "Media/Container/CPetaSiteContainerReader.h"
#include "Media/Container/CWav64ContainerReader.h"
#include "Media/Container/CWavContainerReader.h"
#include "Media/Container/CYuvContainerReader.h"
#include "Media/Dfxp/CDfxpContainerReader.h"
#include "Media/Flv/FlvContainerReader.h"
#include "Media/Gxf/CGxfContainerReader.h"
#include "Media/Mpeg1/CMpeg1SystemContainerReader.h"
#include "Media/Mpeg1/CMpeg1VideoContainerReader.h"
#include "Media/Mpeg2/CMpeg2VideoContainerReader.h"
#include "Media/Mpeg2/Mpeg2ProgramContainerReader.h"
#include "Media/Mpeg2/Mpeg2TransportContainerReader.h"
#include "Media/Mpeg4/CMpeg4AvcContainerReader.h"
#include "Media/Mpeg4/CMpegHevcContainerReader.h"
#include "Media/Scc/CSccContainerReader.h"
#include "Media/Ttml/TtmlContainerReader.h"
#include "Media/Vtt/CVttContainerReader.h"
#include "Media/Y4m/CY4mContainerReader.h"
#include "RObject.h"
#include "fuzz/PlainScheduling.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

struct Format {
    const char* name;
    CContainerReader* (*make)();
};

template <class T> CContainerReader* Make() {
    return new T();
}

// The selector byte modulo the table's size picks the row; seeds start with the row's index.
const Format kFormats[] = {
    {"fuzz.mxf", Make<CMxfImfContainerReader>},
    {"fuzz.ts", Make<CMpeg2TransportContainerReader>},
    {"fuzz.mpg", Make<CMpeg2ProgramContainerReader>},
    {"fuzz.mpg", Make<CMpeg1SystemContainerReader>},
    {"fuzz.m1v", Make<CMpeg1VideoContainerReader>},
    {"fuzz.m2v", Make<CMpeg2VideoContainerReader>},
    {"fuzz.264", Make<CMpeg4AvcContainerReader>},
    {"fuzz.265", Make<CMpegHevcContainerReader>},
    {"fuzz.flv", Make<CFlvContainerReader>},
    {"fuzz.avi", Make<CAviContainerReader>},
    {"fuzz.gxf", Make<CGxfContainerReader>},
    {"fuzz.lxf", Make<CLxfContainerReader>},
    {"fuzz.dv", Make<CDvContainerReader>},
    {"fuzz.wav", Make<CWavContainerReader>},
    {"fuzz.w64", Make<CWav64ContainerReader>},
    {"fuzz.aif", Make<CAiffContainerReader>},
    {"fuzz.y4m", Make<CY4mContainerReader>},
    {"fuzz.yuv", Make<CYuvContainerReader>},
    {"fuzz.ttml", Make<CTtmlContainerReader>},
    {"fuzz.dfxp", Make<CDfxpContainerReader>},
    {"fuzz.vtt", Make<CVttContainerReader>},
    {"fuzz.aac", Make<CAacContainerReader>},
    {"fuzz.mp3", Make<CMpegAudioContainerReader>},
    {"fuzz.ac3", Make<CAc3ContainerReader>},
    {"fuzz.mxf", Make<CMxfOp1aContainerReader>},
    {"fuzz.mxf", Make<CMxfOpAtomContainerReader>},
    {"fuzz.scc", Make<CSccContainerReader>},
    {"fuzz.mxf", Make<CMxfOp1bInternalContainerReader>},
    {"fuzz.mxf", Make<CMxfOp1bExternalContainerReader>},
    {"fuzz.mpg", Make<CPetaSiteContainerReader>},
};
constexpr int kFormatCount = int(sizeof kFormats / sizeof kFormats[0]);

// Kinds of media in the order they are asked.
enum Kind { kVideo, kAudio, kSubtitle };

bool Ready(CContainerReader* reader, Kind kind, int media) {
    switch (kind) {
    case kVideo:
        return reader->IsVideoReady(media);
    case kAudio:
        return reader->IsAudioReady(media);
    default:
        return reader->IsSubtitleReady(media);
    }
}

// One sample and its bytes; false when the medium has ended.
bool TakeOne(CContainerReader* reader, Kind kind, int media) {
    RObject<CMediaSample> sample;
    int result = 0;
    if (kind == kVideo) {
        CVideoSample* picture = nullptr;
        result = reader->ReadVideoSample(media, picture);
        sample = picture;
    } else if (kind == kAudio) {
        CAudioSample* block = nullptr;
        result = reader->ReadAudioSample(media, block);
        sample = block;
    } else {
        CSubtitleSample* text = nullptr;
        result = reader->ReadSubtitleSample(media, text);
        sample = text;
    }
    if (result < 0 || sample == nullptr) return false;
    if (kind == kVideo) {
        // Loaded into the sample, then split as a player's metadata read
        // splits it, and the kinds the rest of the library reads taken out.
        auto* picture = static_cast<CVideoSample*>(sample.ObjectPointer());
        if (reader->ReadVideoData(media, picture) < 0) return true;
        reader->ReadVideoMetadata(media, picture);
        RObject<CMetadataDeformatter> deformatter(new CMetadataDeformatter());
        CTimeCodeMetadata::AddDeformatterActions(deformatter);
        CC608Metadata::AddDeformatterActions(deformatter);
        CC708Metadata::AddDeformatterActions(deformatter);
        deformatter->ExecuteActions(picture);
        RObject<CMetadata> metadata(picture->GetMetadata());
        if (metadata != nullptr) {
            CByteArray* stored = metadata->ToByteArray();
            ReleaseReference(stored);
        }
        return true;
    }
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    auto* place = dynamic_cast<CContainerDataReference*>(reference.ObjectPointer());
    if (place == nullptr) return true;
    CMemoryDataReference* loaded = nullptr;
    if (kind == kAudio)
        reader->ReadAudioData(media, place, loaded);
    else
        reader->ReadSubtitleData(media, place, loaded);
    ReleaseReference(loaded);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 18)) return 0;
    const Format& format = kFormats[data[0] % kFormatCount];
    RObject<CMemoryStream> stream(
        new CMemoryStream(static_cast<int>(size - 1), const_cast<unsigned char*>(data + 1)));
    RObject<CContainerReader> reader(format.make());
    reader->Validate(stream);
    stream->Seek(0, CStream::Begin);
    RObject<CContainerStreamContext> context(new CContainerStreamContext(stream));
    RObject<CString> name(new CString(format.name));
    context->AddFileName(name);
    reader->SetContext(context);
    reader->SetQueueSize(4);
    if (reader->BeginIndex() >= 0) {
        struct Medium {
            Kind kind;
            int index;
            bool ended;
        };
        std::vector<Medium> media;
        for (int i = 0; i < reader->GetVideoMediaCount(); i++)
            media.push_back({kVideo, i, false});
        for (int i = 0; i < reader->GetAudioMediaCount(); i++)
            media.push_back({kAudio, i, false});
        for (int i = 0; i < reader->GetSubtitleMediaCount(); i++)
            media.push_back({kSubtitle, i, false});
        const auto anyOpenReady = [&] {
            for (const Medium& m : media)
                if (!m.ended && Ready(reader, m.kind, m.index)) return true;
            return false;
        };
        // As a player takes them: from whichever medium has a sample, until every one has ended.
        // Only passes that took a sample count against endless media: how many idle passes an
        // input sees depends on how a busy machine shares its processors with the index thread.
        for (int taking = 0;;) {
            bool open = false;
            bool took = false;
            for (Medium& m : media) {
                if (m.ended) continue;
                open = true;
                if (!Ready(reader, m.kind, m.index)) continue;
                took = true;
                if (!TakeOne(reader, m.kind, m.index)) m.ended = true;
            }
            if (!open) break;
            if (took) {
                if (++taking > 200000) abort();
                continue;
            }
            // A medium taken to its end stays ready, so the reader's own wait returns at once
            // while another medium still fills: sleep on the reader's monitor until one of the
            // open media has a sample (its index thread notifies it). A reader that never
            // gets there is a hang, which the engine's time-out and the replay test's catch.
            CObject::CAutoLock hold(reader.ObjectPointer());
            if (!anyOpenReady()) reader->Wait(100);
        }
    }
    reader->EndIndex();
    return 0;
}
