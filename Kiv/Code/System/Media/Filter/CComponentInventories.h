#pragma once

#include "CComponentInventory.h"
#include "CList.h"
#include "Media/Filter/AudioCompressors/CAudioCompressor.h"
#include "Media/Filter/AudioConverters/CAudioConverter.h"
#include "Media/Filter/AudioDecompressors/CAudioDecompressor.h"
#include "Media/Filter/VideoCompressors/CVideoCompressor.h"
#include "Media/Filter/VideoCompressors/CVideoFanOutCompressor.h"
#include "Media/Filter/VideoConverters/CVideoConverter.h"
#include "Media/Filter/VideoDecompressors/CVideoDecompressor.h"

namespace Orvelle::Kiv {

// Each answers, for one component kind: which registered components take
// media with these properties, best score first and, among equal scores,
// the earlier registration first. Every call makes fresh instances; the
// caller owns the list, the list holds the instances.

class CVideoDecompressorInventory {
public:
    static CList<CVideoDecompressor>* GetValidComponents(const CVideoProperties* properties);
};

class CVideoCompressorInventory {
public:
    static CList<CVideoCompressor>* GetValidComponents(const CVideoProperties* properties);
};

class CVideoFanOutCompressorInventory {
public:
    static CList<CVideoFanOutCompressor>* GetValidComponents(const CVideoProperties* properties);
};

class CVideoConverterInventory {
public:
    static CList<CVideoConverter>* GetValidComponents(const CVideoProperties* properties);
};

class CAudioDecompressorInventory {
public:
    static CList<CAudioDecompressor>* GetValidComponents(const CAudioProperties* properties);
};

class CAudioCompressorInventory {
public:
    static CList<CAudioCompressor>* GetValidComponents(const CAudioProperties* properties);
};

class CAudioConverterInventory {
public:
    static CList<CAudioConverter>* GetValidComponents(const CAudioProperties* properties);
};

} // namespace Orvelle::Kiv
