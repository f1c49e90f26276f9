#pragma once

// Byte-level work shared by the H.264 and HEVC NAL units: start codes in
// Annex B streams and the emulation-prevention bytes inside a unit.
#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CStream;

namespace NalUnitBytes {

// The offset of the next start code (00 00 01, or 00 00 00 01) at or after
// from that begins below end - 3; -1 when there is none.
int64_t FindStartCode(const unsigned char* data, int64_t from, int64_t end);
// The same answer by the byte search alone, which FindStartCode's wide
// search (16 positions at a time where the processor has it) must agree with.
int64_t FindStartCodeByBytes(const unsigned char* data, int64_t from, int64_t end);

// The offset of the first 00 00 01 at or after from whose 01 byte lies below
// end; -1 when there is none. By the wide search where the processor has it,
// and by the byte search alone, which it must agree with.
int64_t FindStartCodePrefix(const unsigned char* data, int64_t from, int64_t end);
int64_t FindStartCodePrefixByBytes(const unsigned char* data, int64_t from, int64_t end);

// Reads exactly length bytes: RESULT_OK, RESULT_END_OF_STREAM when the
// stream ends first, or the stream's error.
int ReadExactly(CStream* stream, unsigned char* into, int length);

// Reads the start code at the stream's position: its length (3 or 4), or
// RESULT_IO_ERROR when the bytes there are not one.
int ReadStartCode(CStream* stream);

// The payload bytes data[from, length) with every 03 that follows two zero
// bytes taken out, appended to out.
void AppendUnescaped(const unsigned char* data, int from, int length, std::vector<unsigned char>& out);

// The payload appended to out with an 03 put before every 00, 01, 02 or 03
// that follows two zero bytes.
void AppendEscaped(const unsigned char* data, int length, std::vector<unsigned char>& out);

} // namespace NalUnitBytes

} // namespace Orvelle::Kiv
