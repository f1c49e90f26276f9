// The fault report: its exact text, written to disk (twice, whole each time)
// and sent to a report server listening on loopback.
#include "pellow_env.h"
#include "zDebugReport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string temp_path(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()))).string();
}

TEST(PellowDebugReport, TextOfReports) {
    pellowtest::BootCore();
    const std::string path = temp_path("pellow_report_");
    {
        zDebugReport report;
        report.BeginReport(z_fault_seg_fault, "grab thread");
        report.NewThreadBlock(7, true, "rpc renderer");
        report.CloseThreadBlock();
        report.EndReport();
        report.WriteToDisk(path.c_str());
        EXPECT_EQ(read_file(path), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                                   "<debugreport error=\"seg fault\" description=\"grab thread\">\n"
                                   "\t<thread id=\"7\" current=\"true\">\n"
                                   "\t</thread>\n"
                                   "</debugreport>");
    }
    {
        zDebugReport report;
        report.BeginReport(99, "x");
        z_debug_meta meta{nullptr, "1.0 (12)", 3600};
        report.SetMetaData(&meta);
        report.SetMetaData(nullptr);
        report.NewThreadBlock(0xFFFFFFFEu, false, nullptr);
        report.Frame(0x1234ABCDEF01ull, "gnRPC_Snapshot::Execute<A&B>");
        report.Frame(0x10, nullptr);
        report.CloseThreadBlock();
        report.EndReport();
        report.WriteToDisk(path.c_str());
        const std::string expected = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                                     "<debugreport error=\"unknown fault\" description=\"x\">\n"
                                     "<meta platform=\"unknown\" build=\"1.0 (12)\" uptime_secs=\"3600\" />\n"
                                     "\t<thread id=\"4294967294\" current=\"false\">\n"
                                     "\t\t<frame pc=\"0xabcdef01\">gnRPC_Snapshot::Execute&lt;A&amp;B&gt;</frame>\n"
                                     "\t\t<frame pc=\"0x00000010\">no name found</frame>\n"
                                     "\t</thread>\n"
                                     "</debugreport>";
        EXPECT_EQ(read_file(path), expected);
        // A second write holds the whole report again, not what follows the first.
        report.WriteToDisk(path.c_str());
        EXPECT_EQ(read_file(path), expected);
        report.WriteToDisk(nullptr);
        report.WriteToDisk("/nonexistent-folder/report.xml");
    }
    for (int type : {1, 2, 4, 0}) EXPECT_STRNE(zDebugReport::FaultText(type), "");
    EXPECT_STREQ(zDebugReport::FaultText(1), "assertion");
    EXPECT_STREQ(zDebugReport::FaultText(4), "okay");
    std::remove(path.c_str());
}

TEST(PellowDebugReport, LongSymbolIsCutWithoutSplittingAnEntity) {
    pellowtest::BootCore();
    const std::string path = temp_path("pellow_report_long_");
    zDebugReport report;
    report.Frame(1, (std::string(1021, 'a') + "&b").c_str()); // encoded: 1021 + "&amp;" + "b"
    report.WriteToDisk(path.c_str());
    const std::string text = read_file(path);
    EXPECT_EQ(text, "\t\t<frame pc=\"0x00000001\">" + std::string(1021, 'a') + "</frame>\n");
    std::remove(path.c_str());
}

// A report server: accepts one connection and keeps everything until the
// sender closes.
TEST(PellowDebugReport, SentToTheReportServer) {
    pellowtest::BootCore();
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::string received;
    std::thread server([&] {
        const int peer = accept(listener, nullptr, nullptr);
        if (peer < 0) return;
        char buffer[4096];
        for (ssize_t n; (n = read(peer, buffer, sizeof buffer)) > 0;) received.append(buffer, size_t(n));
        close(peer);
    });

    zDebugReport report;
    report.BeginReport(z_fault_assertion, "checked");
    report.NewThreadBlock(1, true, "main");
    report.Frame(0xdead, "main");
    report.CloseThreadBlock();
    report.EndReport();
    const std::string path = temp_path("pellow_report_sent_");
    report.WriteToDisk(path.c_str());
    const std::string body = read_file(path);
    std::remove(path.c_str());

    report.SetServer("127.0.0.1", ntohs(addr.sin_port));
    report.TransmitToServer();
    server.join();
    close(listener);
    EXPECT_EQ(received, "Content-Length: " + std::to_string(body.size()) + "\n" + body);

    // Nobody listening, or no server set: nothing happens, nothing hangs.
    zDebugReport quiet;
    quiet.BeginReport(4, "none");
    quiet.TransmitToServer();
    quiet.SetServer("127.0.0.1", ntohs(addr.sin_port));
    quiet.TransmitToServer();
}

} // namespace
