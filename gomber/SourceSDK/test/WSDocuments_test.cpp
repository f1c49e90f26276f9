#include "WSAuthenticationDialog.h"
#include "FFLog.h"
#include "WSPreferences.h"
#include "keychain/Keychain.h"
#include "WSSettings.h"

#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool Deserialize(WSSettings& record, const std::string& text) {
    return record.deserialize(text.c_str(), static_cast<int>(text.size()) + 1);
}

// A configuration folder of its own, so that passwords land in a keychain file the test owns.
class PrivateKeychain {
public:
    PrivateKeychain() {
        char pattern[] = "/tmp/netwell_keychain_XXXXXX";
        fRoot = mkdtemp(pattern);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        fOld = old ? old : "";
        fHadOld = old != nullptr;
        setenv("XDG_CONFIG_HOME", fRoot.c_str(), 1);
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        fBus = bus ? bus : "";
        fHadBus = bus != nullptr;
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    ~PrivateKeychain() {
        if (fHadOld)
            setenv("XDG_CONFIG_HOME", fOld.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        if (fHadBus) setenv("DBUS_SESSION_BUS_ADDRESS", fBus.c_str(), 1);
        std::error_code ignored;
        fs::remove_all(fRoot, ignored);
    }
    const std::string& Root() const { return fRoot; }

private:
    std::string fRoot, fOld, fBus;
    bool fHadOld = false, fHadBus = false;
};

std::string Serialized(WSPreferences& preferences) {
    int size = 0;
    char* text = preferences.serializeData(size);
    EXPECT_NE(text, nullptr);
    std::string out = text ? std::string(text, static_cast<size_t>(size)) : "";
    xmlFree(text);
    return out;
}

} // namespace

// The operator's OK and a close from a host thread at the same moment: the plug-in hears one
// answer, whichever came first.
TEST(WSAuthenticationDialogAnswers, AnOKAndACloseAtOnceAnswerOnce) {
    constexpr int kRounds = 200000;
    std::atomic<int> answers{0};
    const auto callback = [](WSAuthenticationDialog*, int, const std::string&, const std::string&, bool,
                             void* context) { ++*static_cast<std::atomic<int>*>(context); };
    std::unique_ptr<WSAuthenticationDialog> dialog;
    std::atomic<int> round{-1}, closed{0};
    // The host thread closes each round's dialog the moment the round begins.
    std::thread host([&] {
        for (int r = 0; r < kRounds; ++r) {
            while (round.load() < r) {
            }
            dialog->close();
            closed.store(r + 1);
        }
    });
    int wrong = 0;
    for (int r = 0; r < kRounds; ++r) {
        answers = 0;
        dialog = std::make_unique<WSAuthenticationDialog>(WSAuthenticationDialog::Texts{}, nullptr, callback,
                                                          &answers);
        dialog->show("", "", "", false);
        round.store(r);
        dialog->answer(WSAuthenticationDialog::kOK, "admin", "secret", true);
        while (closed.load() < r + 1) {
        }
        wrong += answers.load() != 1 || dialog->isOpen();
    }
    host.join();
    EXPECT_EQ(wrong, 0) << "rounds that did not answer exactly once";
}

TEST(WSSettings, ReadsParametersOfASettingsDocument) {
    WSSettings record;
    EXPECT_TRUE(Deserialize(record, "<settings>\n\t<parameter name=\"URI\" value=\"rtsp://cam/a\"/>\n"
                                    "\t<parameter name=\"Protocol\" value=\"1\"/>\n\t<other/>\n"
                                    "\t<parameter name=\"LiveStream\" value=\"true\"/>\n"
                                    "\t<parameter name=\"Protocol\" value=\"3\"/>\n</settings>"));
    EXPECT_EQ(record.uri(), "rtsp://cam/a");
    EXPECT_EQ(record.protocol(), 3) << "a later duplicate wins";
    EXPECT_TRUE(record.liveStream());
    EXPECT_FALSE(record.hasStreamOptions());
    struct Case {
        const char* text;
        bool read;
    } cases[] = {
        {"<settings/>", false},
        {"<settings></settings>", false},
        {"<source><parameter name=\"URI\" value=\"x\"/></source>", false},
        {"<settings><parameter name=\"URI\"/></settings>", false},
        {"not xml at all", false},
        {"<settings><parameter name=\"URI\" value=\"x\"/>", false},
        {"<settings><parameter value=\"x\"/><parameter name=\"URI\" value=\"y\"/></settings>", true},
    };
    for (const Case& c : cases) {
        WSSettings other;
        EXPECT_EQ(Deserialize(other, c.text), c.read) << c.text;
    }
}

TEST(WSSettings, ValuesKeepTheirMeaning) {
    WSSettings record;
    for (const char* text : {"TRUE", "1", "yes", ""}) {
        record.setValue("DisableTimestamps", text);
        EXPECT_FALSE(record.disableTimeStamps()) << text;
    }
    record.setValue("Protocol", "12abc");
    EXPECT_FALSE(record.hasProtocolSet()) << "a value that is not a number counts as absent";
    EXPECT_EQ(record.protocol(), 0);
    record.setValue("Protocol", "99999999999999");
    EXPECT_FALSE(record.hasProtocolSet());
    record.protocol(2);
    EXPECT_TRUE(record.hasProtocolSet());
    EXPECT_EQ(record.protocol(), 2);
}

TEST(WSSettings, WritesSortedParametersInTwoCalls) {
    WSSettings record;
    record.videoAttributes("mjpeg - 320x240 (4:3) @ 25.000 fps");
    record.uri("http://127.0.0.1/cam?a=1&b=\"2\"");
    record.audioAttributes("none");
    int length = 0;
    record.serialize(nullptr, length);
    ASSERT_GT(length, 1);
    std::string buffer(static_cast<size_t>(length), '#');
    int room = length - 1; // the bare text without room for its NUL: nothing is copied
    record.serialize(buffer.data(), room);
    EXPECT_EQ(room, length);
    EXPECT_EQ(buffer, std::string(static_cast<size_t>(length), '#'));
    room = length;
    record.serialize(buffer.data(), room);
    const std::string text(buffer.c_str());
    EXPECT_EQ(text.size() + 1, static_cast<size_t>(length));
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);
    const size_t audio = text.find("name=\"AudioAttributes\""), uri = text.find("name=\"URI\""),
                 video = text.find("name=\"VideoAttributes\"");
    ASSERT_NE(video, std::string::npos);
    EXPECT_LT(audio, uri);
    EXPECT_LT(uri, video);
    // What was written reads back the same.
    WSSettings again;
    ASSERT_TRUE(Deserialize(again, text));
    EXPECT_EQ(again.values(), record.values());
}

