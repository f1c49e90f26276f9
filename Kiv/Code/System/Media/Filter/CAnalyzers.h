#pragma once

#include "Media/Filter/CAudioFilter.h"
#include "Media/Filter/CCodecFilter.h"
#include "Media/Filter/CFilter.h"
#include "Media/Filter/CVideoFilter.h"

namespace Orvelle::Kiv {

// Analyzers look at samples and keep what they find; the result is asked for
// apart from the samples. The library registers none of these kinds.

// The write-then-read step of the metadata kinds, whose filters keep no
// output queue of their own: 0 with an output, 1 without, negative on error;
// pending is 0 on return.
int MetadataStep(CMetadataFilter& filter, CMediaSample* input, CMediaSample*& output, int& pending);

class CVideoAnalyzer : public CCodecFilter<CVideoFilter> {
public:
    // The full step of the video codecs; the output is the analysed picture
    // when the analyzer passes one on.
    virtual int Analyze(CVideoSample* input, CVideoSample*& output, int& pending);
    // What the analysis found so far; this base finds nothing and leaves the
    // sample as it is.
    virtual int GetAnalysisResult(CVideoSample*& result);
};

class CAudioAnalyzer : public CCodecFilter<CAudioFilter> {
public:
    // Writes the input unless pending is negative; pending is 0 on return.
    virtual int Analyze(CAudioSample* input, int& pending);
    virtual int GetAnalysisResult(CAudioSample*& result);
};

class CMetadataAnalyzer : public CMetadataFilter {
public:
    virtual int Analyze(CMediaSample* input, CMediaSample*& output, int& pending);
    virtual int GetAnalysisResult(CMediaSample*& result);
};

} // namespace Orvelle::Kiv
