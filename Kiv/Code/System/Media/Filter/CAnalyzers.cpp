#include "Media/Filter/CAnalyzers.h"

#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

int MetadataStep(CMetadataFilter& filter, CMediaSample* input, CMediaSample*& output, int& pending) {
    output = nullptr;
    int result = RESULT_OK;
    if (pending >= 0) {
        result = filter.WriteSample(input);
        if (result < 0) return result;
    }
    pending = 0;
    result = filter.ReadSample(output);
    if (result < 0) {
        ReleaseReference(output);
        output = nullptr;
        return result;
    }
    return output != nullptr ? 0 : 1;
}

int CVideoAnalyzer::Analyze(CVideoSample* input, CVideoSample*& output, int& pending) {
    return DefaultStep(input, output, pending);
}

int CVideoAnalyzer::GetAnalysisResult(CVideoSample*&) {
    return RESULT_NOT_IMPLEMENTED;
}

int CAudioAnalyzer::Analyze(CAudioSample* input, int& pending) {
    const int result = pending >= 0 ? WriteSample(input) : RESULT_OK;
    pending = 0;
    return result < 0 ? result : RESULT_OK;
}

int CAudioAnalyzer::GetAnalysisResult(CAudioSample*&) {
    return RESULT_NOT_IMPLEMENTED;
}

int CMetadataAnalyzer::Analyze(CMediaSample* input, CMediaSample*& output, int& pending) {
    return MetadataStep(*this, input, output, pending);
}

int CMetadataAnalyzer::GetAnalysisResult(CMediaSample*&) {
    return RESULT_NOT_IMPLEMENTED;
}

} // namespace Orvelle::Kiv
