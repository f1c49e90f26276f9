#pragma once

#include "CObject.h"
#include "CWriteBehindSteps.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CMpeg4Box;
class CMpeg4FileType;
class CMpeg4MediaData;
class CMpeg4Movie;
class CStream;

// Lays out one output file: the file type, reserved space and the media data
// boxes whose sizes are written once their payload is known.
class CMpeg4Writer : public CObject {
public:
    explicit CMpeg4Writer(uint32_t timeScale);
    ~CMpeg4Writer() override;

    // 0 or 'zlib'.
    int SetDataCompression(uint32_t code);
    uint32_t GetDataCompression() const { return dataCompression; }
    uint32_t GetTimeScale() const { return timeScale; }
    // The writer's file type with a reference for the caller.
    CMpeg4FileType* GetFileType();
    // The writer's movie with a reference for the caller.
    CMpeg4Movie* GetMovie();

    // The media cursor: where the next media bytes go.
    int64_t GetPosition() const { return mediaCursor; }
    // RESULT_ARGUMENT_OUT_OF_RANGE for a move backwards.
    int SetPosition(int64_t position);

    // Writes the file type, over its earlier copy when it was written before.
    int WriteFileType(CStream* stream);
    // Writes the movie (or its compressed substitute) over its earlier copy.
    int WriteMovie(CStream* stream);
    // Turns the earlier copy into a 'skip' box and writes the movie at the
    // stream's position.
    int RewriteMovie(CStream* stream);
    // A 'skip' box from the stream's position up to end. With headerOnly the
    // payload is left as the file holds it (zeros of an earlier, longer 'skip').
    int WriteSkip(CStream* stream, int64_t end, bool headerOnly = false);
    // A 'free' box of byteCount bytes; nothing for 0.
    int WriteFree(CStream* stream, int64_t byteCount);
    // A 'wide' box and an 'mdat' header of size 0; the cursor then stands
    // at the first payload byte. Nothing when media data is open.
    int BeginMediaData(CStream* stream);
    // RESULT_UNEXPECTED when no media data is open. Small runs are gathered
    // and reach the stream at the next flush; a failure may then surface.
    int WriteMediaData(CStream* stream, const unsigned char* bytes, int count);
    // Puts gathered media bytes into the stream; every movie write and the
    // end of the media data do it first, so a movie never lists bytes that
    // are not in the file.
    int FlushMediaData(CStream* stream);
    // Writes the 'mdat' size (taking over the 'wide' box for a 64-bit one)
    // and closes the media data.
    int EndMediaData(CStream* stream);
    bool IsMediaDataOpen() const { return mediaData != nullptr; }

private:
    uint32_t timeScale;
    uint32_t dataCompression = 0;
    // Asks the file to start writing out media well behind the cursor, so
    // that the syncs of movie updates and of the end find little left to do.
    void WriteBehind(CStream* stream);
    // Gathered media into the stream and the stream's buffered blocks into
    // the file, before a movie that lists them is written.
    int MediaToFile(CStream* stream);
    // The box to write: the movie, or a compressed substitute.
    int MovieToWrite(CMpeg4Movie** out);
    int WriteMovieBox(CStream* stream, CMpeg4Movie* box);

    CMpeg4FileType* fileType;
    CMpeg4Movie* movie;
    CMpeg4Box* wide = nullptr;
    CMpeg4MediaData* mediaData = nullptr;
    int64_t mediaCursor = 0;
    std::vector<unsigned char> pending;
    int64_t pendingStart = 0;
    // The media asked to be written out so far, in steps of 8 MiB.
    CWriteBehindSteps behind{int64_t{8} << 20};
};

} // namespace Orvelle::Kiv
