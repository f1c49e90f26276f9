#pragma once

#include "CObject.h"
#include "ObjectReferences.h"
#include "Rational.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CString;

// One tagged parameter of a stream header: a space, the tag letter and a value
// that runs to the next space or line feed.
class CY4mParameter : public CObject {
public:
    explicit CY4mParameter(unsigned char identifier);
    ~CY4mParameter() override;

    unsigned char GetIdentifier() const { return identifier; }

    // Reads the value behind the tag; answers the byte that ended it (space
    // or line feed) or a failed read's result.
    virtual int Read(CBinaryReader* reader) = 0;
    // Writes the tag and the value; 0 or the failed write's result.
    virtual int Write(CBinaryWriter* writer) = 0;

    // Passes over a value: answers the space or line feed behind it, or a failed read's result.
    static int Skip(CBinaryReader* reader);
    static bool IsSeparator(int byte) { return byte == ' ' || byte == '\n'; }

protected:
    // The tag letter followed by text.
    int WriteValue(CBinaryWriter* writer, const char* text) const;

private:
    unsigned char identifier;
};

// W: the picture width.
class CY4mFrameWidthParameter : public CY4mParameter {
public:
    explicit CY4mFrameWidthParameter(int32_t width = 0) : CY4mParameter('W'), width(width) {}
    int32_t GetWidth() const { return width; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

private:
    int32_t width;
};

// H: the picture height.
class CY4mFrameHeightParameter : public CY4mParameter {
public:
    explicit CY4mFrameHeightParameter(int32_t height = 0) : CY4mParameter('H'), height(height) {}
    int32_t GetHeight() const { return height; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

private:
    int32_t height;
};

// F: frames per second as numerator:denominator.
class CY4mFrameRateParameter : public CY4mParameter {
public:
    explicit CY4mFrameRateParameter(Rational<int> rate = Rational<int>(24000, 1001))
        : CY4mParameter('F'), rate(rate) {}
    Rational<int> GetFrameRate() const { return rate; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

private:
    Rational<int> rate;
};

// C: the chroma layout of the frames.
class CY4mColorSpaceParameter : public CY4mParameter {
public:
    enum Y4mColorSpace : uint32_t {
        ColorSpace420 = FourCharCode("C420"),
        ColorSpace420Jpeg = FourCharCode("jpeg"),
        ColorSpace420PalDv = FourCharCode("pldv"),
        ColorSpace411 = FourCharCode("C411"),
        ColorSpace422 = FourCharCode("C422"),
        ColorSpace444 = FourCharCode("C444"),
    };

    explicit CY4mColorSpaceParameter(Y4mColorSpace space = ColorSpace420)
        : CY4mParameter('C'), space(space) {}
    Y4mColorSpace GetColorSpace() const { return space; }
    int Read(CBinaryReader* reader) override;
    // Writes nothing for a value outside the enumeration.
    int Write(CBinaryWriter* writer) override;

private:
    Y4mColorSpace space;
};

// I: how the fields of a frame are ordered.
class CY4mInterlacingModeParameter : public CY4mParameter {
public:
    enum Y4mInterlacingMode : int { Progressive = 0, TopFieldFirst = 1, BottomFieldFirst = 2, Mixed = 3 };

    explicit CY4mInterlacingModeParameter(Y4mInterlacingMode mode = Progressive)
        : CY4mParameter('I'), mode(mode) {}
    Y4mInterlacingMode GetInterlacingMode() const { return mode; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

private:
    Y4mInterlacingMode mode;
};

// A: the pixel aspect ratio; 0:0 for unknown.
class CY4mPixelAspectRatioParameter : public CY4mParameter {
public:
    explicit CY4mPixelAspectRatioParameter(Rational<int> ratio = Rational<int>(0, 0))
        : CY4mParameter('A'), ratio(ratio) {}
    Rational<int> GetPixelAspectRatio() const { return ratio; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

private:
    Rational<int> ratio;
};

// X: a comment or an extension the frames do not depend on.
class CY4mCommentParameter : public CY4mParameter {
public:
    explicit CY4mCommentParameter(CString* comment = nullptr);
    ~CY4mCommentParameter() override;
    // With a reference added; null when none.
    CString* GetComment() const;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

private:
    CString* comment;
};

} // namespace Orvelle::Kiv
