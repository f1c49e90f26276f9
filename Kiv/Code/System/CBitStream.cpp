#include "CBitStream.h"

#include "CByteArray.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <algorithm>
#include <climits>

namespace Orvelle::Kiv {

namespace {

// Bit positions and lengths are ints: at most this many bits are addressed.
constexpr int64_t kMaxBits = INT_MAX & ~7;

uint64_t LoadBigEndian64(const unsigned char* bytes) {
    uint64_t value;
    __builtin_memcpy(&value, bytes, sizeof value);
    return __builtin_bswap64(value);
}

// count (1 to 64) bits at bit at; the caller checked that they lie within the memory.
// Kept out of the class so that the hot paths inline it.
inline uint64_t ExtractBits(const unsigned char* data, int byteCount, int at, int count) {
    const int byteIndex = at >> 3;
    const int offset = at & 7;
    if (byteIndex + 8 <= byteCount && offset + count <= 64)
        return (LoadBigEndian64(data + byteIndex) << offset) >> (64 - count);
    // Near the end of the memory, or a 64-bit field across nine bytes: byte by byte.
    uint64_t result = data[byteIndex] & (0xFFu >> offset);
    int remaining = count - (8 - offset);
    if (remaining <= 0) return result >> -remaining;
    int next = byteIndex + 1;
    for (; remaining >= 8; remaining -= 8)
        result = result << 8 | data[next++];
    if (remaining > 0) result = result << remaining | data[next] >> (8 - remaining);
    return result;
}

// ue(v) with at most maxZeros leading zeros, before truncation to the caller's
// width. Advances position over what it consumed, also when it fails.
inline int ReadUe(const unsigned char* data, int byteCount, int length, int& position, int maxZeros,
                  uint64_t& value) {
    int one = -1;
    const int byteIndex = position >> 3;
    if (position < length && byteIndex + 8 <= byteCount) {
        const int offset = position & 7;
        const uint64_t window = LoadBigEndian64(data + byteIndex) << offset;
        if (window != 0) {
            const int zeros = __builtin_clzll(window);
            const int total = 2 * zeros + 1;
            // The whole code inside the window: the usual case.
            if (zeros <= maxZeros && total <= 64 - offset && int64_t(position) + total <= length) {
                // The 1 bit and the zeros bits after it are value + 1.
                position += total;
                value = ((window << zeros) >> (63 - zeros)) - 1;
                return RESULT_OK;
            }
            one = position + zeros;
        }
    }
    if (one < 0) {
        for (int i = position; i < length;) {
            const int at = i >> 3;
            const unsigned bits = (unsigned(data[at]) << (i & 7)) & 0xFF;
            if (bits != 0) {
                one = i + __builtin_clz(bits) - 24;
                break;
            }
            i = (at + 1) * 8;
        }
    }
    if (one < 0 || one >= length) {
        // Every zero up to the end is consumed.
        position = length;
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    const int zeros = one - position;
    position = one + 1;
    if (zeros > maxZeros || int64_t(position) + zeros > length) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const uint64_t bits = zeros == 0 ? 0 : ExtractBits(data, byteCount, position, zeros);
    position += zeros;
    value = ((uint64_t(1) << zeros) - 1) + bits;
    return RESULT_OK;
}

} // namespace

CBitStream::CBitStream(int bits) : CObject(0) {
    const int64_t room = std::clamp<int64_t>(bits, 0, kMaxBits);
    array = new CByteArray(static_cast<int>((room + 7) / 8));
    // Cleared so that the bits past the length of the last byte are always 0.
    array->Clear();
    data = array->GetData();
    byteCount = array->length;
}

CBitStream::CBitStream(CByteArray* source) : CObject(0), array(AddReference(source)) {
    if (array == nullptr) return;
    data = array->GetData();
    byteCount = array->length;
    length = static_cast<int>(std::min<int64_t>(int64_t(byteCount) * 8, kMaxBits));
}

CBitStream::~CBitStream() {
    ReleaseReference(array);
}

CByteArray* CBitStream::GetBuffer() {
    return AddReference(array);
}

int64_t CBitStream::Capacity() const {
    return std::min<int64_t>(int64_t(byteCount) * 8, kMaxBits);
}

int CBitStream::SetPosition(int bit) {
    if (bit < 0 || bit >= length) return RESULT_ARGUMENT_OUT_OF_RANGE;
    position = bit;
    return RESULT_OK;
}

int CBitStream::Skip(int bits) {
    if (array == nullptr) return RESULT_NULL_POINTER;
    const int64_t target = int64_t(position) + bits;
    if (target < 0 || target >= length) return RESULT_ARGUMENT_OUT_OF_RANGE;
    position = static_cast<int>(target);
    return RESULT_OK;
}

int CBitStream::GetStopPosition(int* index) {
    if (array == nullptr) return RESULT_NULL_POINTER;
    if (index == nullptr) return RESULT_ARGUMENT_NULL;
    for (int i = length - 1; i >= 0;) {
        const int byteIndex = i >> 3;
        // The bits of this byte up to i, i itself in the lowest place.
        const unsigned bits = data[byteIndex] >> (7 - (i & 7));
        if (bits != 0) {
            *index = i - __builtin_ctz(bits);
            return RESULT_OK;
        }
        i = byteIndex * 8 - 1;
    }
    *index = -1;
    return RESULT_ERROR;
}

void CBitStream::Store(int at, int count, uint32_t value) {
    while (count > 0) {
        const int byteIndex = at >> 3;
        const int offset = at & 7;
        const int take = std::min(8 - offset, count);
        const unsigned chunk = (value >> (count - take)) & ((1u << take) - 1);
        const int shift = 8 - offset - take;
        const unsigned mask = ((1u << take) - 1) << shift;
        data[byteIndex] = static_cast<unsigned char>((data[byteIndex] & ~mask) | chunk << shift);
        at += take;
        count -= take;
    }
}

int CBitStream::Read(bool* bit) {
    if (array == nullptr) return RESULT_NULL_POINTER;
    if (bit == nullptr) return RESULT_ARGUMENT_NULL;
    if (position >= length) return RESULT_ARGUMENT_OUT_OF_RANGE;
    *bit = (data[position >> 3] >> (7 - (position & 7)) & 1) != 0;
    ++position;
    return RESULT_OK;
}

template <typename T> int CBitStream::ReadBits(int count, T* value) {
    if (array == nullptr) return RESULT_NULL_POINTER;
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    if (count < 0 || count > int(8 * sizeof(T)) || int64_t(position) + count > length)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    *value = count == 0 ? 0 : static_cast<T>(ExtractBits(data, byteCount, position, count));
    position += count;
    return RESULT_OK;
}

int CBitStream::Read(int count, uint8_t* value) {
    return ReadBits(count, value);
}
int CBitStream::Read(int count, uint16_t* value) {
    return ReadBits(count, value);
}
int CBitStream::Read(int count, uint32_t* value) {
    return ReadBits(count, value);
}
int CBitStream::Read(int count, uint64_t* value) {
    return ReadBits(count, value);
}

int CBitStream::Read(uint8_t* value) {
    if (array == nullptr) return RESULT_NULL_POINTER;
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    uint64_t code = 0;
    const int result = ReadUe(data, byteCount, length, position, 8, code);
    if (result == RESULT_OK) *value = static_cast<uint8_t>(code);
    return result;
}

int CBitStream::Read(uint32_t* value) {
    if (array == nullptr) return RESULT_NULL_POINTER;
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    uint64_t code = 0;
    const int result = ReadUe(data, byteCount, length, position, 32, code);
    if (result == RESULT_OK) *value = static_cast<uint32_t>(code);
    return result;
}

int CBitStream::Read(int32_t* value) {
    if (array == nullptr) return RESULT_NULL_POINTER;
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    uint64_t k = 0;
    const int result = ReadUe(data, byteCount, length, position, 32, k);
    if (result != RESULT_OK) return result;
    // Taken in 64 bits so that every 32-bit signed value comes back, the lowest included.
    const int64_t signedValue = (k & 1) != 0 ? int64_t((k + 1) / 2) : -int64_t(k / 2);
    *value = static_cast<int32_t>(signedValue);
    return RESULT_OK;
}

int CBitStream::Write(int count, uint32_t value) {
    if (array == nullptr) return RESULT_NULL_POINTER;
    if (count < 0 || count > 32 || int64_t(position) + count > Capacity())
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    Store(position, count, value);
    position += count;
    length = std::max(length, position);
    return RESULT_OK;
}

int CBitStream::Write(bool bit) {
    return Write(1, bit ? 1u : 0u);
}

int CBitStream::WriteExpGolomb(uint64_t value) {
    if (array == nullptr) return RESULT_NULL_POINTER;
    const uint64_t m = value + 1;
    const int zeros = 63 - __builtin_clzll(m);
    // Checked as a whole so that a code that does not fit writes nothing.
    if (int64_t(position) + 2 * zeros + 1 > Capacity()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    Store(position, zeros, 0);
    Store(position + zeros, 1, 1);
    Store(position + zeros + 1, zeros, static_cast<uint32_t>(m - (uint64_t(1) << zeros)));
    position += 2 * zeros + 1;
    length = std::max(length, position);
    return RESULT_OK;
}

int CBitStream::Write(uint32_t value) {
    return WriteExpGolomb(value);
}

int CBitStream::Write(int32_t value) {
    const int64_t v = value;
    return WriteExpGolomb(v > 0 ? uint64_t(2 * v - 1) : uint64_t(-2 * v));
}

CByteArray* CBitStream::ToByteArray() const {
    const int bytes = static_cast<int>((int64_t(length) + 7) / 8);
    return new CByteArray(data, bytes);
}

} // namespace Orvelle::Kiv
