#pragma once

// An immutable, reference-counted block of bytes.

struct fdData;
typedef const fdData* fdDataRef;

// A copy of `length` bytes, with one reference for the caller; null for a
// negative length, or for null bytes with a positive length.
fdDataRef fdDataCreate(const unsigned char* bytes, long length);
long fdDataGetLength(fdDataRef data); // 0 for null
// The bytes; they belong to the data object. Null for null or no bytes.
const unsigned char* fdDataGetBytePtr(fdDataRef data);

fdDataRef fdDataRetain(fdDataRef data);
void fdDataRelease(fdDataRef data); // null is ignored
