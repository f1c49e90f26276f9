#pragma once
// The value types of the DCP and IMF documents: a UUID written as
// "urn:uuid:" and its lower-case dashed form, and a 32-bit rational written
// as numerator, blank, denominator.
#include "CObject.h"
#include "CXmlSerialization.h"
#include "_Guid.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CDcpUuid : public CObject, public CXmlSerialization {
public:
    // A fresh random UUID.
    CDcpUuid();
    explicit CDcpUuid(const _Guid& value) : value(value) {}

    _Guid GetValue() const { return value; }
    void SetValue(const _Guid& guid) { value = guid; }

    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    // Sets the element's text.
    int Write(CXmlElement* element) override;
    // Reads the GUID after the text's last ':'; RESULT_FORMAT_ERROR without one.
    int Parse(CXmlElement* element) override;

private:
    _Guid value;
};

class CDcpRational32 : public CObject, public CXmlSerialization {
public:
    CDcpRational32() = default;
    CDcpRational32(int32_t numerator, int32_t denominator) : numerator(numerator), denominator(denominator) {}

    int32_t GetNumerator() const { return numerator; }
    int32_t GetDenominator() const { return denominator; }

    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlElement* element) override;
    // Splits the text at its last blank; RESULT_FORMAT_ERROR without one.
    int Parse(CXmlElement* element) override;

private:
    int32_t numerator = 0;
    int32_t denominator = 0;
};

} // namespace Orvelle::Kiv
