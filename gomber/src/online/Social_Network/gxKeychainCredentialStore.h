#pragma once

#include "gxCredentialStore.h"
#include "gxSocialNetwork.h"

#include <string>

// Account tokens kept in the user's keychain: one generic password per item,
// under the store's service name with the item's name as the account name.
class gxKeychainCredentialStore : public gxCredentialStore {
public:
    static constexpr const char* kDefaultService = "Halvane";

    explicit gxKeychainCredentialStore(const char* service = kDefaultService);

    bool Get(const char* name, std::string& value) override;
    bool Set(const char* name, const char* value) override;
    void Remove(const char* name) override;

    const std::string& Service() const { return fService; }

private:
    std::string fService;
};
