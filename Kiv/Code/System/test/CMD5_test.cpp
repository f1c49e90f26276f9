#include "CByteArray.h"
#include "CCryptoService.h"
#include "CFileStream.h"
#include "CMD5.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

std::string Hex(const unsigned char* bytes, int n) {
    std::string text;
    char two[3];
    for (int i = 0; i < n; ++i) {
        snprintf(two, sizeof two, "%02x", bytes[i]);
        text += two;
    }
    return text;
}

std::string Hex(CByteArray* array) {
    return array != nullptr ? Hex(array->GetData(), array->GetLength()) : "<null>";
}

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/kiv_md5_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) abort();
        path = made;
    }
    ~TempFolder() {
        for (const std::string& file : files)
            unlink(file.c_str());
        rmdir(path.c_str());
    }
    std::string Write(const std::string& name, const std::vector<unsigned char>& bytes) {
        const std::string file = path + "/" + name;
        FILE* f = fopen(file.c_str(), "wb");
        if (f == nullptr) abort();
        if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) abort();
        fclose(f);
        files.push_back(file);
        return file;
    }
    std::string path;

private:
    std::vector<std::string> files;
};

std::string OneShot(const std::vector<unsigned char>& bytes) {
    RObject<CCryptoService> service = new CCryptoService();
    RObject<CMD5> md5 = new CMD5(service);
    unsigned char out[16];
    EXPECT_EQ(16, md5->ComputeHash(bytes.data(), static_cast<int>(bytes.size()), out, 16));
    return Hex(out, 16);
}

} // namespace

TEST(CMD5, KnownDigests) {
    struct Case {
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.text);
        const int n = static_cast<int>(strlen(c.text));
        EXPECT_EQ(c.digest, OneShot(std::vector<unsigned char>(bytes, bytes + n)));

        // The same digest in pieces of one byte.
        RObject<CCryptoService> service = new CCryptoService();
        RObject<CMD5> md5 = new CMD5(service);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(0, md5->TransformBlock(bytes + i, 1, nullptr, 0));
        unsigned char out[16];
        EXPECT_EQ(16, md5->TransformFinalBlock(out, 16));
        EXPECT_EQ(c.digest, Hex(out, 16));
        RObject<CByteArray> hash = md5->GetHash();
        EXPECT_EQ(c.digest, Hex(hash));
    }
}

TEST(CMD5, SizesAndShortOutput) {
    RObject<CCryptoService> service = new CCryptoService();
    RObject<CMD5> md5 = new CMD5(service);
    EXPECT_EQ(128, md5->GetHashSize());
    EXPECT_EQ(16, md5->GetOutputBlockSize());
    EXPECT_EQ(1, md5->GetInputBlockSize());
    EXPECT_FALSE(md5->CanReuseTransform());
    EXPECT_TRUE(md5->CanTransformMultipleBlocks());
    EXPECT_EQ(CHashAlgorithm::kAlgorithmMD5, md5->GetAlgorithm());
    EXPECT_EQ(nullptr, md5->GetHash());
    EXPECT_EQ(0, md5->GetContext());

    unsigned char out[16];
    memset(out, 0xEE, sizeof out);
    const unsigned char abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(16, md5->ComputeHash(abc, 3, out, 8));
    EXPECT_EQ("900150983cd24fb0", Hex(out, 8));
    EXPECT_EQ("eeeeeeeeeeeeeeee", Hex(out + 8, 8));
    RObject<CByteArray> hash = md5->GetHash();
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", Hex(hash));
    EXPECT_NE(0, md5->GetContext());
    EXPECT_EQ(16, md5->ComputeHash(abc, 3, nullptr, 16));

    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, md5->ComputeHash(abc, -1, out, 16));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, md5->ComputeHash(nullptr, 3, out, 16));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, md5->TransformBlock(nullptr, 3, nullptr, 0));
}

TEST(CMD5, ATransformIsNotReused) {
    RObject<CCryptoService> service = new CCryptoService();
    RObject<CMD5> md5 = new CMD5(service);
    const unsigned char abc[] = {'a', 'b', 'c'};
    ASSERT_EQ(0, md5->TransformBlock(abc, 3, nullptr, 0));
    unsigned char out[16];
    ASSERT_EQ(16, md5->TransformFinalBlock(out, 16));
    const int finished = CCryptoService::MapError(CCryptoService::kErrorContextFinished);
    EXPECT_EQ(finished, md5->TransformBlock(abc, 3, nullptr, 0));
    EXPECT_EQ(finished, md5->TransformFinalBlock(out, 16));
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", Hex(out, 16));
}

TEST(CCryptoService, ErrorsMapIntoTheLibraryRange) {
    EXPECT_EQ(0, CCryptoService::MapError(0));
    EXPECT_EQ(5, CCryptoService::MapError(5));
    EXPECT_EQ(-17196, CCryptoService::MapError(CCryptoService::kServiceErrorBase));
    EXPECT_EQ(-19244, CCryptoService::MapError(CCryptoService::kProviderErrorBase));
    EXPECT_EQ(-19246, CCryptoService::MapError(CCryptoService::kErrorUnsupportedAlgorithm));

    RObject<CCryptoService> service = new CCryptoService();
    EXPECT_FALSE(service->IsAttached());
    long handle = 0;
    EXPECT_EQ(0, service->GetProvider(&handle));
    EXPECT_NE(0, handle);
    EXPECT_EQ(0, service->Initialize());

    // An algorithm the service does not offer fails with the mapped code.
    class CUnknownDigest : public CHashAlgorithm {
    public:
        explicit CUnknownDigest(CCryptoService* s) : CHashAlgorithm(s, 999) {}
        int GetHashSize() override { return 128; }
    };
    RObject<CUnknownDigest> unknown = new CUnknownDigest(service);
    EXPECT_EQ(-19246, unknown->ComputeHash(nullptr, 0, nullptr, 0));
    RObject<CMD5> noService = new CMD5(nullptr);
    EXPECT_EQ(RESULT_NULL_POINTER, noService->Initialize());
}

TEST(CMD5, FileDigestsMatchAcrossBlockBoundaries) {
    TempFolder folder;
    for (int size : {0, 1, 2047, 2048, 2049, 4096, 5000}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> bytes(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<unsigned char>((i * 131 + 7) & 0xFF);
        const std::string file = folder.Write("f" + std::to_string(size), bytes);
        CByteArray* out = nullptr;
        ASSERT_EQ(RESULT_OK, CMD5::CreateHashFromFilename(file.c_str(), out));
        RObject<CByteArray> digest = out;
        ASSERT_NE(nullptr, digest);
        EXPECT_EQ(16, digest->GetLength());
        EXPECT_EQ(1, digest->GetReferenceCount());
        EXPECT_EQ(OneShot(bytes), Hex(digest));
        if (size == 0) {
            EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", Hex(digest));
        }
    }
}

TEST(CMD5, FileDigestFailures) {
    TempFolder folder;
    CByteArray* untouched = reinterpret_cast<CByteArray*>(0x1);
    CByteArray* out = untouched;
    EXPECT_EQ(RESULT_ARGUMENT_NULL, CMD5::CreateHashFromFilename(nullptr, out));
    EXPECT_EQ(untouched, out);
    const std::string missing = folder.path + "/missing";
    EXPECT_EQ(RESULT_PATH_DOES_NOT_EXIST, CMD5::CreateHashFromFilename(missing.c_str(), out));
    EXPECT_EQ(untouched, out);
    EXPECT_GT(0, CMD5::CreateHashFromFilename(folder.path.c_str(), out));
    EXPECT_EQ(untouched, out);
}
