#include "Media/Mpeg2/Mpeg2ProgramMediaReader.h"

#include "CGenericQueue.h"
#include "CQueueEnumerator.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2ProgramStream.h"
#include "RObject.h"
#include "Result.h"

#include <climits>

namespace Orvelle::Kiv {

CMpeg2ProgramMediaReader::CMpeg2ProgramMediaReader(CContainerReader* reader, CMpeg2ElementaryStreamMap* entry,
                                                   CMpeg2ElementaryStream* parser)
    : CContainerMediaReader(reader), entry(AddReference(entry)), parser(AddReference(parser)),
      elementary(new CGenericQueue<CMpeg2MediaSample>(ElementaryQueueSize)) {}

CMpeg2ProgramMediaReader::~CMpeg2ProgramMediaReader() {
    elementary->Release();
    ReleaseReference(firstReference);
    ReleaseReference(parser);
    ReleaseReference(entry);
}

int CMpeg2ProgramMediaReader::AddElementaryPacket(CMpeg2ElementaryPacket* packet) {
    if (parser == nullptr) return RESULT_OK;
    int result = parser->AssemblePacket(packet);
    if (result < 0) return result;
    parser->ResetSamples();
    while (parser->NextSample()) {
        RObject<CMpeg2MediaSample> sample(parser->GetSample());
        if (sample == nullptr) continue;
        if ((result = AddElementarySample(sample)) < 0) return result;
    }
    parser->ClearSamples();
    return RESULT_OK;
}

int CMpeg2ProgramMediaReader::AddElementarySample(CMpeg2MediaSample* sample) {
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    if (firstReference == nullptr) {
        if (!sample->IsReference()) return RESULT_OK;
        firstReference = AddReference(sample);
    }
    return elementary->Enqueue(sample);
}

long long CMpeg2ProgramMediaReader::GetReferenceTimestamp() const {
    long long earliest = LLONG_MAX;
    RObject<CQueueEnumerator<CMpeg2MediaSample>> samples(elementary->GetEnumerator());
    while (samples->MoveNext()) {
        RObject<CMpeg2MediaSample> sample(samples->GetCurrent());
        if (sample == nullptr) continue;
        const long long pts = sample->GetPresentationTimestamp();
        if (pts < 0) continue;
        if (earliest == LLONG_MAX || CMpeg2MediaSample::SubtractTimestamp(pts, earliest) <= 0) earliest = pts;
    }
    return earliest;
}

int CMpeg2ProgramMediaReader::GetElementaryCount() const {
    return elementary->GetCount();
}

CMpeg2ElementaryStreamMap* CMpeg2ProgramMediaReader::GetEntry() const {
    return AddReference(entry);
}

CMpeg2ElementaryStream* CMpeg2ProgramMediaReader::GetParser() const {
    return AddReference(parser);
}

CMpeg2MediaSample* CMpeg2ProgramMediaReader::GetFirstReferenceSample() const {
    return AddReference(firstReference);
}

} // namespace Orvelle::Kiv
