// The output error alert's two texts for every code, from a table of our own
// and from the application's shipped table.
#include <gtest/gtest.h>

#include "ePatois.h"
#include "gxOutputErrors.h"
#include "zRecord.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Codes whose first text is their key's text as it stands.
const struct {
    int code;
    const char* key;
} kPlainCodes[] = {
    {-61301, "virtual_camera_out_access_denied"},
    {-4025, "flash_publish_timeout"},
    {-4023, "flash_cannot_authenticate"},
    {-4018, "flash_cannot_connect"},
    {-1302, "flash_x264_out_of_memory"},
    {-1301, "flash_dropped_connection"},
    {-1253, "output_disk_full"},
    {-1217, "wmv_server_connection_reset"},
    {-1216, "wmv_server_timed_out"},
    {-1215, "wmv_server_bad_request"},
    {-1214, "wmv_server_busy"},
    {-1213, "wmv_server_no_connection"},
    {-1212, "wmv_server_resource_gone"},
    {-1208, "wmv_server_invalid_push_point"},
    {-1207, "wmv_server_not_found"},
    {-1206, "wmv_server_push_cant_connect"},
    {-1205, "wmv_server_incompat_push"},
    {-1204, "wmv_server_no_resource"},
    {-1203, "wmv_server_invalid_name"},
    {-1202, "wmv_server_unavailable"},
    {-1201, "wmv_access_denied"},
    {-1200, "wmv_server_push_no_pull_sink"},
    {-1115, "output_rtsp_bad_path"},
    {-1114, "output_rtsp_send_failure"},
    {-1111, "output_internal_server_init_err"},
    {-1110, "output_rtsp_forbidden"},
    {-1107, "output_parse_error"},
    {-1102, "output_authorize_failed"},
    {-1101, "output_precondition_failed"},
    {-1029, "p_destination_has_no_presets"},
    {-1028, "p_replay_destination_folder_doesnt_exist"},
    {-1006, "output_couldnt_create_file_access_denied"},
    {-1002, "output_couldnt_open_packetizer"},
    {-1001, "output_couldnt_create_file"},
    {-20, "output_couldnt_connect"},
    {-19, "output_no_host_lookup"},
    {-14, "output_connection_timedout"},
};

// The keys whose texts are formats or chosen by the record.
const char* const kOtherKeys[] = {"flash_publish_failed",      "flash_publish_failed_mogulus",
                                  "output_connection_refused", "output_internal_server_port_err",
                                  "output_rtsp_err",           "output_unknown_err",
                                  "destination_error_msg",     "error_code_msg"};

const char* const kServicePrefix = "rtmp://publish.service.test/";
const char* const kServiceBackupPrefix = "rtmp://backup.service.test/";

struct Fields {
    std::optional<int> port = std::nullopt;
    std::optional<std::string> destination = std::nullopt;
    std::optional<std::string> sdkError = std::nullopt;
    std::optional<int> rtspCode = std::nullopt;
    std::optional<std::string> rtspMessage = std::nullopt;
};

std::pair<std::string, std::string> fill(int code, const Fields& f) {
    zRecord record;
    if (f.port) record.SetInt32("port", *f.port);
    if (f.destination) record.SetCString("destination", f.destination->c_str());
    if (f.sdkError) record.SetCString("output_sdk_error", f.sdkError->c_str());
    if (f.rtspCode) record.SetInt32("rtsp:error_code", *f.rtspCode);
    if (f.rtspMessage) record.SetCString("rtsp:error_message", f.rtspMessage->c_str());
    gxOutputErrors::FillErrorRecordForCode(code, record);
    return {record.AsCString("first_error", "<none>"), record.AsCString("second_error", "<none>")};
}

class OutputErrorsTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gxouterr_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        gxOutputErrors::SetServicePublishPrefixes(kServicePrefix, kServiceBackupPrefix);
    }
    void TearDown() override {
        // The tables and the prefixes are the process's: later tests get the defaults again.
        ePatois::Startup();
        gxOutputErrors::SetServicePublishPrefixes(nullptr, nullptr);
        fs::remove_all(dir);
    }
    // Our own English table: plain keys read "text of <key>", the others as below.
    void LoadOwnTable() {
        std::ofstream out(dir / "patois_common_en.xml");
        out << "<patois><language id='en'>\n";
        for (const auto& c : kPlainCodes)
            out << "<" << c.key << " s='text of " << c.key << "' />\n";
        out << "<flash_publish_failed s='publish failed' />\n"
               "<flash_publish_failed_mogulus s='service publish failed' />\n"
               "<output_connection_refused s='refused on port %d' />\n"
               "<output_internal_server_port_err s='server port %d busy' />\n"
               "<output_rtsp_err s='server said %s (%ld)' />\n"
               // A translation with a stray conversion: it stays as written.
               "<output_unknown_err s='unknown error %d, 100%% sure, %s left' />\n"
               "<destination_error_msg s='at %s' />\n"
               "<error_code_msg s='code %d' />\n"
               "<Plugin_says_no s='the plug-in said no' />\n"
               "</language></patois>\n";
        out.close();
        LoadTable((dir / "patois_common_en").string());
    }
    static void LoadTable(const std::string& base) {
        zRecord info;
        info.SetCString("name", "Halvane");
        ePatois::Default()->Initialize(info, base.c_str());
        ePatois::Default()->LoadLanguage("en");
    }
    fs::path dir;
};

TEST_F(OutputErrorsTest, EveryPlainCodeGivesItsKeysTextAndTheCode) {
    LoadOwnTable();
    for (const auto& c : kPlainCodes) {
        const auto [first, second] = fill(c.code, {});
        EXPECT_EQ(first, std::string("text of ") + c.key + " [" + std::to_string(c.code) + "]") << c.code;
        EXPECT_EQ(second, "code " + std::to_string(c.code)) << c.code;
    }
}

TEST_F(OutputErrorsTest, RecordFieldsChooseAndFillTheTexts) {
    LoadOwnTable();
    const std::string service = std::string(kServicePrefix) + "live/key";
    const struct {
        const char* what;
        int code;
        Fields fields;
        const char* first;
        const char* second;
    } cases[] = {
        {"refused, default port", -21, {}, "refused on port 554 [-21]", "code -21"},
        {"refused, own port", -21, {.port = 8554}, "refused on port 8554 [-21]", "code -21"},
        {"internal server port", -1112, {.port = 8554}, "server port 7070 busy [-1112]", "code -1112"},
        {"plug-in, no message", -61302, {}, "Unknown Error [-61302]", "code -61302"},
        {"plug-in, empty message", -61302, {.sdkError = ""}, "Unknown Error [-61302]", "code -61302"},
        {"plug-in, localised message",
         -61302,
         {.sdkError = "Plugin_says_no"},
         "the plug-in said no [-61302]",
         "code -61302"},
        {"plug-in message is no format",
         -61302,
         {.sdkError = "bad %s%n%d"},
         "bad %s%n%d [-61302]",
         "code -61302"},
        {"service publish point",
         -4019,
         {.destination = service},
         "service publish failed [-4019]",
         "at rtmp://publish.service.test/live/key"},
        {"service backup point",
         -4020,
         {.destination = std::string(kServiceBackupPrefix) + "x"},
         "service publish failed [-4020]",
         "at rtmp://backup.service.test/x"},
        {"other server",
         -4019,
         {.destination = "rtmp://other.example/live"},
         "publish failed [-4019]",
         "at rtmp://other.example/live"},
        {"prefix compared with case",
         -4020,
         {.destination = "RTMP://PUBLISH.SERVICE.TEST/live"},
         "publish failed [-4020]",
         "at RTMP://PUBLISH.SERVICE.TEST/live"},
        {"shorter than the prefix",
         -4019,
         {.destination = "rtmp://publish.service"},
         "publish failed [-4019]",
         "at rtmp://publish.service"},
        {"no destination", -4020, {}, "publish failed [-4020]", "code -4020"},
        {"empty destination", -4020, {.destination = ""}, "publish failed [-4020]", "code -4020"},
        {"server answer",
         -5,
         {.rtspCode = 404, .rtspMessage = "Not Found"},
         "server said Not Found (404)",
         "code -5"},
        {"status without text", -5, {.rtspCode = 404}, "unknown error -5, 100% sure, %s left", "code -5"},
        {"text without status",
         -5,
         {.rtspCode = 0, .rtspMessage = "Not Found"},
         "unknown error -5, 100% sure, %s left",
         "code -5"},
        {"code in a gap of the table", -1113, {}, "unknown error -1113, 100% sure, %s left", "code -1113"},
        {"server answer is no format",
         -1109,
         {.destination = "d %s", .rtspCode = 500, .rtspMessage = "%s%n"},
         "server said %s%n (500)",
         "at d %s"},
    };
    for (const auto& c : cases) {
        const auto [first, second] = fill(c.code, c.fields);
        EXPECT_EQ(first, c.first) << c.what;
        EXPECT_EQ(second, c.second) << c.what;
    }
}

