#pragma once

#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioCompressor;
class CAudioConverter;
class CAudioProperties;
class CAudioSample;
class CBufferDataReference;
class CByteArray;
class CLockedDataReference;
class CMediaSampleDataReference;
class CMpeg4AudioSpecificConfig;
class CPixelBufferDataReference;
class CString;
class CVideoCompressor;
class CVideoConverter;
class CVideoProperties;
class CVideoSample;

// The media library's creation functions for programs and plug-ins. Each makes
// a new object, releases what the handle held and lets the handle adopt the
// new object's reference. When making the object fails (out of memory, say),
// the handle keeps what it held; nothing is reported either way.

// Frame number and picture structure start at 0.
void CreateVideoSample(RObject<CVideoSample>& sample, int pictureType, int duration, int compositionOffset);
void CreateAudioSample(RObject<CAudioSample>& sample, int packets, int frames);

// Empty properties, or a copy of source (empty for a null source).
void CreateVideoProperties(RObject<CVideoProperties>& properties);
void CreateVideoProperties(RObject<CVideoProperties>& properties, const CVideoProperties* source);
void CreateAudioProperties(RObject<CAudioProperties>& properties);
void CreateAudioProperties(RObject<CAudioProperties>& properties, const CAudioProperties* source);

void CreateMpeg4AudioSpecificConfig(RObject<CMpeg4AudioSpecificConfig>& config);

// Pixels over the array that the handle holds (none for an empty handle).
void CreateVideoDataReference(RObject<CPixelBufferDataReference>& reference, const RObject<CByteArray>& array,
                              int bytesPerRow);
// All bytes of the array that the handle holds; an empty handle gives a
// reference without data.
void CreateAudioDataReference(RObject<CBufferDataReference>& reference, const RObject<CByteArray>& array);
// Holds the given reference locked until the new object is destroyed.
void CreateLockedDataReference(RObject<CLockedDataReference>& locked, CMediaSampleDataReference* reference);

// Shows the caller's bytes without copying them; the caller keeps them alive
// while the array is in use. A negative length counts as 0.
void CreateByteArray(RObject<CByteArray>& array, int length, void* data);
// A copy of the bytes (storage of that length, not filled, for null data).
void CreateByteArrayCopyData(RObject<CByteArray>& array, int length, const void* data);
// UTF-8 text; null gives an empty string.
void CreateStringFromCString(RObject<CString>& string, const char* text);

// A new component of the kind with that id from the registered factories; the
// handle ends empty when no factory of the kind carries the id.
void CreateVideoConverter(RObject<CVideoConverter>& converter, uint32_t id);
void CreateAudioConverter(RObject<CAudioConverter>& converter, uint32_t id);
void CreateAudioCompressor(RObject<CAudioCompressor>& compressor, uint32_t id);
void CreateVideoCompressor(RObject<CVideoCompressor>& compressor, uint32_t id);

} // namespace Orvelle::Kiv
