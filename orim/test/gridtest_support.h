// Helpers of the grid tests: a pixel canvas with the drawing contexts a
// view hands its cells, a temporary resource folder with pictures, and a
// record source that also serves pictures.
#pragma once

#include "clFontManager.h"
#include "clPicture.h"
#include "eGridDataSource.h"
#include "eOSData.h"
#include "ePurse.h"
#include "eResourcePictures.h"
#include "eResources.h"
#include "graphics/grContext.h"
#include "graphics/grImage.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gridtest {

// White pixels under a bitmap context; the OS data carries it as both contexts.
class Canvas {
public:
    Canvas(int width, int height, unsigned fill = 0xFFFFFFFFu)
        : fWidth(width), fHeight(height), fPixels(size_t(width) * height, fill) {
        fContext = grContextCreateBitmap(fPixels.data(), width, height, width * 4);
        os.drawingContext = fContext;
    }
    ~Canvas() { grContextRelease(fContext); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    unsigned At(int x, int y) const { return fPixels[size_t(y) * fWidth + x]; }
    void Clear(unsigned fill = 0xFFFFFFFFu) { std::fill(fPixels.begin(), fPixels.end(), fill); }
    // How many pixels of the rectangle (inclusive) satisfy the test.
    template <class F> int Count(int l, int t, int r, int b, F f) const {
        int n = 0;
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x)
                if (f(At(x, y))) ++n;
        return n;
    }
    int CountColor(int l, int t, int r, int b, unsigned argb) const {
        return Count(l, t, r, b, [argb](unsigned p) { return p == argb; });
    }
    const std::vector<unsigned>& Pixels() const { return fPixels; }
    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    grContext* Context() const { return fContext; }

    eOSData os;

private:
    int fWidth, fHeight;
    std::vector<unsigned> fPixels;
    grContext* fContext = nullptr;
};

// A folder of its own, removed with its content.
class TempFolder {
public:
    TempFolder() {
        char name[] = "/tmp/orimgridXXXXXX";
        const char* made = mkdtemp(name);
        fPath = made ? made : "";
    }
    ~TempFolder() {
        std::error_code ec;
        if (!fPath.empty()) std::filesystem::remove_all(fPath, ec);
    }
    const std::string& Path() const { return fPath; }
    std::string File(const char* name) const { return fPath + "/" + name; }
    // A PNG of one colour (0xAARRGGBB), written into the folder.
    std::string WritePNG(const char* name, int width, int height, unsigned argb) const {
        grImageRef image = grImageCreate(width, height);
        grContext* c = grContextCreateForImage(image);
        grContextFillRect(c, grRect{0, 0, float(width), float(height)}, argb);
        grContextRelease(c);
        const std::string path = File(name);
        EXPECT_EQ(grImageWriteToFile(image, grImageFilePNG, path.c_str()), 0);
        grImageRelease(image);
        return path;
    }

private:
    std::string fPath;
};

// The application's shared objects, with the folder as resource folder.
struct PurseFixture {
    explicit PurseFixture(const std::string& folder) {
        resources.SetBasePaths(folder.c_str(), folder.c_str());
        pictures = std::make_unique<eResourcePictures>(&resources);
        purse.resources = &resources;
        purse.resourcePictures = pictures.get();
        purse.fontManager = &fonts;
    }
    eResources resources;
    std::unique_ptr<eResourcePictures> pictures;
    clFontManager fonts;
    ePurse purse;
};

// A picture of one colour, made in memory.
inline std::unique_ptr<clPicture> solid_picture(int width, int height, unsigned argb) {
    auto picture = std::make_unique<clPicture>();
    if (picture->Create(width, height, 0, nullptr, 1.0f) != 0) return nullptr;
    picture->DrawColor(zColor(argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF, argb >> 24),
                       zRect(width, height), false);
    return picture;
}

// Rows in a record; pictures by data id (the same for every row) and an
// optional multi-row selection. Counts the picture hand-backs.
class PictureSource : public eRecordDataSource {
public:
    void AddRows(int n) {
        zRecord rows;
        rows.Copy(Rows(), true, false);
        for (int i = 0; i < n; ++i)
            rows.AddChild(new zRecord);
        SetRecord(rows);
    }
    zRecord& Row(int i) { return *Rows().Child(unsigned(i)); }
    clPicture* Cursor_GetPictureBegin(unsigned dataID, clPicture*, void** token) override {
        auto it = pictures.find(dataID);
        if (token) *token = it == pictures.end() ? nullptr : it->second;
        ++begun;
        return it == pictures.end() ? nullptr : it->second;
    }
    void Cursor_GetPictureEnd(void*) override { ++ended; }
    void Select_Row(int row, bool on) override {
        if (multi) {
            if (on)
                selected.push_back(row);
            else
                std::erase(selected, row);
            return;
        }
        eRecordDataSource::Select_Row(row, on);
    }
    void Select_DeselectAll() override {
        selected.clear();
        eRecordDataSource::Select_DeselectAll();
    }
    bool Select_IsRow(int row) override {
        if (multi) return std::find(selected.begin(), selected.end(), row) != selected.end();
        return eRecordDataSource::Select_IsRow(row);
    }

    std::map<unsigned, clPicture*> pictures;
    bool multi = false;
    std::vector<int> selected;
    int begun = 0;
    int ended = 0;
};

} // namespace gridtest
