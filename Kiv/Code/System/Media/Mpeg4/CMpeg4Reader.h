#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CMpeg4FileType;
class CMpeg4Movie;
class CStream;

// The top-level scan of a file: finds the file-type box ahead of the media.
class CMpeg4Reader : public CObject {
public:
    CMpeg4Reader();
    ~CMpeg4Reader() override;

    // Finds 'ftyp' among the top-level boxes from the stream's position. A
    // size-0 box ends the search quietly; 'mdat', 'moof' or 'moov' end it with
    // the stream left at that box. fileType gets a new reference or null.
    int ReadFileType(CStream* stream, CMpeg4FileType** fileType);
    // Reads the first 'moov' from the stream's position and hands out the
    // movie to use (inflated when it is compressed), or null at a size-0 box.
    int ReadMovie(CStream* stream, CMpeg4Movie** movie);
};

} // namespace Orvelle::Kiv
