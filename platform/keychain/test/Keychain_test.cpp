#include "keychain/Keychain.h"
#include "PrivateSecretService.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace hkeychain;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file store: no Secret Service (the bus address leads nowhere), a
// configuration folder of the test's own.
class KeychainFile : public ::testing::Test {
protected:
    void SetUp() override {
        char root[] = "/tmp/hkeychain-file-XXXXXX";
        ASSERT_NE(mkdtemp(root), nullptr);
        fRoot = root;
        const char* bus = getenv("DBUS_SESSION_BUS_ADDRESS");
        fHadBus = bus != nullptr;
        fBus = bus != nullptr ? bus : "";
        const char* config = getenv("XDG_CONFIG_HOME");
        fHadConfig = config != nullptr;
        fConfig = config != nullptr ? config : "";
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + fRoot + "/no-bus").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (fRoot + "/config").c_str(), 1);
    }
    void TearDown() override {
        fHadBus ? (void)setenv("DBUS_SESSION_BUS_ADDRESS", fBus.c_str(), 1)
                : (void)unsetenv("DBUS_SESSION_BUS_ADDRESS");
        fHadConfig ? (void)setenv("XDG_CONFIG_HOME", fConfig.c_str(), 1) : (void)unsetenv("XDG_CONFIG_HOME");
        system(("rm -rf '" + fRoot + "'").c_str());
    }
    std::string fRoot, fBus, fConfig;
    bool fHadBus = false, fHadConfig = false;
};

