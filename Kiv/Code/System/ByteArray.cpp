#include "ByteArray.h"

namespace Orvelle::Kiv {

ByteArray::ByteArray(const unsigned char* bytes, int count)
    : ByteArray(new CByteArray(bytes, count < 0 ? 0 : count)) {}

ByteArray::ByteArray(int length, unsigned char* memory, const Object<CByteArray>& owner)
    : ByteArray(new CByteArray(length < 0 ? 0 : length, memory, static_cast<CByteArray*>(owner))) {}

} // namespace Orvelle::Kiv
