#include "Media/Asset/CAssetVideoComposition.h"

#include "CValueList.h"
#include "Media/Asset/CAssetVideoProcessor.h"
#include "Media/CGraphicsContext.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoConverters/CVideoFormatConverter.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CAssetVideoComposition::CAssetVideoComposition() : CAssetVideoReader(0) {}

CAssetVideoComposition::~CAssetVideoComposition() {
    if (converter != nullptr) converter->End();
    ReleaseReference(converter);
    ReleaseReference(processor);
    ReleaseReference(source);
    ReleaseReference(graphicsContext);
}

int CAssetVideoComposition::SetSource(CAssetVideoReader* reader) {
    CAutoLock lock(this);
    AddReference(reader);
    ReleaseReference(source);
    source = reader;
    return 0;
}

int CAssetVideoComposition::SetProcessor(CAssetVideoProcessor* value) {
    CAutoLock lock(this);
    AddReference(value);
    ReleaseReference(processor);
    processor = value;
    return 0;
}

CValueList<unsigned int>* CAssetVideoComposition::GetFormats() {
    CAutoLock lock(this);
    return processor != nullptr ? processor->GetOutputFormats() : new CValueList<unsigned int>();
}

int CAssetVideoComposition::SetGraphicsContext(CGraphicsContext* context) {
    CAutoLock lock(this);
    AddReference(context);
    ReleaseReference(graphicsContext);
    graphicsContext = context;
    return 0;
}

int CAssetVideoComposition::SetMetadataEnabled(bool enabled) {
    if (source == nullptr) return RESULT_NULL_POINTER;
    return source->SetMetadataEnabled(enabled);
}

int CAssetVideoComposition::SetFormat(uint32_t code) {
    CAutoLock lock(this);
    requestedFormat = code;
    return 0;
}

uint32_t CAssetVideoComposition::NegotiateProcessorInputFormat() {
    RObject<CValueList<unsigned int>> wanted(processor->GetInputFormats());
    RObject<CValueList<unsigned int>> offered(source->GetFormats());
    if (wanted == nullptr || offered == nullptr || wanted->GetCount() == 0 || offered->GetCount() == 0)
        return CAssetVideoProcessor::Bgra;
    for (int i = 0; i < wanted->GetCount(); i++) {
        unsigned int format = 0;
        wanted->GetValue(i, format);
        if (offered->ContainsValue(format)) return format;
    }
    unsigned int first = 0;
    wanted->GetValue(0, first);
    return first;
}

int CAssetVideoComposition::CheckAndBuildConverter() {
    if (converter != nullptr) {
        converter->End();
        converter->Release();
        converter = nullptr;
    }
    RObject<CValueList<unsigned int>> formats(processor->GetOutputFormats());
    if (formats != nullptr && formats->ContainsValue(requestedFormat)) return 0;
    RObject<CVideoProperties> produced(processor->GetOutputProperties());
    if (produced == nullptr) return RESULT_NULL_POINTER;
    RObject<CVideoProperties> input(new CVideoProperties(produced));
    converter = new CVideoFormatConverter();
    converter->SetGraphicsContext(graphicsContext);
    int result = converter->SetInputProperties(input);
    if (result >= 0) result = converter->SetOutputFormat(requestedFormat);
    if (result >= 0) result = converter->Begin();
    return result < 0 ? result : 0;
}

int CAssetVideoComposition::Begin() {
    CAutoLock lock(this);
    if (source == nullptr || processor == nullptr) return RESULT_NULL_POINTER;
    source->SetFormat(NegotiateProcessorInputFormat());
    int result = source->Begin();
    if (result < 0) return result;
    RObject<CVideoProperties> properties(source->GetProperties());
    processor->SetInputProperties(properties);
    result = processor->Begin();
    if (result < 0) return result;
    return CheckAndBuildConverter();
}

int CAssetVideoComposition::End() {
    CAutoLock lock(this);
    if (processor != nullptr) processor->End();
    if (converter != nullptr) converter->End();
    if (source != nullptr) source->End();
    return 0;
}

CVideoProperties* CAssetVideoComposition::GetProperties() {
    CAutoLock lock(this);
    if (converter != nullptr && converter->GetOutputProperties() != nullptr)
        return new CVideoProperties(converter->GetOutputProperties());
    CVideoProperties* processed = processor != nullptr ? processor->GetOutputProperties() : nullptr;
    if (processed != nullptr) return processed;
    if (source == nullptr) return nullptr;
    RObject<CVideoProperties> read(source->GetProperties());
    if (read == nullptr) return nullptr;
    auto* copy = new CVideoProperties(read);
    if (processor != nullptr) {
        int width = 0;
        int height = 0;
        processor->GetTargetDimensions(width, height);
        copy->SetWidth(width);
        copy->SetHeight(height);
    }
    copy->SetFormat(requestedFormat);
    return copy;
}

bool CAssetVideoComposition::GetIndexerCompleted() {
    return source != nullptr && source->GetIndexerCompleted();
}

int64_t CAssetVideoComposition::GetDuration() {
    return source != nullptr ? source->GetDuration() : 0;
}

int CAssetVideoComposition::SetPlayHeadDirection(int direction) {
    if (source == nullptr) return RESULT_NULL_POINTER;
    return source->SetPlayHeadDirection(direction);
}

int CAssetVideoComposition::GetPlayHeadDirection() {
    return source != nullptr ? source->GetPlayHeadDirection() : 0;
}

int64_t CAssetVideoComposition::GetTimeScale() {
    return source != nullptr ? source->GetTimeScale() : 0;
}

int64_t CAssetVideoComposition::GetTime() {
    return source != nullptr ? source->GetTime() : 0;
}

int CAssetVideoComposition::Seek(int64_t time, int mode) {
    CAutoLock lock(this);
    if (source == nullptr) return RESULT_NULL_POINTER;
    const int result = source->Seek(time, mode);
    return result < 0 ? result : 0;
}

int CAssetVideoComposition::ReadSample(CVideoSample*& picture) {
    CAutoLock lock(this);
    ReleaseReference(picture);
    picture = nullptr;
    if (source == nullptr || processor == nullptr) return RESULT_NULL_POINTER;
    CVideoSample* processed = nullptr;
    // The second field of a double-rate pair waits in the processor.
    if (processor->GetTargetSample(processed) != 0) {
        CVideoSample* read = nullptr;
        int result = source->ReadSample(read);
        if (result < 0) return result;
        if (read == nullptr) return 0;
        RObject<CVideoSample> held(read);
        result = processor->AddSourceSample(read, nullptr);
        if (result == 0) result = processor->GetTargetSample(processed);
        if (result < 0) return result;
    }
    RObject<CVideoSample> processedHeld(processed);
    if (converter == nullptr) {
        picture = AddReference(processed);
        return 0;
    }
    CVideoSample* converted = nullptr;
    if (converter->Convert(processed, converted) < 0 || converted == nullptr) {
        ReleaseReference(converted);
        return 0;
    }
    CAssetVideoProcessor::CopyMetadata(processed, converted);
    picture = converted;
    return 0;
}

} // namespace Orvelle::Kiv
