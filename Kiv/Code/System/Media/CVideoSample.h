#pragma once

#include "Media/CMediaSample.h"

namespace Orvelle::Kiv {

class CByteArray;

// A video frame or field ('vsmp') with its frame number, picture type and
// structure, duration, composition offset and ancillary-data atom container.
class CVideoSample : public CMediaSample {
public:
    // One letter per picture type (I, P, B) and structure (F, U, L), each
    // list ended by a null entry.
    static const char* const PictureType[];
    static const char* const PictureStructure[];

    // Copies the base fields, then the video fields; the atom is duplicated.
    explicit CVideoSample(const CVideoSample* source);
    CVideoSample(int pictureType, int duration, int compositionOffset);
    ~CVideoSample() override;

    void ReclaimCleanUp() override;
    int GetDuration() const override { return duration; }
    int64_t GetCompositionTime() const override { return GetTime() + compositionOffset; }

    int GetFrameNumber() const { return frameNumber; }
    int SetFrameNumber(int value) {
        frameNumber = value;
        return 0;
    }
    int GetPictureType() const { return pictureType; }
    // RESULT_NOT_SUPPORTED above 2 (or negative).
    int SetPictureType(int value);
    int GetPictureStructure() const { return pictureStructure; }
    int SetPictureStructure(int value);
    int SetDuration(int value) {
        duration = value;
        return 0;
    }
    int GetCompositionOffset() const { return compositionOffset; }
    int SetCompositionOffset(int value) {
        compositionOffset = value;
        return 0;
    }
    // Moves the decode time while keeping the composition time.
    int AdjustTime(int delta);

    CByteArray* GetAtom();
    CByteArray* GetAtom() const;
    int SetAtom(CByteArray* atom);
    unsigned char* GetAtomData() const;
    int GetAtomLength() const;
    // Replaces the atom by a copy of the bytes; a null or empty run (or a
    // negative length) removes it.
    int SetAtomData(const unsigned char* bytes, int length);

private:
    int frameNumber = 0;
    int pictureType = 0;
    int pictureStructure = 0;
    int duration = 0;
    int compositionOffset = 0;
    CByteArray* atom = nullptr;
};

} // namespace Orvelle::Kiv