TEST_F(OutputErrorsTest, KeysMissingFromTheTablesShowAsThemselves) {
    ePatois::Startup(); // no table at all
    const struct {
        int code;
        Fields fields;
        const char* first;
        const char* second;
    } cases[] = {
        {-1253, {}, "output_disk_full [-1253]", "error_code_msg"},
        {-21, {.destination = "rtmp://a/b"}, "output_connection_refused [-21]", "destination_error_msg"},
        {-4019,
         {.destination = kServicePrefix},
         "flash_publish_failed_mogulus [-4019]",
         "destination_error_msg"},
        {-5, {.rtspCode = 401, .rtspMessage = "Unauthorized"}, "output_rtsp_err", "error_code_msg"},
        {-5, {}, "output_unknown_err", "error_code_msg"},
    };
    for (const auto& c : cases) {
        const auto [first, second] = fill(c.code, c.fields);
        EXPECT_EQ(first, c.first) << c.code;
        EXPECT_EQ(second, c.second) << c.code;
    }
}

TEST_F(OutputErrorsTest, ThePrefixesComeFromTheDeploymentSetting) {
    LoadOwnTable();
    setenv("HALVANE_LIVE_SERVICE_PUBLISH_PREFIXES", "  rtmp://a.test/one \t rtmp://b.test/two ", 1);
    gxOutputErrors::SetServicePublishPrefixes(nullptr, nullptr);
    EXPECT_EQ(fill(-4019, {.destination = "rtmp://a.test/one/k"}).first, "service publish failed [-4019]");
    EXPECT_EQ(fill(-4019, {.destination = "rtmp://b.test/two/k"}).first, "service publish failed [-4019]");
    EXPECT_EQ(fill(-4019, {.destination = std::string(kServicePrefix) + "k"}).first,
              "publish failed [-4019]");
    // Read once: a later change of the environment alone changes nothing.
    setenv("HALVANE_LIVE_SERVICE_PUBLISH_PREFIXES", "rtmp://c.test/", 1);
    EXPECT_EQ(fill(-4019, {.destination = "rtmp://c.test/k"}).first, "publish failed [-4019]");
    // Unset, nothing is the service's, not even an empty destination prefix.
    unsetenv("HALVANE_LIVE_SERVICE_PUBLISH_PREFIXES");
    gxOutputErrors::SetServicePublishPrefixes(nullptr, nullptr);
    EXPECT_EQ(fill(-4019, {.destination = "rtmp://a.test/one/k"}).first, "publish failed [-4019]");
}

TEST_F(OutputErrorsTest, TheApplicationsTableHasEveryText) {
    const fs::path resources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";
    ASSERT_TRUE(fs::exists(resources / "patois_common_en.xml"))
        << "the application's resources are not built";
    LoadTable((resources / "patois_common_en").string());
    for (const auto& c : kPlainCodes)
        EXPECT_STRNE(ePatois::Lookup(c.key), c.key);
    for (const char* key : kOtherKeys)
        EXPECT_STRNE(ePatois::Lookup(key), key);
    const auto [first, second] = fill(-21, {.port = 1935, .destination = "rtmp://example.test/live"});
    EXPECT_EQ(first, "The connection to port 1935 was refused. [-21]");
    EXPECT_EQ(second, "Destination: rtmp://example.test/live");
    EXPECT_EQ(fill(-1104, {.rtspCode = 453, .rtspMessage = "Not Enough Bandwidth"}).first,
              "The server answered: Not Enough Bandwidth (453).");
}

} // namespace
