// Account tokens kept through the keychain layer: in a user-only file when
// the session has no Secret Service, and in a real Secret Service on a private
// session bus.
#include <gtest/gtest.h>

#include "Social_Network/gxKeychainCredentialStore.h"
#include "keychain/Keychain.h"

#include "../../platform/keychain/test/PrivateSecretService.h"

#include <fstream>
#include <sstream>

namespace {

// Stores, reads back, replaces and removes two token items, and checks that
// the items do not leak into another service's names.
void ExerciseStore(gxKeychainCredentialStore& store) {
    const char* key = "/tmp/ABCD-1234_tw_token_key.txt";
    const char* secret = "/tmp/ABCD-1234_tw_token_secret.txt";
    std::string value = "unchanged";
    EXPECT_FALSE(store.Get(key, value));
    EXPECT_EQ(value, "unchanged");

    ASSERT_TRUE(store.Set(key, "12345-tokenKEY"));
    ASSERT_TRUE(store.Set(secret, "s3cr3t"));
    EXPECT_TRUE(store.Get(key, value));
    EXPECT_EQ(value, "12345-tokenKEY");
    EXPECT_TRUE(store.Get(secret, value));
    EXPECT_EQ(value, "s3cr3t");

    // The item lives under the store's service with its name as the account.
    std::string direct;
    EXPECT_TRUE(hkeychain::FindGenericPassword(store.Service(), key, direct));
    EXPECT_EQ(direct, "12345-tokenKEY");
    gxKeychainCredentialStore other("Another service");
    EXPECT_FALSE(other.Get(key, value));

    ASSERT_TRUE(store.Set(key, "replaced"));
    EXPECT_TRUE(store.Get(key, value));
    EXPECT_EQ(value, "replaced");
    ASSERT_TRUE(store.Set(key, nullptr));
    EXPECT_TRUE(store.Get(key, value));
    EXPECT_EQ(value, "");

    store.Remove(key);
    value = "kept";
    EXPECT_FALSE(store.Get(key, value));
    EXPECT_EQ(value, "kept");
    EXPECT_TRUE(store.Get(secret, value));
    store.Remove(secret);
    EXPECT_FALSE(store.Get(secret, value));

    EXPECT_FALSE(store.Get(nullptr, value));
    EXPECT_FALSE(store.Set(nullptr, "x"));
    store.Remove(nullptr);
}

TEST(gxKeychainCredentialStore, KeepsTokensInAUserOnlyFileWithoutASecretService) {
    char root[] = "/tmp/gxkeychain-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    const char* oldBus = getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* oldConfig = getenv("XDG_CONFIG_HOME");
    std::string savedBus = oldBus ? oldBus : "", savedConfig = oldConfig ? oldConfig : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", (std::string("unix:path=") + root + "/no-bus").c_str(), 1);
    setenv("XDG_CONFIG_HOME", root, 1);

    EXPECT_FALSE(hkeychain::UsesSecretService());
    gxKeychainCredentialStore store;
    ASSERT_TRUE(store.Set("/tmp/X_tw_token_key.txt", "visible-token-value"));
    std::ifstream in(hkeychain::FallbackFilePath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty());
    EXPECT_EQ(text.str().find("visible-token-value"), std::string::npos);
    store.Remove("/tmp/X_tw_token_key.txt");
    ExerciseStore(store);

    oldBus ? (void)setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1)
           : (void)unsetenv("DBUS_SESSION_BUS_ADDRESS");
    oldConfig ? (void)setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : (void)unsetenv("XDG_CONFIG_HOME");
    system((std::string("rm -rf '") + root + "'").c_str());
}

TEST(gxKeychainCredentialStore, KeepsTokensInTheSessionsSecretService) {
    PrivateSecretService bus;
    if (!bus.ready())
        FAIL() << "no Secret Service could be started (dbus-daemon, gnome-keyring-daemon)";
    ASSERT_TRUE(hkeychain::UsesSecretService());
    gxKeychainCredentialStore store;
    ExerciseStore(store);
    ASSERT_TRUE(store.Set("/tmp/Y_tw_token_key.txt", "in-the-service"));
    EXPECT_NE(
        PrivateSecretService::ItemsFoundByPeer("Halvane", "/tmp/Y_tw_token_key.txt").find("/collection/"),
        std::string::npos);
    struct stat st;
    EXPECT_NE(stat(hkeychain::FallbackFilePath().c_str(), &st), 0) << "token written to the file too";
}

} // namespace
