// Feeds arbitrary bytes to the MP4 and MOV container readers as a file: the
// probe, the open, and every track read sample by sample with its bytes and,
// for the movie reader, its time-code and caption elements.
#include "CMemoryStream.h"
#include "CString.h"
#include "Media/CAudioSample.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mpeg4/CMovContainerReader.h"
#include "Media/Mpeg4/CMovMetadata.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "RObject.h"

#include <cstddef>
#include <cstdint>

using namespace Orvelle::Kiv;

namespace {

constexpr int kSampleLimit = 4096;

void LoadData(CMpeg4ContainerReader* reader, CMediaSample* sample, bool video, int index) {
    RObject<CMediaSampleDataReference> data(sample->GetDataReference());
    if (data == nullptr) return;
    CMemoryDataReference* out = nullptr;
    auto* reference = static_cast<CContainerDataReference*>(data.ObjectPointer());
    if (video)
        reader->ReadVideoData(index, reference, out);
    else
        reader->ReadAudioData(index, reference, out);
    ReleaseReference(out);
}

void LoadElements(CMpeg4ContainerReader* reader, CVideoSample* sample) {
    RObject<CMetadata> metadata(sample->GetMetadata());
    for (int i = 0; metadata != nullptr && i < metadata->GetElementCount(); i++) {
        RObject<CMetadataElement> element(metadata->GetElementAt(i));
        auto* mov = dynamic_cast<CMovMetadataElement*>(element.ObjectPointer());
        if (mov == nullptr) continue;
        RObject<CMediaSampleDataReference> where(mov->GetDataReference());
        CMemoryDataReference* out = nullptr;
        if (reader->ReadVideoMetadata(
                0, mov->GetType(), static_cast<CContainerDataReference*>(where.ObjectPointer()), out) >= 0) {
            mov->SetDataReference(out);
            mov->Decode(nullptr);
        }
        ReleaseReference(out);
    }
}

void Exercise(CMpeg4ContainerReader* reader, CStream* stream) {
    stream->Seek(0, CStream::Begin);
    reader->Validate(stream);
    RObject<CContainerStreamContext> context(new CContainerStreamContext(stream));
    RObject<CString> name(new CString("fuzz.mov"));
    context->AddFileName(name);
    reader->SetContext(context);
    if (reader->BeginIndex() < 0) return;
    for (int n = 0; n < kSampleLimit; n++) {
        CVideoSample* sample = nullptr;
        if (reader->ReadVideoSample(0, sample) < 0 || sample == nullptr) break;
        LoadData(reader, sample, true, 0);
        LoadElements(reader, sample);
        sample->Release();
    }
    for (int track = 0; track < reader->GetAudioMediaCount(); track++) {
        for (int n = 0; n < kSampleLimit; n++) {
            CAudioSample* sample = nullptr;
            if (reader->ReadAudioSample(track, sample) < 0 || sample == nullptr) break;
            LoadData(reader, sample, false, track);
            sample->Release();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    RObject<CMemoryStream> stream(
        new CMemoryStream(static_cast<int>(size), const_cast<unsigned char*>(data)));
    RObject<CMpeg4ContainerReader> mp4(new CMpeg4ContainerReader());
    Exercise(mp4, stream);
    RObject<CMovContainerReader> mov(new CMovContainerReader());
    Exercise(mov, stream);
    return 0;
}
