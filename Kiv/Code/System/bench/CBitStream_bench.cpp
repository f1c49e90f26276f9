// Decoding Exp-Golomb codes through CBitStream against a plain bit-at-a-time
// decoder written here, over the same buffer of codes. "small" codes are the
// few-bit values that parameter sets and slice headers are full of, "wide"
// ones run up to 24 bits.
//
//   kiv_CBitStream_bench [benchmark flags]

#include "CBitStream.h"
#include "CByteArray.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr int kCodes = 1 << 20;

struct Codes {
    RObject<CByteArray> bytes;
    std::vector<uint32_t> values;
};

// kCodes ue(v) codes of values below 2^maxBits, smaller values more likely.
const Codes& MakeCodes(int maxBits) {
    static Codes sets[33];
    Codes& codes = sets[maxBits];
    if (codes.bytes != nullptr) return codes;
    std::mt19937 random(maxBits);
    codes.values.resize(kCodes);
    RObject<CBitStream> writer = new CBitStream(kCodes * (2 * maxBits + 1));
    for (uint32_t& value : codes.values) {
        const int bits = static_cast<int>(random() % (maxBits + 1));
        value = bits == 0 ? 0 : static_cast<uint32_t>(random() & ((uint64_t(1) << bits) - 1));
        if (writer->Write(value) != 0) abort();
    }
    codes.bytes = writer->ToByteArray();
    return codes;
}

// The peer: a straightforward decoder that takes one bit at a time.
class PlainBitReader {
public:
    PlainBitReader(const unsigned char* data, int bits) : data(data), length(bits) {}

    bool Bit(uint32_t& bit) {
        if (position >= length) return false;
        bit = data[position >> 3] >> (7 - (position & 7)) & 1;
        ++position;
        return true;
    }

    bool Ue(uint32_t& value) {
        int zeros = 0;
        uint32_t bit = 0;
        for (;;) {
            if (!Bit(bit)) return false;
            if (bit != 0) break;
            if (++zeros > 32) return false;
        }
        uint64_t tail = 0;
        for (int i = 0; i < zeros; ++i) {
            if (!Bit(bit)) return false;
            tail = tail << 1 | bit;
        }
        value = static_cast<uint32_t>((uint64_t(1) << zeros) - 1 + tail);
        return true;
    }

private:
    const unsigned char* data;
    int length;
    int position = 0;
};

void Check(const Codes& codes, uint64_t sum, benchmark::State& state) {
    uint64_t expected = 0;
    for (uint32_t value : codes.values)
        expected += value;
    if (sum != expected) state.SkipWithError("decoded values differ from the encoded ones");
}

void BM_CBitStreamUe(benchmark::State& state) {
    const Codes& codes = MakeCodes(static_cast<int>(state.range(0)));
    uint64_t sum = 0;
    for (auto _ : state) {
        RObject<CBitStream> reader = new CBitStream(codes.bytes.ObjectPointer());
        sum = 0;
        for (int i = 0; i < kCodes; ++i) {
            uint32_t value = 0;
            reader->Read(&value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    Check(codes, sum, state);
    state.SetItemsProcessed(state.iterations() * kCodes);
    state.SetBytesProcessed(state.iterations() * codes.bytes->length);
}

void BM_PlainUe(benchmark::State& state) {
    const Codes& codes = MakeCodes(static_cast<int>(state.range(0)));
    uint64_t sum = 0;
    for (auto _ : state) {
        PlainBitReader reader(codes.bytes->GetData(), codes.bytes->length * 8);
        sum = 0;
        for (int i = 0; i < kCodes; ++i) {
            uint32_t value = 0;
            reader.Ue(value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    Check(codes, sum, state);
    state.SetItemsProcessed(state.iterations() * kCodes);
    state.SetBytesProcessed(state.iterations() * codes.bytes->length);
}

} // namespace

BENCHMARK(BM_CBitStreamUe)->Arg(4)->Arg(24)->ArgName("max_bits")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainUe)->Arg(4)->Arg(24)->ArgName("max_bits")->Unit(benchmark::kMillisecond);
