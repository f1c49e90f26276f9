#pragma once

namespace Orvelle::Kiv {

class CBinaryReader;
class CByteArray;

// Reads of counted runs out of untrusted data: the count is checked against
// what the stream still holds before anything is allocated.
namespace ByteReads {

// Bytes left between the reader's position and the end of its stream; -1
// when the stream cannot tell.
long long Remaining(CBinaryReader* reader);

// A new array holding a copy of the next count bytes (one reference, the
// caller's; out is set only on success). RESULT_ARGUMENT_OUT_OF_RANGE for a
// negative count, RESULT_END_OF_STREAM when fewer bytes remain.
int ReadNewArray(CBinaryReader* reader, int count, CByteArray*& out);

} // namespace ByteReads

} // namespace Orvelle::Kiv
