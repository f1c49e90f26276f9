#include "CHashAlgorithm.h"

#include "CByteArray.h"
#include "CCryptoService.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <openssl/evp.h>

#include <cstring>

namespace Orvelle::Kiv {

namespace {

const EVP_MD* DigestFor(unsigned algorithm) {
    switch (algorithm) {
    case CHashAlgorithm::kAlgorithmMD5:
        return EVP_md5();
    default:
        return nullptr;
    }
}

EVP_MD_CTX* ContextOf(int64_t handle) {
    return reinterpret_cast<EVP_MD_CTX*>(static_cast<intptr_t>(handle));
}

} // namespace

CHashAlgorithm::CHashAlgorithm(CCryptoService* service, unsigned algorithm)
    : service(AddReference(service)), algorithm(algorithm) {}

CHashAlgorithm::~CHashAlgorithm() {
    ReleaseReference(service);
    if (context != 0) EVP_MD_CTX_free(ContextOf(context));
    ReleaseReference(hash);
}

int CHashAlgorithm::Initialize() {
    if (context != 0) return 0;
    if (service == nullptr) return RESULT_NULL_POINTER;
    long module = 0;
    const int result = service->GetProvider(&module);
    if (result < 0) return result;
    const EVP_MD* digest = DigestFor(algorithm);
    if (digest == nullptr) return CCryptoService::MapError(CCryptoService::kErrorUnsupportedAlgorithm);
    EVP_MD_CTX* made = EVP_MD_CTX_new();
    if (made == nullptr) return CCryptoService::MapError(CCryptoService::kErrorProviderInternal);
    if (EVP_DigestInit_ex(made, digest, nullptr) != 1) {
        EVP_MD_CTX_free(made);
        return CCryptoService::MapError(CCryptoService::kErrorProviderInternal);
    }
    context = static_cast<int64_t>(reinterpret_cast<intptr_t>(made));
    return 0;
}

CByteArray* CHashAlgorithm::GetHash() {
    return AddReference(hash);
}

int CHashAlgorithm::KeepHash(const unsigned char* digest, unsigned length, unsigned char* out,
                             int outLength) {
    const int size = GetOutputBlockSize();
    const int kept = static_cast<int>(length) < size ? static_cast<int>(length) : size;
    CByteArray* made = new CByteArray(size);
    made->Clear();
    memcpy(made->GetData(), digest, static_cast<size_t>(kept));
    ReleaseReference(hash);
    hash = made;
    if (out != nullptr && outLength > 0)
        memcpy(out, digest, static_cast<size_t>(outLength < kept ? outLength : kept));
    return kept;
}

int CHashAlgorithm::ComputeHash(const unsigned char* data, int length, unsigned char* out, int outLength) {
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (data == nullptr && length > 0) return RESULT_ARGUMENT_NULL;
    const int result = Initialize();
    if (result < 0) return result;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned digestLength = 0;
    static const unsigned char nothing = 0;
    if (EVP_Digest(data != nullptr ? data : &nothing, static_cast<size_t>(length), digest, &digestLength,
                   DigestFor(algorithm), nullptr) != 1)
        return CCryptoService::MapError(CCryptoService::kErrorProviderInternal);
    return KeepHash(digest, digestLength, out, outLength);
}

int CHashAlgorithm::TransformBlock(const unsigned char* data, int length, unsigned char*, int) {
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (data == nullptr && length > 0) return RESULT_ARGUMENT_NULL;
    const int result = Initialize();
    if (result < 0) return result;
    if (finished) return CCryptoService::MapError(CCryptoService::kErrorContextFinished);
    if (length > 0 && EVP_DigestUpdate(ContextOf(context), data, static_cast<size_t>(length)) != 1)
        return CCryptoService::MapError(CCryptoService::kErrorProviderInternal);
    return 0;
}

int CHashAlgorithm::TransformFinalBlock(unsigned char* out, int outLength) {
    const int result = Initialize();
    if (result < 0) return result;
    if (finished) return CCryptoService::MapError(CCryptoService::kErrorContextFinished);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned digestLength = 0;
    finished = true;
    if (EVP_DigestFinal_ex(ContextOf(context), digest, &digestLength) != 1)
        return CCryptoService::MapError(CCryptoService::kErrorProviderInternal);
    return KeepHash(digest, digestLength, out, outLength);
}

} // namespace Orvelle::Kiv
