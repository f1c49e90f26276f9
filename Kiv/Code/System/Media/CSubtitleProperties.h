#pragma once

#include "Media/CMediaProperties.h"

namespace Orvelle::Kiv {

// The description of a subtitle or caption stream: the common properties
// and a time scale of its own (30000 units per second unless set).
class CSubtitleProperties : public CMediaProperties {
public:
    static constexpr uint32_t TypeId = FourCharCode("subt");
    static constexpr int64_t DefaultTimeScale = 30000;

    explicit CSubtitleProperties(const CSubtitleProperties* source = nullptr);

    int64_t GetTimeScale() const override { return timeScale; }
    // Any value is stored.
    int SetTimeScale(int64_t value);

    const PropertyAccessor* GetPropertyAccessors() const override;
    static const PropertyAccessor Accessors[];

private:
    int64_t timeScale = DefaultTimeScale;
};

} // namespace Orvelle::Kiv
