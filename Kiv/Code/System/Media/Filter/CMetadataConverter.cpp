#include "Media/Filter/CMetadataConverter.h"

#include "Media/Filter/CAnalyzers.h"

namespace Orvelle::Kiv {

int CMetadataConverter::Convert(CMediaSample* input, int, CMediaSample*& output, int&, int& pending) {
    return MetadataStep(*this, input, output, pending);
}

int CMetadataConverter::Convert(CMediaSample* input, CMediaSample*& output) {
    ReleaseReference(output);
    output = nullptr;
    int variant = 0;
    int pending = 0;
    return Convert(input, 0, output, variant, pending);
}

} // namespace Orvelle::Kiv
