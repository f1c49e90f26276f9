#include "gxRtmpCredentials.h"

#include "keychain/Keychain.h"
#include "zBase64.h"
#include "zIDGenerator.h"
#include "zRecord.h"
#include "zString.h"
#include "zTean.h"

#include <string>
#include <vector>

namespace {

// The cipher key: the user name's first 16 bytes, zero-filled.
zTeanKey user_key(const char* user) {
    return zTeanKey(user ? user : "");
}

bool empty(const char* text) {
    return !text || !*text;
}

} // namespace

void FlashAuthAdobe::ProtectPassword(const char* user, const char* password, zString& out) {
    out = "";
    if (empty(password)) return;
    std::vector<char> bytes(password, password + std::char_traits<char>::length(password));
    zTean::Encode(bytes.data(), unsigned(bytes.size()), user_key(user));
    const int room = Base64encode_len(int(bytes.size()));
    if (room <= 0) return;
    std::vector<char> text(size_t(room), 0);
    Base64encode(text.data(), bytes.data(), int(bytes.size()));
    out = text.data();
}

void FlashAuthAdobe::RevealPassword(const char* user, const char* protectedText, zString& out) {
    out = "";
    if (empty(user) || empty(protectedText)) return;
    std::vector<char> bytes(size_t(Base64decode_len(protectedText)) + 1, 0);
    const int n = Base64decode(bytes.data(), protectedText);
    if (n <= 0) return;
    zTean::Decode(bytes.data(), unsigned(n), user_key(user));
    out = std::string(bytes.data(), size_t(n)).c_str();
}

int FlashAuthAdobe::StoreUsernamePassword(zRecord& record, const char* user, const char* password) {
    zString reference(record.AsCString(kCredentialKey, ""));
    if (empty(password)) {
        if (reference.Length() && !hkeychain::DeleteGenericPassword(kKeychainService, reference.Str()))
            return -1;
        record.RemoveVariable(kCredentialKey);
    } else {
        if (!reference.Length()) zIDGenerator::GenerateUUID(reference);
        if (!hkeychain::SetGenericPassword(kKeychainService, reference.Str(), password)) return -1;
        record.SetCString(kCredentialKey, reference.Str());
    }
    record.SetCString(kUserKey, user ? user : "");
    RemoveWriterPassword(record);
    return 0;
}

bool FlashAuthAdobe::GetPassword(const zRecord& record, zString& out) {
    out = "";
    const char* user = record.AsCString(kUserKey, "");
    if (record.ExistsName(kPasswordKey)) {
        RevealPassword(user, record.AsCString(kPasswordKey, ""), out);
        return out.Length() > 0;
    }
    const char* reference = record.AsCString(kCredentialKey, "");
    std::string password;
    if (empty(reference) || !hkeychain::FindGenericPassword(kKeychainService, reference, password))
        return false;
    out = password.c_str();
    return !password.empty();
}

bool FlashAuthAdobe::AddWriterPassword(zRecord& record) {
    const char* reference = record.AsCString(kCredentialKey, "");
    std::string password;
    if (empty(reference) || !hkeychain::FindGenericPassword(kKeychainService, reference, password))
        return false;
    zString text;
    ProtectPassword(record.AsCString(kUserKey, ""), password.c_str(), text);
    record.SetCString(kPasswordKey, text.Str());
    return true;
}

void FlashAuthAdobe::RemoveWriterPassword(zRecord& record) {
    record.RemoveVariable(kPasswordKey);
}