TEST(WSPreferences, ReadsTheDocumentByItsVersion) {
    PrivateKeychain keychain;
    WSPreferences preferences;
    const std::string version1 =
        "<WSPreferences Version=\"1.0\"><Netwell Enable_Auto_Detect=\"2\"/><Authentication>"
        "<Service Id=\"http://10.0.0.5/onvif\" Name=\"Lobby\" Type=\"ONVIF\" MAC=\"0:1:2:3:4:5\">"
        "<Username>admin</Username></Service><Service "
        "Id=\"http://10.0.0.6/\"/></Authentication></WSPreferences>";
    ASSERT_TRUE(preferences.loadPreferencesData(version1.c_str(), static_cast<int>(version1.size())));
    EXPECT_FLOAT_EQ(preferences.getPreferencesFileVersion(), 1.0f);
    EXPECT_FALSE(preferences.isONVIFEnabled());
    EXPECT_TRUE(preferences.isBonjourEnabled());
    ASSERT_EQ(preferences.getSavedServiceCount(), 1) << "a service without a user name is skipped";
    EXPECT_EQ(preferences.getServiceWithIndex(0), "http://10.0.0.5/onvif");
    EXPECT_EQ(preferences.getServiceWithIndex(1), "");
    EXPECT_EQ(preferences.getNameWithService("http://10.0.0.5/onvif"), "") << "names arrive with version 2.0";
    EXPECT_EQ(preferences.getMacAddressWithService("http://10.0.0.5/onvif"), "");

    preferences.resetPrefData();
    const std::string version3 =
        "<WSPreferences Version=\"3.0\"><Netwell/><Authentication>"
        "<Service Id=\"rtsp://10.0.0.8:554/\" Name=\"Door\" Type=\"Bonjour\" MAC=\"a:b:c:d:e:f\">"
        "<Username>guest</Username></Service></Authentication></WSPreferences>";
    ASSERT_TRUE(preferences.loadPreferencesData(version3.c_str(), static_cast<int>(version3.size())));
    EXPECT_EQ(preferences.discoveryFlags(), 0xffffu) << "the element without its attribute turns all on";
    EXPECT_EQ(preferences.getNameWithService("rtsp://10.0.0.8:554/"), "Door");
    EXPECT_EQ(preferences.getTypeWithService("rtsp://10.0.0.8:554/"), "Bonjour");
    EXPECT_EQ(preferences.getMacAddressWithService("rtsp://10.0.0.8:554/"), "a:b:c:d:e:f");

    // A newer version is not read; text that is not XML changes nothing.
    preferences.setEnableAll(false);
    const std::string newer =
        "<WSPreferences Version=\"4.5\"><Netwell Enable_Auto_Detect=\"3\"/></WSPreferences>";
    EXPECT_TRUE(preferences.loadPreferencesData(newer.c_str(), static_cast<int>(newer.size())));
    EXPECT_EQ(preferences.discoveryFlags(), 0u);
    EXPECT_FALSE(preferences.loadPreferencesData("<WSPreferences", 14));
    EXPECT_EQ(preferences.getSavedServiceCount(), 1);
    const std::string odd =
        "<WSPreferences Version=\"four\"><Netwell Enable_Auto_Detect=\"x\"/></WSPreferences>";
    EXPECT_TRUE(preferences.loadPreferencesData(odd.c_str(), static_cast<int>(odd.size())));
    EXPECT_EQ(preferences.discoveryFlags(), 0u) << "a value that is not a number is ignored";
}

