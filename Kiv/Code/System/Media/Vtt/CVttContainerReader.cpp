#include "Media/Vtt/CVttContainerReader.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CStream.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CBufferDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Vtt/VttDocument.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>
#include <limits>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool vttReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CVttContainerReader>(ComponentKind::ContainerReader);

constexpr uint32_t VttFormat = FourCharCode("vtt ");
constexpr int64_t LongestSample = std::numeric_limits<int32_t>::max();
// Samples are cut no further than this (about 34 years): a cue time far out
// in the 64-bit range would otherwise mean billions of samples.
constexpr int64_t LatestTime = int64_t(1) << 40;

} // namespace

// --- medium ---

CVttMediaReader::CVttMediaReader(CVttContainerReader* reader)
    : CContainerMediaReader(reader), document(AddReference(reader->GetDocument())) {}

CVttMediaReader::~CVttMediaReader() {
    ClearPending();
    ReleaseReference(document);
    ReleaseReference(properties);
    ReleaseReference(header);
}

int CVttMediaReader::BeginIndex() {
    int result = CContainerMedia::BeginIndex();
    if (result < 0) return result;
    ReleaseReference(properties);
    properties = new CSubtitleProperties();
    if ((result = properties->SetTimeScale(1000)) < 0) return result;
    if ((result = properties->SetFormat(VttFormat)) < 0) return result;
    if ((result = properties->SetBitRate(0)) < 0) return result;
    if ((result = properties->SetDuration(document->GetDuration())) < 0) return result;
    RObject<CMemoryStream> written(new CMemoryStream());
    if ((result = document->WriteHeader(written)) < 0) return result;
    ReleaseReference(header);
    header = written->ToByteArray();
    position = 0;
    ClearPending();
    finished = false;
    return 0;
}

void CVttMediaReader::ClearPending() {
    for (CSubtitleSample* sample : pending)
        sample->Release();
    pending.clear();
}

void CVttMediaReader::Stop() {
    ClearPending();
    finished = true;
}

CSubtitleSample* CVttMediaReader::NextSample() {
    while (pending.empty() && !finished) {
        bool done = true;
        const int result = AddSamples(done);
        if (result < 0) {
            // What was cut before the failure is still handed out; nothing after it.
            Console::SystemLog(1, "CVttContainerReader::ReadSubtitleSample: cutting samples failed: %d\n",
                               result);
            finished = true;
        } else if (done) {
            finished = true;
        }
    }
    if (pending.empty()) return nullptr;
    CSubtitleSample* sample = pending.front();
    pending.pop_front();
    return sample;
}

int CVttMediaReader::AddSpan(int64_t duration, CByteArray* payload) {
    while (duration > 0) {
        const int64_t part = duration < LongestSample ? duration : LongestSample;
        RObject<CSubtitleSample> sample(new CSubtitleSample(static_cast<int>(part)));
        if (payload != nullptr) {
            // A cue longer than one sample repeats its payload: every part draws the same.
            RObject<CBufferDataReference> reference(new CBufferDataReference(payload));
            const int result = sample->SetDataReference(reference);
            if (result < 0) return result;
        }
        pending.push_back(sample.SafeAcquire());
        duration -= part;
    }
    return 0;
}

int CVttMediaReader::AddSamples(bool& done) {
    int64_t start = 0;
    int64_t end = 0;
    if (!document->GetFragmentInterval(position, start, end)) return 0;
    if (start >= LatestTime) {
        Console::SystemLog(1, "CVttContainerReader::AddSamples: cues from %lld ms on are not read\n",
                           static_cast<long long>(start));
        return 0;
    }
    if (end > LatestTime) end = LatestTime;
    done = false;
    int result = AddSpan(start - position, nullptr);
    if (result < 0) return result;

    RObject<CMemoryStream> stream(new CMemoryStream());
    if ((result = stream->Write(header)) < 0) return result;
    if ((result = document->WriteCues(stream, start, end)) < 0) return result;
    RObject<CByteArray> payload(stream->ToByteArray());
    if ((result = AddSpan(end - start, payload)) < 0) return result;
    position = end;
    return 0;
}

// --- reader ---

CVttContainerReader::CVttContainerReader() : CContainerReader(VttFormat) {}

CVttContainerReader::~CVttContainerReader() {
    SetReady(false);
    ReleaseReference(media);
    ReleaseReference(document);
}

int CVttContainerReader::Register(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CVttContainerReader>(name);
}

int ContainerReaderInventory::AddVttContainerReader(const char* name) {
    return CVttContainerReader::Register(name);
}

int CVttContainerReader::Validate(CStream* stream) {
    if (stream == nullptr) return 0;
    unsigned char head[64];
    memset(head, 0, sizeof(head));
    const int got = stream->Read(head, 63);
    if (got < 0) return got;
    return strstr(reinterpret_cast<const char*>(head), "WEBVTT") != nullptr ? 128 : 0;
}

CValueList<uint32_t>* CVttContainerReader::GetSubtitleFormats() {
    auto* list = new CValueList<uint32_t>();
    list->AddValue(VttFormat);
    return list;
}

int CVttContainerReader::GetSubtitleMediaCount() {
    return media != nullptr ? 1 : 0;
}

CSubtitleProperties* CVttContainerReader::GetSubtitleProperties(int) {
    return media != nullptr ? AddReference(media->GetProperties()) : nullptr;
}

bool CVttContainerReader::IsSubtitleReady(int) {
    return media != nullptr && media->IsReady();
}

int CVttContainerReader::ReadSubtitleSample(int, CSubtitleSample*& sample) {
    sample = nullptr;
    CAutoLock lock(this);
    if (media == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    sample = media->NextSample();
    // The track is over: the reader is no longer indexing.
    if (sample == nullptr && IsReady()) return SetReady(false);
    return 0;
}

int CVttContainerReader::BeginIndex() {
    // Indexing again starts over.
    SetReady(false);

    CStream* opened = nullptr;
    int result = OpenStream(opened);
    RObject<CStream> stream(opened);
    if (result < 0) return result;

    // A file that fails to read leaves no medium behind.
    ReleaseReference(media);
    media = nullptr;
    ReleaseReference(document);
    document = new CVttDocument();
    if ((result = document->Read(stream)) < 0) return result;

    RObject<CVttMediaReader> made(new CVttMediaReader(this));
    if ((result = made->BeginIndex()) < 0) return result;
    media = made.SafeAcquire();

    return SetReady(true);
}

int CVttContainerReader::EndIndex() {
    CAutoLock lock(this);
    const int result = SetReady(false);
    if (result < 0) return result;
    if (media != nullptr) media->Stop();
    return 0;
}

} // namespace Orvelle::Kiv
