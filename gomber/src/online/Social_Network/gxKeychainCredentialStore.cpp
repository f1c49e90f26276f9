#include "Social_Network/gxKeychainCredentialStore.h"

#include "keychain/Keychain.h"

gxKeychainCredentialStore::gxKeychainCredentialStore(const char* service)
    : fService(service ? service : kDefaultService) {}

bool gxKeychainCredentialStore::Get(const char* name, std::string& value) {
    if (!name) return false;
    return hkeychain::FindGenericPassword(fService, name, value);
}

bool gxKeychainCredentialStore::Set(const char* name, const char* value) {
    if (!name) return false;
    return hkeychain::SetGenericPassword(fService, name, value ? value : "");
}

void gxKeychainCredentialStore::Remove(const char* name) {
    if (name) hkeychain::DeleteGenericPassword(fService, name);
}
