#include "Media/CVideoSample.h"

#include "CByteArray.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

const char* const CVideoSample::PictureType[] = {"I", "P", "B", nullptr};
const char* const CVideoSample::PictureStructure[] = {"F", "U", "L", nullptr};

namespace {

CByteArray* Duplicate(const CByteArray* atom) {
    if (atom == nullptr) return nullptr;
    auto* source = const_cast<CByteArray*>(atom);
    return new CByteArray(source->GetData(), source->GetLength());
}

} // namespace

CVideoSample::CVideoSample(const CVideoSample* source) : CMediaSample(FourCharCode("vsmp"), source) {
    if (source == nullptr) return;
    frameNumber = source->frameNumber;
    pictureType = source->pictureType;
    pictureStructure = source->pictureStructure;
    duration = source->duration;
    compositionOffset = source->compositionOffset;
    atom = Duplicate(source->atom);
}

CVideoSample::CVideoSample(int pictureType, int duration, int compositionOffset)
    : CMediaSample(FourCharCode("vsmp"), nullptr), pictureType(pictureType), duration(duration),
      compositionOffset(compositionOffset) {}

CVideoSample::~CVideoSample() {
    ReleaseReference(atom);
}

void CVideoSample::ReclaimCleanUp() {
    frameNumber = 0;
    pictureType = 0;
    pictureStructure = 0;
    duration = 0;
    compositionOffset = 0;
    CByteArray* previous = atom;
    atom = nullptr;
    ReleaseReference(previous);
    CMediaSample::ReclaimCleanUp();
}

int CVideoSample::SetPictureType(int value) {
    if (static_cast<unsigned>(value) > 2) return RESULT_NOT_SUPPORTED;
    pictureType = value;
    return RESULT_OK;
}

int CVideoSample::SetPictureStructure(int value) {
    if (static_cast<unsigned>(value) > 2) return RESULT_NOT_SUPPORTED;
    pictureStructure = value;
    return RESULT_OK;
}

int CVideoSample::AdjustTime(int delta) {
    SetTime(GetTime() + delta);
    compositionOffset -= delta;
    return RESULT_OK;
}

CByteArray* CVideoSample::GetAtom() {
    return AddReference(atom);
}

CByteArray* CVideoSample::GetAtom() const {
    return AddReference(atom);
}

int CVideoSample::SetAtom(CByteArray* value) {
    CByteArray* previous = atom;
    atom = AddReference(value);
    ReleaseReference(previous);
    return RESULT_OK;
}

unsigned char* CVideoSample::GetAtomData() const {
    return atom != nullptr ? atom->GetData() : nullptr;
}

int CVideoSample::GetAtomLength() const {
    return atom != nullptr ? atom->GetLength() : 0;
}

int CVideoSample::SetAtomData(const unsigned char* bytes, int length) {
    CByteArray* made = bytes != nullptr && length > 0 ? new CByteArray(bytes, length) : nullptr;
    CByteArray* previous = atom;
    atom = made;
    ReleaseReference(previous);
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
