// The movie-file registry before the application has given it a plug-in
// manager: a program of its own, so that no other test has given one.
#include "moAppFunctions.h"
#include "moFiles.h"
#include "moFormatsIterator.h"
#include "moMovie.h"
#include "moXIMovieFile.h"
#include "zRecord.h"

#include <gtest/gtest.h>

namespace {

class FakeApp : public moAppFunctions {
public:
    int DrawPlimResourceImage(int, void*, unsigned, int32_t, int32_t, int32_t) override { return 0; }
};

TEST(moFilesNoManagerTest, EverySearchAnswersNoManager) {
    FakeApp app;
    zRecord settings;
    moMovie* movie = nullptr;
    EXPECT_EQ(moFiles::LoadFile("/media/clip.mov", &movie, settings, app), -1014);
    EXPECT_EQ(moFiles::CreateMovieWithName(&movie, "Flash"), -1014);
    // A missing name is reported before the missing manager.
    EXPECT_EQ(moFiles::CreateMovieWithName(&movie, nullptr), -1018);
    EXPECT_EQ(moFiles::CreateMovie(&movie, 30), -1014);
    EXPECT_EQ(movie, nullptr);

    unsigned id = 0;
    EXPECT_EQ(moFiles::GetFormatID("mp4", &id), -1014);
    moXIMovieFile* file = nullptr;
    EXPECT_EQ(moFiles::GetMovieFileInterface("mp4", &file), -1014);
    EXPECT_EQ(moFiles::GetMovieFileInterface(nullptr, &file), -22);
    EXPECT_EQ(file, nullptr);
    EXPECT_FALSE(moFiles::IsOutputSupported("mp4", settings));
    void* out = nullptr;
    EXPECT_EQ(moFiles::QueryInterface("moXIQuickTimeUtils", &out), -1014);
    EXPECT_EQ(out, nullptr);
}

TEST(moFilesNoManagerTest, FormatsIteratorListsNothing) {
    moFormatsIterator* it = moFiles::CreateFormatIterator();
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->Init(), -1);
    EXPECT_TRUE(it->Done());
    mo_format format = {7, "kept", true};
    it->Current(format);
    it->Next();
    EXPECT_TRUE(it->Done());
    EXPECT_EQ(format.format_id, 7u);
    EXPECT_STREQ(format.format_name, "kept");
    EXPECT_TRUE(format.can_create);
    moFormatsIterator::Delete(it);
}

} // namespace
