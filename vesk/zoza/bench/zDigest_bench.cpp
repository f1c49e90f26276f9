#include "zBase64.h"
#include "zMD5.h"
#include "zSHA1.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

namespace {

std::vector<unsigned char> Payload(size_t n) {
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = (unsigned char)(i * 131 + 17);
    return v;
}

void BM_MD5_Ours(benchmark::State& state) {
    auto data = Payload(size_t(state.range(0)));
    char hex[33];
    for (auto _ : state) {
        md5_make_hash_return_hex(data.data(), unsigned(data.size()), hex);
        benchmark::DoNotOptimize(hex);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_MD5_OpenSSL(benchmark::State& state) {
    auto data = Payload(size_t(state.range(0)));
    unsigned char digest[16];
    unsigned len = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), digest, &len, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_SHA1_Ours(benchmark::State& state) {
    auto data = Payload(size_t(state.range(0)));
    uint8_t digest[SHA1HashSize];
    for (auto _ : state) {
        SHA1Context c;
        SHA1Reset(&c);
        SHA1Input(&c, data.data(), unsigned(data.size()));
        SHA1Result(&c, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_SHA1_OpenSSL(benchmark::State& state) {
    auto data = Payload(size_t(state.range(0)));
    unsigned char digest[20];
    unsigned len = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha1(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Base64Encode_Ours(benchmark::State& state) {
    auto data = Payload(size_t(state.range(0)));
    std::vector<char> out(size_t(Base64encode_len(int(data.size()))));
    for (auto _ : state) {
        Base64encode(out.data(), reinterpret_cast<const char*>(data.data()), int(data.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Base64Encode_OpenSSL(benchmark::State& state) {
    auto data = Payload(size_t(state.range(0)));
    std::vector<unsigned char> out(size_t(Base64encode_len(int(data.size()))));
    for (auto _ : state) {
        EVP_EncodeBlock(out.data(), data.data(), int(data.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

std::vector<char> Encoded(size_t n) {
    auto data = Payload(n);
    std::vector<char> text(static_cast<size_t>(Base64encode_len(int(n))));
    Base64encode(text.data(), reinterpret_cast<const char*>(data.data()), int(n));
    return text;
}

void BM_Base64Decode_Ours(benchmark::State& state) {
    auto text = Encoded(size_t(state.range(0)));
    std::vector<char> out(size_t(Base64decode_len(text.data())));
    for (auto _ : state) {
        Base64decode(out.data(), text.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Base64Decode_OpenSSL(benchmark::State& state) {
    auto text = Encoded(size_t(state.range(0)));
    int textLen = int(text.size()) - 1;
    std::vector<unsigned char> out(size_t(textLen) / 4 * 3 + 3);
    for (auto _ : state) {
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), textLen);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(BM_MD5_Ours)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_MD5_OpenSSL)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_SHA1_Ours)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_SHA1_OpenSSL)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_Base64Encode_Ours)->Arg(48)->Arg(1 << 20);
BENCHMARK(BM_Base64Encode_OpenSSL)->Arg(48)->Arg(1 << 20);
BENCHMARK(BM_Base64Decode_Ours)->Arg(48)->Arg(1 << 20);
BENCHMARK(BM_Base64Decode_OpenSSL)->Arg(48)->Arg(1 << 20);
