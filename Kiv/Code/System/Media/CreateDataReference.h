#pragma once

#include "RObject.h"

namespace Orvelle::Kiv {

class CByteArray;
class CLockedDataReference;
class CMediaSampleDataReference;

// The media library's exported ways to make data references; each stores
// the new object in out (out's previous object is released) and returns 0.

// Pixels with a row stride over the array.
int CreateVideoDataReference(CByteArray* array, int stride, RObject<CMediaSampleDataReference>& out);
// Bytes over the array, all of them in use.
int CreateAudioDataReference(CByteArray* array, RObject<CMediaSampleDataReference>& out);
// A view that keeps the reference locked while out holds it (empty for null).
int CreateLockedDataReference(CMediaSampleDataReference* reference, RObject<CLockedDataReference>& out);

} // namespace Orvelle::Kiv
