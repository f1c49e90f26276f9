// Pictures found by file name in an ordered list of folders, loaded once and shared.
#include "clPathPictureProvider.h"
#include "clPicture.h"
#include "picture_test_support.h"

#include "zString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

using namespace picture_test;

namespace {

void CopyFile(const std::string& from, const std::string& to) {
    FILE* in = fopen(from.c_str(), "rb");
    FILE* out = fopen(to.c_str(), "wb");
    ASSERT_TRUE(in && out);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        fwrite(buffer, 1, n, out);
    fclose(in);
    fclose(out);
}

uint32_t FirstPixel(clPicture* picture) {
    unsigned* p = nullptr;
    unsigned rowBytes = 0;
    if (!picture || picture->LockPixels(&p, &rowBytes) != 0) return 0xDEADBEEFu;
    uint32_t word = p[0];
    picture->UnlockPixels();
    return word;
}

// Two folders, both holding "a.png" (different pictures); only the second holds "b.png".
class clPathPictureProviderTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(system(("mkdir '" + root.Path("F1") + "' '" + root.Path("F2") + "'").c_str()), 0);
        CopyFile(DataPath("nine_3x3.png"), root.Path("F1/a.png")); // red first pixel
        CopyFile(DataPath("rgba_4x2.png"), root.Path("F2/a.png")); // red too: told apart by size
        CopyFile(DataPath("plain_6x4_96dpi.png"), root.Path("F2/b.png"));
        CopyFile(DataPath("corrupt.png"), root.Path("F1/c.png")); // unreadable in F1, good in F2
        CopyFile(DataPath("nine_3x3.png"), root.Path("F2/c.png"));
    }
    TempFolder root;
};

} // namespace

TEST_F(clPathPictureProviderTest, FoldersAreSearchedInOrderAndTheFirstReadWins) {
    zList<zString*> folders(nullptr);
    zString f1(root.Path("F1").c_str()), f2(root.Path("F2").c_str());
    folders.Append(&f1);
    folders.Append(nullptr); // skipped
    folders.Append(&f2);
    clPathPictureProvider provider(folders);
    struct Case {
        const char* name;
        int width; // 0: nothing found
    } cases[] = {{"a.png", 3}, {"b.png", 6}, {"c.png", 3}, {"missing.png", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clPicture* picture = provider.GetByURL(c.name);
        EXPECT_EQ(picture ? picture->Width() : 0, c.width);
        if (picture) {
            EXPECT_STREQ(picture->UniqueID(), c.name);
        }
    }
    EXPECT_EQ(provider.GetByURL(nullptr), nullptr);
    EXPECT_EQ(provider.UseCount("missing.png"), -1); // failures are not cached

    // Folders added later come last.
    clPathPictureProvider added(root.Path("F2").c_str());
    added.AddPath(root.Path("F1").c_str());
    clPicture* a = added.GetByURL("a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Width(), 4);
}

TEST_F(clPathPictureProviderTest, ANameIsLoadedOnceAndSharedUntilTheProviderGoes) {
    clPathPictureProvider provider(root.Path("F1").c_str());
    clPicture* first = provider.GetByURL("a.png");
    ASSERT_NE(first, nullptr);
    // A changed file is not read again.
    CopyFile(DataPath("plain_6x4_96dpi.png"), root.Path("F1/a.png"));
    clPicture* second = provider.GetByURL("a.png");
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->Width(), 3);
    EXPECT_EQ(provider.UseCount("a.png"), 2);

    provider.Return(first);
    provider.Return(second);
    EXPECT_EQ(provider.UseCount("a.png"), 0);
    provider.Return(first); // never below nothing
    EXPECT_EQ(provider.UseCount("a.png"), 0);
    // Still cached, still the same picture, still usable.
    EXPECT_EQ(provider.GetByURL("a.png"), first);
    EXPECT_EQ(FirstPixel(first), 0xFFFF0000u);
    EXPECT_EQ(provider.UseCount("a.png"), 1);

    // Only the cached picture itself is counted back, not another of the same name.
    clPicture stranger;
    stranger.SetUniqueID("a.png");
    provider.Return(&stranger);
    provider.Return(nullptr);
    EXPECT_EQ(provider.UseCount("a.png"), 1);
}

TEST_F(clPathPictureProviderTest, APathAsTheNameIsReadWhenNoFolderHoldsIt) {
    clPathPictureProvider provider(root.Path("F1").c_str());
    std::string absolute = root.Path("F2/b.png");
    clPicture* picture = provider.GetByURL(absolute.c_str());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 6);
    EXPECT_EQ(provider.GetByURL(absolute.c_str()), picture);
    // An existing file that is no picture gives nothing.
    EXPECT_EQ(provider.GetByURL(DataPath("not_an_image.png").c_str()), nullptr);
}

TEST_F(clPathPictureProviderTest, NamesAloneFindNothing) {
    clPathPictureProvider provider(root.Path("F1").c_str());
    EXPECT_EQ(provider.GetByName("a.png"), nullptr);
    EXPECT_EQ(provider.GetByName(nullptr), nullptr);
    clPictureProvider& asInterface = provider;
    EXPECT_NE(asInterface.GetByURL("a.png"), nullptr);
}
