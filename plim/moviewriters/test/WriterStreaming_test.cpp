// RTMP publishing by the "Flash" writer to nginx with the RTMP module on
// loopback: what the server records is read back by ffprobe; servers that
// refuse, stay silent, reject the stream or go away give the writer's error
// codes, never success; the password never reaches a log. The bundles are
// loaded from the build tree, HALVANE_BINARY_DIR.
#include "MwHarness.h"
#include "mwSink.h"
#include "zBuffer.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zTrace.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

namespace {

using namespace mwtest;

const testing::Environment* const kBooted = testing::AddGlobalTestEnvironment(new BootedTestEnvironment);

constexpr const char* kKey = "showkey";
constexpr const char* kPassword = "pa55-Wurd-913";

std::string TraceLog() {
    zBuffer log;
    if (zTrace::GetCurrentLog(log) != 0) return {};
    return std::string(reinterpret_cast<const char*>(log.GetData()), log.GetSize());
}

// Everything written to standard error while it lives.
class StderrCapture {
public:
    explicit StderrCapture(const std::string& path) : file(path) {
        fflush(stderr);
        saved = dup(2);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrCapture() { Restore(); }
    std::string Restore() {
        if (saved >= 0) {
            fflush(stderr);
            dup2(saved, 2);
            close(saved);
            saved = -1;
        }
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string file;
    int saved = -1;
};

class QueueReports : public zObserver {
public:
    void HandleMessage(unsigned int what, zRecord* message, zRecord*, zRecord*) override {
        if (what != z4CC("Msta")) return;
        reports++;
        lastID = message->AsInt32("outputUniqueID", 0);
        lastQueue = message->AsDouble("queueSeconds", -1.0);
    }
    int reports = 0;
    int lastID = 0;
    double lastQueue = -1.0;
};

// Waits until ffprobe decodes that many frames from the server's recording.
bool RecordingHasFrames(const std::string& path, int frames) {
    for (int i = 0; i < 100; ++i) {
        int status = -1;
        Shell("test -s '" + path + "'", &status);
        if (status == 0 && DecodedFrames(path) == frames) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(RtmpPublish, TheServerRecordsTheStreamAndNoLogHoldsThePassword) {
    ASSERT_TRUE(LoadWriters());
    Folder folder;
    PublishCheck check(kKey);
    RtmpServer server(folder.Path("nginx"), check.port);
    ASSERT_GT(server.pid, 0);
    StderrCapture stderrText(folder.Path("stderr.txt"));

    zObserverHandler handler("queue reports");
    QueueReports reports;
    handler.AddObserver(&reports);
    Writer w;
    ASSERT_EQ(w.Create("Flash", Preset{}), 0);
    w.movie->SetStatisticsObserver(reports.ObserverID());
    zRecord output, errors;
    NetworkOutput(output, server.URL(), kKey);
    moOutputAccessor(&output).SetUsername("operator");
    moOutputAccessor(&output).SetPassword(kPassword);
    // A streaming service's connect arguments travel with the connect command.
    output.SetCString("flash_user_agent", "HalvaneTest/1.0");
    output.SetCString("rtmp_connection_param_type", "broadcaster");
    output.SetCString("rtmp_connection_param_application", "broadcaster");
    output.SetInt32("rtmp_connection_param_streamNamePrefix", 1234);
    output.SetCString("rtmp_connection_param_sessionId", "abc123");
    ASSERT_EQ(w.Start(output, errors), 0) << server.Log();
    EXPECT_TRUE(w.movie->IsOutputActive(moOutputAccessor::kNetworkStream));
    EXPECT_EQ(w.video->GetOutputUniqueID(moOutputAccessor::kNetworkStream), 22);
    constexpr int kFrames = 60;
    for (int n = 0; n < kFrames; ++n)
        ASSERT_EQ(w.WriteFrame(n, errors), 0) << "frame " << n;
    ASSERT_EQ(w.movie->FinishWriting(), 0);
    const std::string captured = stderrText.Restore();

    const std::string recording = server.Recording(kKey);
    ASSERT_TRUE(RecordingHasFrames(recording, kFrames)) << server.Log();
    server.Quit();
    auto v = Probe(recording, "v:0");
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["width"], "320");
    EXPECT_EQ(v["height"], "240");
    EXPECT_EQ(v["r_frame_rate"], "30/1");
    auto a = Probe(recording, "a:0");
    EXPECT_EQ(a["codec_name"], "aac");
    EXPECT_EQ(a["sample_rate"], "44100");
    EXPECT_EQ(a["channels"], "2");
    // The last video frame starts 59 frames after the first and lasts one frame.
    const std::string last =
        Shell("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 '" + recording +
              "' | tail -n 1");
    EXPECT_NEAR(std::atof(last.c_str()) + 1.0 / 30, 2.0, 1.0 / 30);
    EXPECT_EQ(check.asked.load(), 1);

    // The writer told the statistics observer how its send queue stood.
    while (handler.ObserveOneMessage() == 0) {
    }
    handler.RemoveObserver(reports.ObserverID());
    EXPECT_GE(reports.reports, 1);
    EXPECT_EQ(reports.lastID, 22);
    EXPECT_GE(reports.lastQueue, 0.0);

    const std::string trace = TraceLog();
    EXPECT_NE(trace.find("publishing to rtmp://127.0.0.1:"), std::string::npos) << trace;
    for (const std::string* log : {&trace, &captured}) {
        EXPECT_EQ(log->find(kPassword), std::string::npos) << *log;
        EXPECT_EQ(log->find("operator:"), std::string::npos) << *log;
    }
    EXPECT_EQ(server.Log().find(kPassword), std::string::npos);
}

// Takes each connection and closes it at once, as a server going down does.
class DroppingServer {
public:
    DroppingServer()
        : fThread([this] {
              for (;;) {
                  const int connection = accept(fListening.fd, nullptr, nullptr);
                  if (connection >= 0) close(connection);
                  if (connection < 0 || fStop) return;
              }
          }) {}
    ~DroppingServer() {
        fStop = true;
        shutdown(fListening.fd, SHUT_RDWR); // wakes the accept
        fThread.join();
    }
    int Port() const { return fListening.port; }

private:
    SilentServer fListening;
    std::atomic<bool> fStop{false};
    std::thread fThread;
};

struct Refusal {
    const char* what;
    int expected;
};

class RtmpRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(RtmpRefusal, StartingGivesTheErrorAndNoOutput) {
    ASSERT_TRUE(LoadWriters());
    const std::string what = GetParam().what;
    Folder folder;
    PublishCheck check(kKey);
    std::unique_ptr<RtmpServer> server;
    SilentServer silent;
    std::unique_ptr<DroppingServer> dropping;
    zRecord output, errors;
    if (what == "dropped") {
        dropping = std::make_unique<DroppingServer>();
        NetworkOutput(output, "rtmp://127.0.0.1:" + std::to_string(dropping->Port()) + "/live", kKey);
    } else if (what == "refused") {
        NetworkOutput(output, "rtmp://127.0.0.1:" + std::to_string(FreePort()) + "/live", kKey);
    } else if (what == "unknown host") {
        NetworkOutput(output, "rtmp://no-such-host.invalid/live", kKey);
    } else if (what == "silent") {
        NetworkOutput(output, "rtmp://127.0.0.1:" + std::to_string(silent.port) + "/live", kKey);
        moOutputAccessor(&output).SetMilliTimeout(700);
    } else {
        server = std::make_unique<RtmpServer>(folder.Path("nginx"), check.port);
        ASSERT_GT(server->pid, 0);
        NetworkOutput(output, server->URL(), "wrongkey");
        if (what == "wrong key with credentials") {
            moOutputAccessor(&output).SetUsername("operator");
            moOutputAccessor(&output).SetPassword(kPassword);
        }
    }
    Writer w;
    ASSERT_EQ(w.Create("Flash", Preset{}), 0);
    StderrCapture stderrText(folder.Path("stderr.txt"));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(w.Start(output, errors), GetParam().expected);
    EXPECT_EQ(stderrText.Restore().find(kPassword), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8))
        << "the deadline was not kept";
    EXPECT_FALSE(w.movie->IsOutputActive(moOutputAccessor::kNetworkStream));
    EXPECT_EQ(w.video->GetOutputUniqueID(moOutputAccessor::kNetworkStream), 0);
    if (server) {
        EXPECT_EQ(check.asked.load(), 1) << "the server never asked about the stream";
    }
    EXPECT_EQ(TraceLog().find(kPassword), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Servers, RtmpRefusal,
                         testing::Values(Refusal{"refused", -4018}, Refusal{"unknown host", -4018},
                                         Refusal{"dropped", -4018}, Refusal{"silent", -4025},
                                         Refusal{"wrong key", -4019},
                                         Refusal{"wrong key with credentials", -4023}),
                         [](const testing::TestParamInfo<Refusal>& info) {
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

// A "Flash" writer of the default preset and a server of the test's own that takes its key.
struct Publishing {
    Folder folder;
    PublishCheck check{kKey};
    RtmpServer server{folder.Path("nginx"), check.port};
    Writer w;
};

TEST(RtmpPublish, AServerThatGoesAwayIsReportedWhileTheRecordingGoesOn) {
    ASSERT_TRUE(LoadWriters());
    Publishing p;
    Folder& folder = p.folder;
    RtmpServer& server = p.server;
    Writer& w = p.w;
    ASSERT_GT(server.pid, 0);
    ASSERT_EQ(w.Create("Flash", Preset{}), 0);
    zRecord network, file, errors;
    NetworkOutput(network, server.URL(), kKey, 22);
    FileOutput(file, folder.Path("backup.mp4"), 11);
    ASSERT_EQ(w.Start(network, errors), 0);
    ASSERT_EQ(w.Start(file, errors), 0);
    int n = 0;
    for (; n < 30; ++n)
        ASSERT_EQ(w.WriteFrame(n, errors), 0) << "frame " << n;

    server.Kill();
    int failure = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (failure == 0 && std::chrono::steady_clock::now() < until) {
        failure = w.WriteFrame(n++, errors);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(failure, -1301);
    EXPECT_EQ(errors.AsInt32("network_unique_id", 0), 22);
    EXPECT_EQ(errors.AsInt32("file_unique_id", 0), 0);
    EXPECT_TRUE(w.video->OutputDoesAutoReconnectOnError(failure));

    // Stopping the lost output does not report its failure again; the recording carries on.
    zRecord stopErrors;
    EXPECT_EQ(w.Stop(network, stopErrors), 0);
    EXPECT_FALSE(w.movie->IsOutputActive(moOutputAccessor::kNetworkStream));
    EXPECT_TRUE(w.movie->IsOutputActive(moOutputAccessor::kFileRecording));
    zRecord laterErrors;
    const int total = n + 15;
    for (; n < total; ++n)
        ASSERT_EQ(w.WriteFrame(n, laterErrors), 0) << "frame " << n;
    ASSERT_EQ(w.movie->FinishWriting(), 0);
    EXPECT_EQ(DecodedFrames(folder.Path("backup.mp4")), total);
}

TEST(RtmpPublish, AStreamThatJoinsALongRecordingSendsItsPictures) {
    ASSERT_TRUE(LoadWriters());
    Publishing p;
    ASSERT_GT(p.server.pid, 0);
    Writer& w = p.w;
    ASSERT_EQ(w.Create("Flash", Preset{}), 0);
    zRecord file, network, errors;
    FileOutput(file, p.folder.Path("long.mp4"));
    ASSERT_EQ(w.Start(file, errors), 0);
    // Further into the recording than a network queue may ever lag behind.
    const int joined = int((mwSink::kMaxQueueSeconds + 2) * 30);
    int n = 0;
    for (; n < joined; ++n)
        ASSERT_EQ(w.WriteFrame(n, errors), 0) << "frame " << n;
    NetworkOutput(network, p.server.URL(), kKey);
    ASSERT_EQ(w.Start(network, errors), 0) << p.server.Log();
    constexpr int kStreamed = 45;
    for (; n < joined + kStreamed; ++n)
        ASSERT_EQ(w.WriteFrame(n, errors), 0) << "frame " << n;
    ASSERT_EQ(w.movie->FinishWriting(), 0);
    EXPECT_TRUE(RecordingHasFrames(p.server.Recording(kKey), kStreamed))
        << DecodedFrames(p.server.Recording(kKey)) << " frames reached the server\n"
        << p.server.Log();
    EXPECT_EQ(DecodedFrames(p.folder.Path("long.mp4")), n);
}

TEST(RtmpPublish, AServerThatStopsReadingIsGivenUpAfterItsTimeout) {
    ASSERT_TRUE(LoadWriters());
    Folder folder;
    PublishCheck check(kKey);
    RtmpServer server(folder.Path("nginx"), check.port);
    ASSERT_GT(server.pid, 0);
    Preset p;
    p.width = 1280;
    p.height = 720;
    p.videoKbps = 12000;
    p.noise = true;
    Writer w;
    ASSERT_EQ(w.Create("Flash", p), 0);
    zRecord output, errors;
    NetworkOutput(output, server.URL(), kKey);
    moOutputAccessor(&output).SetMilliTimeout(1500);
    ASSERT_EQ(w.Start(output, errors), 0);
    ASSERT_EQ(kill(server.pid, SIGSTOP), 0);
    int failure = 0;
    int n = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (failure == 0 && std::chrono::steady_clock::now() < until)
        failure = w.WriteFrame(n++, errors);
    kill(server.pid, SIGCONT);
    EXPECT_EQ(failure, -1301) << "after " << n << " frames";
    EXPECT_EQ(errors.AsInt32("network_unique_id", 0), 22);
    // Ending the movie does not wait for the stalled server either.
    const auto finishing = std::chrono::steady_clock::now();
    w.movie->FinishWriting();
    EXPECT_LT(std::chrono::steady_clock::now() - finishing, std::chrono::seconds(5));
}

TEST(RtmpPublish, RefusalsAreNotRetriedButLostServersAre) {
    ASSERT_TRUE(LoadWriters());
    Writer w;
    ASSERT_EQ(w.Create("Flash", Preset{}), 0);
    struct Case {
        int code;
        bool retried;
    };
    for (const Case& c : {Case{-1301, true}, Case{-4018, true}, Case{-4025, true}, Case{-4019, false},
                          Case{-4023, false}, Case{-1302, false}}) {
        EXPECT_EQ(w.video->OutputDoesAutoReconnectOnError(c.code), c.retried) << c.code;
        EXPECT_EQ(w.audio->OutputDoesAutoReconnectOnError(c.code), c.retried) << c.code;
    }
}

} // namespace
