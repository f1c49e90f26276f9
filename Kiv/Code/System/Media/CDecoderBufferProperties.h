#pragma once

#include "Media/CDecoderSpecificProperties.h"

namespace Orvelle::Kiv {

// A decoder configuration kept as opaque bytes, for codecs whose
// configuration the library does not parse.
class CDecoderBufferProperties : public CDecoderSpecificProperties {
public:
    static constexpr uint32_t TypeId = FourCharCode("dspe");

    // Keeps buffer (may be null) with a reference of its own.
    explicit CDecoderBufferProperties(CByteArray* buffer);
    ~CDecoderBufferProperties() override;

    // The buffer with a reference for the caller, or null.
    CByteArray* GetDecoderBuffer() const;
    // out becomes the buffer (reference added; null when there is none); 0.
    int GetDecoderSpecificInfo(CByteArray*& out) override;

private:
    CByteArray* buffer;
};

} // namespace Orvelle::Kiv
