#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CByteArray;

// The image and tile geometry of a JPEG 2000 codestream: the body of its SIZ
// marker segment (without the marker code and its length), for up to four
// components.
class CJpeg2000SizeMarker : public CObject {
public:
    static constexpr uint32_t TypeId = FourCharCode("size");
    static constexpr int MaxComponents = 4;

    // One component: precision - 1 (top bit the sign) and its horizontal and
    // vertical separation.
    struct _Component {
        uint8_t Ssiz = 0;
        uint8_t XRsiz = 1;
        uint8_t YRsiz = 1;
    };

    CJpeg2000SizeMarker();

    unsigned short GetRsiz() const { return rsiz; }
    int SetRsiz(unsigned short value);
    unsigned int GetXsiz() const { return xsiz; }
    int SetXsiz(unsigned int value);
    unsigned int GetYsiz() const { return ysiz; }
    int SetYsiz(unsigned int value);
    unsigned int GetXOsiz() const { return xosiz; }
    int SetXOsiz(unsigned int value);
    unsigned int GetYOsiz() const { return yosiz; }
    int SetYOsiz(unsigned int value);
    unsigned int GetXTsiz() const { return xtsiz; }
    int SetXTsiz(unsigned int value);
    unsigned int GetYTsiz() const { return ytsiz; }
    int SetYTsiz(unsigned int value);
    unsigned int GetXTOsiz() const { return xtosiz; }
    int SetXTOsiz(unsigned int value);
    unsigned int GetYTOsiz() const { return ytosiz; }
    int SetYTOsiz(unsigned int value);
    unsigned short GetCsiz() const { return csiz; }
    // RESULT_ARGUMENT_OUT_OF_RANGE above four components.
    int SetCsiz(unsigned short value);
    // RESULT_ARGUMENT_OUT_OF_RANGE for an index outside 0 .. Csiz - 1.
    int GetComponent(int index, _Component& component) const;
    int SetComponent(int index, _Component component);

    // A new array (the caller's reference) of 36 + 3 x Csiz bytes: the body.
    int GetDecoderSpecificInfo(CByteArray*& bytes);
    // Reads a body such as GetDecoderSpecificInfo hands out.
    int SetDecoderSpecificInfo(CByteArray* bytes);

    int Write(CBinaryWriter* writer);
    // Fields read before a failure stay; more than four components give
    // RESULT_NOT_SUPPORTED. The length is not used: the body says its own.
    int Read(CBinaryReader* reader, unsigned short length = 0);

private:
    unsigned short rsiz = 0;
    unsigned int xsiz = 0;
    unsigned int ysiz = 0;
    unsigned int xosiz = 0;
    unsigned int yosiz = 0;
    unsigned int xtsiz = 0;
    unsigned int ytsiz = 0;
    unsigned int xtosiz = 0;
    unsigned int ytosiz = 0;
    unsigned short csiz = 0;
    _Component components[MaxComponents];
};

} // namespace Orvelle::Kiv