TEST_F(KeychainFile, StoresReplacesAndDeletesInAUserOnlyFile) {
    EXPECT_FALSE(UsesSecretService());
    EXPECT_EQ(FallbackFilePath(), fRoot + "/config/Halvane/keychain");

    std::string password = "unchanged";
    EXPECT_FALSE(FindGenericPassword("svc", "acct", password));
    EXPECT_EQ(password, "unchanged");
    EXPECT_TRUE(DeleteGenericPassword("svc", "acct")); // nothing there is not an error

    ASSERT_TRUE(SetGenericPassword("svc", "acct", "first secret"));
    ASSERT_TRUE(SetGenericPassword("svc", "other", "second"));
    struct stat st;
    ASSERT_EQ(stat(FallbackFilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((fRoot + "/config/Halvane").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(slurp(FallbackFilePath()).find("first secret"), std::string::npos)
        << "password laid open in the file";

    EXPECT_TRUE(FindGenericPassword("svc", "acct", password));
    EXPECT_EQ(password, "first secret");
    ASSERT_TRUE(SetGenericPassword("svc", "acct", "replaced"));
    EXPECT_TRUE(FindGenericPassword("svc", "acct", password));
    EXPECT_EQ(password, "replaced");
    EXPECT_FALSE(FindGenericPassword("svc2", "acct", password)) << "service and account both name the item";

    EXPECT_TRUE(DeleteGenericPassword("svc", "acct"));
    password = "kept";
    EXPECT_FALSE(FindGenericPassword("svc", "acct", password));
    EXPECT_EQ(password, "kept");
    EXPECT_TRUE(FindGenericPassword("svc", "other", password));
    EXPECT_EQ(password, "second");
}

TEST_F(KeychainFile, OddNamesAndPasswordsComeBackExactly) {
    struct Case {
        std::string service, account, password;
    } cases[] = {
        {"IP Camera @ 10.0.0.5", "http://10.0.0.5/onvif::admin", "p@ss word"},
        {"tabs\tand\nnewlines", "spaces  and = signs", "line1\nline2\r\n"},
        {"", "", ""},
        {"ünïcødé ☃", "/tmp/abc_tw_token_key.txt", std::string("nul\0inside", 10)},
        {"Halvane keychain 1", "a b c", "==="},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(SetGenericPassword(c.service, c.account, c.password)) << c.service;
    for (const Case& c : cases) {
        std::string password;
        EXPECT_TRUE(FindGenericPassword(c.service, c.account, password)) << c.service;
        EXPECT_EQ(password, c.password) << c.service;
    }
}

TEST_F(KeychainFile, DamagedFilesLoseNothingAndKeepWorking) {
    ASSERT_TRUE(SetGenericPassword("svc", "acct", "secret"));
    std::string path = FallbackFilePath();

    // A line that cannot be read is skipped, and kept when the file is written.
    {
        std::ofstream out(path, std::ios::app | std::ios::binary);
        out << "garbage line !!\n" << std::string("\0\1\2", 3) << "\n";
    }
    std::string password;
    EXPECT_TRUE(FindGenericPassword("svc", "acct", password));
    EXPECT_EQ(password, "secret");
    ASSERT_TRUE(SetGenericPassword("svc", "new", "x"));
    EXPECT_NE(slurp(path).find("garbage line !!\n"), std::string::npos);
    EXPECT_TRUE(FindGenericPassword("svc", "new", password));

    // A file not of this form is moved aside; the store starts again.
    std::string foreign = "not a keychain\nsvc acct secret\n";
    {
        std::ofstream out(path, std::ios::trunc | std::ios::binary);
        out << foreign;
    }
    EXPECT_FALSE(FindGenericPassword("svc", "acct", password));
    EXPECT_EQ(slurp(path + ".damaged"), foreign);
    ASSERT_TRUE(SetGenericPassword("svc", "acct", "again"));
    EXPECT_TRUE(FindGenericPassword("svc", "acct", password));
    EXPECT_EQ(password, "again");

    // A file opened to others is closed again before it is used.
    chmod(path.c_str(), 0644);
    EXPECT_TRUE(FindGenericPassword("svc", "acct", password));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(KeychainFile, ALinkInPlaceOfTheFileIsNotFollowed) {
    ASSERT_TRUE(SetGenericPassword("svc", "acct", "secret"));
    std::string target = fRoot + "/elsewhere";
    {
        std::ofstream out(target);
        out << "Halvane keychain 1\n";
    }
    std::string path = FallbackFilePath();
    unlink(path.c_str());
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    std::string password;
    EXPECT_FALSE(FindGenericPassword("svc", "acct", password));
    EXPECT_FALSE(SetGenericPassword("svc", "acct", "leak"));
    EXPECT_EQ(slurp(target), "Halvane keychain 1\n");
}

TEST(KeychainSecretService, StoresInTheSessionsSecretService) {
    PrivateSecretService bus;
    if (!bus.ready())
        FAIL() << "no Secret Service could be started (dbus-daemon, gnome-keyring-daemon)";
    ASSERT_TRUE(UsesSecretService());

    std::string password = "unchanged";
    EXPECT_FALSE(FindGenericPassword("Halvane test", "user::a b", password));
    EXPECT_EQ(password, "unchanged");
    ASSERT_TRUE(SetGenericPassword("Halvane test", "user::a b", "s3cret\nwith newline"));
    EXPECT_TRUE(FindGenericPassword("Halvane test", "user::a b", password));
    EXPECT_EQ(password, "s3cret\nwith newline");

    // Another program of the session sees the item, and no file was written.
    EXPECT_NE(PrivateSecretService::ItemsFoundByPeer("Halvane test", "user::a b")
                  .find("/org/freedesktop/secrets/collection/"),
              std::string::npos);
    struct stat st;
    EXPECT_NE(stat(FallbackFilePath().c_str(), &st), 0);

    ASSERT_TRUE(SetGenericPassword("Halvane test", "user::a b", "replaced"));
    EXPECT_TRUE(FindGenericPassword("Halvane test", "user::a b", password));
    EXPECT_EQ(password, "replaced");
    ASSERT_TRUE(SetGenericPassword("Halvane test", "second", "two"));

    EXPECT_TRUE(DeleteGenericPassword("Halvane test", "user::a b"));
    EXPECT_TRUE(DeleteGenericPassword("Halvane test", "user::a b"));
    EXPECT_FALSE(FindGenericPassword("Halvane test", "user::a b", password));
    EXPECT_EQ(PrivateSecretService::ItemsFoundByPeer("Halvane test", "user::a b").find("/collection/"),
              std::string::npos);
    EXPECT_TRUE(FindGenericPassword("Halvane test", "second", password));
    EXPECT_EQ(password, "two");
}

} // namespace