// Files are read line by line and joined without their line ends: a document
// laid out over many lines (CR LF ends included) reads as one, and a user
// name broken over lines comes back without the breaks. A document without
// its discovery element leaves the switches as they were.
TEST(WSPreferences, FilesOverManyLinesAndDocumentsWithoutDiscovery) {
    PrivateKeychain keychain;
    const std::string path = keychain.Root() + "/laid_out.xml";
    {
        std::ofstream out(path, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
               "<WSPreferences\n  Version=\"3.0\">\r\n"
               "  <Netwell Enable_Auto_Detect=\"1\"/>\n"
               "  <Authentication>\n"
               "    <Service Id=\"http://10.0.0.7/onvif\"\n"
               "             MAC=\"0:1:2:3:4:6\" Name=\"Yard\" Type=\"ONVIF\">\r\n"
               "      <Username>ad\nmin</Username>\n"
               "    </Service>\n"
               "  </Authentication>\n"
               "</WSPreferences>\n";
    }
    WSPreferences preferences;
    ASSERT_TRUE(preferences.loadPreferencesFile(path));
    EXPECT_FLOAT_EQ(preferences.getPreferencesFileVersion(), 3.0f);
    EXPECT_EQ(preferences.discoveryFlags(), 1u);
    ASSERT_EQ(preferences.getSavedServiceCount(), 1);
    EXPECT_EQ(preferences.getNameWithService("http://10.0.0.7/onvif"), "Yard");
    std::string user, password;
    ASSERT_TRUE(preferences.getAuthenticationWithService("http://10.0.0.7/onvif", user, password));
    EXPECT_EQ(user, "admin") << "the line end inside the text is dropped";

    const std::string noDiscovery = "<WSPreferences Version=\"4.0\"><Authentication/></WSPreferences>";
    preferences.enableBonjour(true);
    ASSERT_TRUE(preferences.loadPreferencesData(noDiscovery.c_str(), static_cast<int>(noDiscovery.size())));
    EXPECT_EQ(preferences.discoveryFlags(), 3u) << "no discovery element: the switches stay";
    EXPECT_EQ(preferences.getSavedServiceCount(), 1) << "loading adds to what is there";

    // A document of another root is taken without changes; a stream that failed gives false.
    const std::string other =
        "<Preferences Version=\"1.0\"><Netwell Enable_Auto_Detect=\"0\"/></Preferences>";
    EXPECT_TRUE(preferences.loadPreferencesData(other.c_str(), static_cast<int>(other.size())));
    EXPECT_EQ(preferences.discoveryFlags(), 3u);
    EXPECT_FLOAT_EQ(preferences.getPreferencesFileVersion(), 4.0f);
    std::istringstream failed;
    failed.setstate(std::ios::failbit);
    EXPECT_FALSE(preferences.loadPreferencesStream(failed));
}

// What goes wrong is told in the plug-in's log: a document of a newer version
// (nothing of it read) and a password the keychain would not keep (the
// document is written all the same).
TEST(WSPreferences, NewerDocumentsAndKeychainFailuresAreLogged) {
    struct Lines : FFLogObserver {
        void receiveLog(const char* text, int level) override {
            std::lock_guard<std::mutex> hold(lock);
            seen.emplace_back(level, text);
        }
        bool Has(int level, const std::string& text) {
            std::lock_guard<std::mutex> hold(lock);
            return std::find(seen.begin(), seen.end(), std::make_pair(level, text)) != seen.end();
        }
        std::mutex lock;
        std::vector<std::pair<int, std::string>> seen;
    } lines;
    FFLog::registerObserver(&lines);
    PrivateKeychain keychain;
    WSPreferences preferences;
    const std::string newer = "<WSPreferences Version=\"4.5\"><Authentication><Service Id=\"a\">"
                              "<Username>u</Username></Service></Authentication></WSPreferences>";
    EXPECT_TRUE(preferences.loadPreferencesData(newer.c_str(), static_cast<int>(newer.size())));
    EXPECT_EQ(preferences.getSavedServiceCount(), 0);
    EXPECT_TRUE(lines.Has(kFFLogError, "Version Number 4.500 is Unhandled\n"));

    // A configuration folder that is a plain file: the keychain cannot store anything.
    const std::string blocked = keychain.Root() + "/not_a_folder";
    { std::ofstream(blocked) << "x"; }
    setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
    preferences.setONVIFServiceInfo("http://10.0.0.5/onvif", "", "Lobby", "ONVIF", "admin", "secret");
    const std::string text = Serialized(preferences);
    EXPECT_NE(text.find("<Username>admin</Username>"), std::string::npos) << text;
    EXPECT_TRUE(lines.Has(kFFLogWarning, "Failed to save new Password for service http://10.0.0.5/onvif\n"));
    FFLog::unregisterObserver(&lines);
}

TEST(WSPreferences, PasswordsGoToTheKeychainNotTheDocument) {
    PrivateKeychain keychain;
    WSPreferences preferences;
    const std::string empty = Serialized(preferences);
    EXPECT_NE(empty.find("<Netwell Enable_Auto_Detect=\"65535\"/>"), std::string::npos) << empty;
    EXPECT_NE(empty.find("<Authentication/>"), std::string::npos) << empty;

    preferences.setONVIFServiceInfo("http://10.0.0.5/onvif/device_service", "0:1a:9:0:0:1", "Lobby", "ONVIF",
                                    "admin", "pa55<word>");
    preferences.enableBonjour(false);
    const std::string text = Serialized(preferences);
    EXPECT_EQ(text.find("pa55"), std::string::npos) << text;
    EXPECT_NE(text.find("Version=\"4.0\""), std::string::npos);
    EXPECT_NE(text.find("Enable_Auto_Detect=\"65533\""), std::string::npos);
    const size_t id = text.find("Id=\""), mac = text.find("MAC=\""), name = text.find("Name=\""),
                 type = text.find("Type=\"");
    EXPECT_TRUE(id < mac && mac < name && name < type) << text;
    EXPECT_NE(text.find("<Username>admin</Username>"), std::string::npos);
    // Nothing of the password in any file the keychain wrote either.
    for (const auto& entry : fs::recursive_directory_iterator(keychain.Root())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path());
        std::stringstream content;
        content << file.rdbuf();
        EXPECT_EQ(content.str().find("pa55<word>"), std::string::npos) << entry.path();
    }

    // Read back through a file: the password comes from the keychain.
    const std::string path = keychain.Root() + "/prefs.xml";
    ASSERT_TRUE(preferences.serializeFile(path));
    WSPreferences again;
    ASSERT_TRUE(again.loadPreferencesFile(path));
    std::string user, password;
    ASSERT_TRUE(again.getAuthenticationWithService("http://10.0.0.5/onvif/device_service", user, password));
    EXPECT_EQ(user, "admin");
    EXPECT_EQ(password, "pa55<word>");
    EXPECT_FALSE(again.isBonjourEnabled());
    EXPECT_FALSE(again.getAuthenticationWithService("http://10.0.0.9/", user, password));
    EXPECT_FALSE(again.loadPreferencesFile(keychain.Root() + "/missing.xml"));
    std::string stored;
    ASSERT_TRUE(hkeychain::FindGenericPassword("IP Camera @ 10.0.0.5",
                                               "http://10.0.0.5/onvif/device_service::admin", stored));
    EXPECT_EQ(stored, "pa55<word>");
    EXPECT_EQ(WSAuthStorage::targetName("http://10.0.0.5:8080/onvif/device_service"),
              "IP Camera @ 10.0.0.5:8080");
    EXPECT_EQ(WSAuthStorage::targetName("rtsp://door.local"), "IP Camera @ door.local");
    EXPECT_EQ(WSAuthStorage::targetName("no address"), "IP Camera @ ");
}
