// The traffic log: entry layout, truncation, separators, closing and the
// reference count.
#include "cLogger.h"

#include "http_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new httptest::BootEnv("logger"));

const std::string kLine(96, '-');

std::string LogPath(const char* name) {
    return httptest::g_dir + "/" + name;
}

TEST(cLogger, EntriesAreSeparatedAndCut) {
    const std::string path = LogPath("entries.txt");
    cLogger* log = new cLogger(path.c_str(), 100);
    ASSERT_TRUE(log->IsOpen());
    EXPECT_EQ(path, log->FilePath());
    const std::string sent(150, 's');
    log->Sent(sent.data(), int(sent.size()));
    log->Received("reply", 5);
    log->Error(-21302, "failed");
    log->Message(" NOTE ", nullptr);
    log->Sent(nullptr, 10);
    log->Separator(nullptr);
    log->Separator("odd");
    EXPECT_EQ(log->Release(), 0);

    const std::string dashes45(45, '-');
    std::string expected;
    expected += "\n" + dashes45 + " SENT " + dashes45 + "\n" + std::string(100, 's') +
                "\n\n... message truncated ....\n";
    expected += "\n" + std::string(43, '-') + " RECEIVED " + std::string(43, '-') + "\nreply";
    expected += "\n" + std::string(41, '-') + " ERROR -21302 " + std::string(41, '-') + "\nfailed";
    expected += "\n" + std::string(45, '-') + " NOTE " + std::string(45, '-') + "\n";
    expected += "\n" + dashes45 + " SENT " + dashes45 + "\n";
    expected += "\n" + kLine + "\n";
    expected += "\n" + std::string(46, '-') + "odd" + std::string(46, '-') + "\n";
    expected += "\n" + kLine;
    EXPECT_EQ(httptest::ReadFile(path), expected);
}

TEST(cLogger, SeparatorWidths) {
    struct Case {
        std::string title;
        size_t width;
    } cases[] = {
        {" SENT ", 96}, {"odd", 95}, {std::string(96, 't'), 96}, {std::string(120, 't'), 120}, {"", 96},
    };
    for (const Case& c : cases) {
        const std::string path = LogPath("widths.txt");
        cLogger* log = new cLogger(path.c_str(), 10);
        log->Separator(c.title.c_str());
        const std::string text = httptest::ReadFile(path);
        log->Release();
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.front(), '\n');
        EXPECT_EQ(text.back(), '\n');
        EXPECT_EQ(text.size() - 2, c.width) << c.title;
        EXPECT_NE(text.find(c.title), std::string::npos);
    }
}

TEST(cLogger, CloseWritesTheClosingLineOnceAndStartEmpties) {
    const std::string path = LogPath("close.txt");
    cLogger* log = new cLogger(path.c_str(), 10);
    log->Received("abc", 3);
    log->Close();
    log->Close();
    log->Received("ignored", 7); // closed: nothing is written
    EXPECT_FALSE(log->IsOpen());
    const std::string closed = httptest::ReadFile(path);
    ASSERT_GE(closed.size(), 101u);
    EXPECT_EQ(closed.substr(closed.size() - 101), "\nabc\n" + kLine);
    EXPECT_EQ(closed.find("ignored"), std::string::npos);

    EXPECT_EQ(log->Start(), 0);
    log->Received("new", 3);
    EXPECT_EQ(log->AddRef(), 2);
    EXPECT_EQ(log->Release(), 1);
    EXPECT_TRUE(log->IsOpen()); // a reference is still held
    EXPECT_EQ(httptest::ReadFile(path).find("abc"), std::string::npos);
    EXPECT_EQ(log->Release(), 0);
    const std::string received = "\n" + std::string(43, '-') + " RECEIVED " + std::string(43, '-') + "\n";
    EXPECT_EQ(httptest::ReadFile(path), received + "new\n" + kLine);
}

TEST(cLogger, RemoveFileAndUnwritablePath) {
    const std::string path = LogPath("gone.txt");
    cLogger* log = new cLogger(path.c_str(), 10);
    log->Close();
    EXPECT_EQ(log->RemoveFile(), 0);
    EXPECT_FALSE(httptest::Run("test -e '" + path + "' && echo there", nullptr).size() > 0);
    log->Release();

    cLogger* nowhere = new cLogger((httptest::g_dir + "/no/such/folder/log.txt").c_str(), 10);
    EXPECT_FALSE(nowhere->IsOpen());
    EXPECT_NE(nowhere->Start(), 0);
    nowhere->Sent("x", 1); // does nothing, harmlessly
    nowhere->Release();
}

} // namespace
