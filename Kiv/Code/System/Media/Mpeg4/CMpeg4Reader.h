#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CMpeg4FileType;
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
};

} // namespace Orvelle::Kiv
