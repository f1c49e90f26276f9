#include "Media/Y4m/CY4mReader.h"

#include "CBinaryReader.h"
#include "CList.h"
#include "CStream.h"
#include "Media/Y4m/CY4mFrame.h"
#include "Media/Y4m/CY4mParameter.h"
#include "RObject.h"
#include "Result.h"

#include <climits>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

// The parameter a tag names; null for tags that are passed over.
CY4mParameter* Y4mMakeParameter(uint8_t tag) {
    switch (tag) {
    case 'W':
        return new CY4mFrameWidthParameter();
    case 'H':
        return new CY4mFrameHeightParameter();
    case 'F':
        return new CY4mFrameRateParameter();
    case 'C':
        return new CY4mColorSpaceParameter();
    case 'I':
        return new CY4mInterlacingModeParameter();
    case 'A':
        return new CY4mPixelAspectRatioParameter();
    case 'X':
        return new CY4mCommentParameter();
    default:
        return nullptr;
    }
}

} // namespace

CY4mReader::CY4mReader() : parameters(new CList<CY4mParameter>()) {}

CY4mReader::~CY4mReader() {
    parameters->Release();
}

int CY4mReader::ReadHeader(CStream* stream) {
    RObject<CBinaryReader> reader(new CBinaryReader(stream));
    unsigned char magic[9];
    int result = reader->ReadBytes(magic, 9);
    if (result < 0) return result;
    if (memcmp(magic, "YUV4MPEG2", 9) != 0) return RESULT_UNEXPECTED;
    uint8_t separator = 0;
    if ((result = reader->ReadByte(&separator)) < 0) return result;
    while (separator != '\n') {
        if (separator != ' ') return RESULT_UNEXPECTED;
        uint8_t tag = 0;
        if ((result = reader->ReadByte(&tag)) < 0) return result;
        // A space before the line feed ends the header rather than taking the
        // first frame line as a value.
        if (CY4mParameter::IsSeparator(tag)) {
            separator = tag;
            continue;
        }
        RObject<CY4mParameter> parameter(Y4mMakeParameter(tag));
        if (parameter == nullptr) {
            if ((result = CY4mParameter::Skip(reader)) < 0) return result;
        } else {
            if ((result = parameter->Read(reader)) < 0) return result;
            parameters->Add(parameter);
        }
        separator = static_cast<uint8_t>(result);
    }
    return 0;
}

CY4mParameter* CY4mReader::GetParameter(unsigned char identifier) const {
    for (int i = 0; i < parameters->GetCount(); i++) {
        CY4mParameter* parameter = parameters->Get(i);
        if (parameter != nullptr && parameter->GetIdentifier() == identifier) return parameter;
        ReleaseReference(parameter);
    }
    return nullptr;
}

// Only ReadHeader lists parameters, each of the class its tag names.
int32_t CY4mReader::GetWidth() const {
    RObject<CY4mParameter> found(GetParameter('W'));
    return found != nullptr ? static_cast<CY4mFrameWidthParameter*>(found.ObjectPointer())->GetWidth() : 0;
}

int32_t CY4mReader::GetHeight() const {
    RObject<CY4mParameter> found(GetParameter('H'));
    return found != nullptr ? static_cast<CY4mFrameHeightParameter*>(found.ObjectPointer())->GetHeight() : 0;
}

uint32_t CY4mReader::GetColorSpace() const {
    RObject<CY4mParameter> found(GetParameter('C'));
    return found != nullptr ? static_cast<CY4mColorSpaceParameter*>(found.ObjectPointer())->GetColorSpace()
                            : CY4mColorSpaceParameter::ColorSpace420;
}

int CY4mReader::GetInterlacingMode() const {
    RObject<CY4mParameter> found(GetParameter('I'));
    return found != nullptr
               ? static_cast<CY4mInterlacingModeParameter*>(found.ObjectPointer())->GetInterlacingMode()
               : CY4mInterlacingModeParameter::Progressive;
}

Rational<int> CY4mReader::GetFrameRate() const {
    RObject<CY4mParameter> found(GetParameter('F'));
    return found != nullptr ? static_cast<CY4mFrameRateParameter*>(found.ObjectPointer())->GetFrameRate()
                            : Rational<int>(0, 0);
}

Rational<int> CY4mReader::GetPixelAspectRatio() const {
    RObject<CY4mParameter> found(GetParameter('A'));
    return found != nullptr
               ? static_cast<CY4mPixelAspectRatioParameter*>(found.ObjectPointer())->GetPixelAspectRatio()
               : Rational<int>(1, 1);
}

int32_t CY4mReader::GetFrameSize() const {
    const int64_t width = GetWidth();
    const int64_t height = GetHeight();
    // Sizes come from the file: a negative one or a product past 32 bits gives no frames.
    if (width <= 0 || height <= 0) return 0;
    const int64_t pixels = width * height;
    int64_t size = 0;
    switch (GetColorSpace()) {
    case CY4mColorSpaceParameter::ColorSpace420:
    case CY4mColorSpaceParameter::ColorSpace420Jpeg:
    case CY4mColorSpaceParameter::ColorSpace420PalDv:
    case CY4mColorSpaceParameter::ColorSpace411:
        size = pixels * 3 / 2;
        break;
    case CY4mColorSpaceParameter::ColorSpace422:
        size = pixels * 2;
        break;
    case CY4mColorSpaceParameter::ColorSpace444:
        size = pixels * 3;
        break;
    default:
        return 0;
    }
    return size <= INT_MAX ? static_cast<int32_t>(size) : 0;
}

int CY4mReader::ReadFrame(CStream* stream, CY4mFrame*& frame) {
    frame = new CY4mFrame(GetFrameSize());
    RObject<CBinaryReader> reader(new CBinaryReader(stream));
    return frame->Read(reader);
}

} // namespace Orvelle::Kiv
