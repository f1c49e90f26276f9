#include "Media/CSubtitleProperties.h"

#include "Result.h"

namespace Orvelle::Kiv {

const PropertyAccessor CSubtitleProperties::Accessors[] = {
    {"mpeg2.format_identifier", "MPEG-2 Format Identifier", &CMediaProperties::GetMpeg2FormatIdentifier},
    {"mpeg2.ts.pid", "MPEG-2 Transport Stream PID", &IProperties::GetUInt16},
    {nullptr, nullptr, nullptr},
};

CSubtitleProperties::CSubtitleProperties(const CSubtitleProperties* source)
    : CMediaProperties(TypeId, source) {
    if (source == nullptr) return;
    SetFormat(source->GetFormat());
    timeScale = source->timeScale;
}

int CSubtitleProperties::SetTimeScale(int64_t value) {
    timeScale = value;
    return RESULT_OK;
}

const PropertyAccessor* CSubtitleProperties::GetPropertyAccessors() const {
    return Accessors;
}

} // namespace Orvelle::Kiv
