#include "Media/Mpeg4/CMpeg4UserData.h"

#include "CByteArray.h"
#include "Mpeg4TestFiles.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Orvelle::Kiv;
using namespace Mpeg4Test;

namespace {

CByteArray* Text(const char* text) {
    return new CByteArray(reinterpret_cast<const unsigned char*>(text), static_cast<int>(strlen(text)));
}

std::string StringOf(CByteArray* bytes) {
    return bytes == nullptr ? std::string()
                            : std::string(reinterpret_cast<char*>(bytes->GetData()), bytes->GetLength());
}

constexpr const char* kTitle = "com.apple.quicktime.title";

} // namespace

TEST(Mpeg4MetadataBoxes, TitleItemRoundTripsAndKeysMatchByPrefix) {
    auto* meta = new CMpeg4Metadata();
    EXPECT_EQ(meta->AddItem(kTitle, 1, nullptr), 0);
    CByteArray* title = Text("Evening news");
    EXPECT_EQ(meta->AddItem(kTitle, 1, title), 0);
    title->Release();
    Bytes bytes = WriteOut(meta);
    EXPECT_EQ(bytes.size(), meta->GetSize());
    meta->Release();

    auto* read = new CMpeg4Metadata(0, static_cast<uint32_t>(bytes.size()));
    ASSERT_GE(ReadBack(bytes, read), 0);
    ASSERT_EQ(read->GetKeys()->GetCount(), 1);
    EXPECT_EQ(read->GetKeys()->GetKey(0)->GetBoxType(), Code("mdta"));
    int32_t type = 0;
    CByteArray* value = nullptr;
    read->GetItem(kTitle, &type, &value);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(StringOf(value), "Evening news");
    ReleaseReference(value);
    read->GetItem("com.apple.quicktime.tit", &type, &value);
    EXPECT_EQ(type, 1); // the stored key begins with the asked name
    ReleaseReference(value);
    read->GetItem("com.apple.quicktime.title.more", &type, &value);
    EXPECT_EQ(type, -1);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(WriteOut(read), bytes);
    read->Release();

    // An 'ilst' with a 'skip' box between items; an item whose child is not 'data'.
    Bytes item = Box("\0\0\0\1", Box("data", {0, 0, 0, 1, 0, 0, 0, 0, 'x'}));
    Bytes list = Box("ilst", Join({Box("skip", {1, 2}), item}));
    auto* items = new CMpeg4MetadataItemList(0, static_cast<uint32_t>(list.size()));
    ASSERT_GE(ReadBack(list, items), 0);
    EXPECT_EQ(items->GetCount(), 1);
    items->Release();
    Bytes wrong = Box("ilst", Box("\0\0\0\1", Box("dat2", {0, 0, 0, 1, 0, 0, 0, 0})));
    auto* refused = new CMpeg4MetadataItemList(0, static_cast<uint32_t>(wrong.size()));
    EXPECT_EQ(ReadBack(wrong, refused), RESULT_UNEXPECTED);
    refused->Release();

    // The ISO form with a version word is misread and fails.
    Bytes iso = Box("meta", Join({Bytes{0, 0, 0, 0}, Box("hdlr", Bytes(25, 0))}));
    auto* isoMeta = new CMpeg4Metadata(0, static_cast<uint32_t>(iso.size()));
    EXPECT_LT(ReadBack(iso, isoMeta), 0);
    isoMeta->Release();
}

TEST(Mpeg4MetadataBoxes, UserDataItems) {
    auto* data = new CMpeg4UserData();
    CByteArray* text = Text("Title");
    EXPECT_EQ(data->AddTextItem(0xA96E616D, 0x15C7, text), 0);
    EXPECT_EQ(data->AddTextItem(0xA96E616D, 0x15C7, nullptr), RESULT_ARGUMENT_NULL);
    text->Release();
    Bytes bytes = WriteOut(data);
    EXPECT_EQ(bytes, Box("udta", Box("\xA9nam", {0, 5, 0x15, 0xC7, 'T', 'i', 't', 'l', 'e'})));
    data->Release();

    // Empty entry skipped, a short one cut, a 'meta' passed over, a zero word at the end.
    Bytes items = Join({Box("\xA9"
                            "cmt",
                            {0, 0, 0, 0, 0, 100, 0, 0, 'a', 'b', 'c'}),
                        Box("meta", {0, 0, 0, 0}), Box("XMP_", {9, 9}), Bytes{0, 0, 0, 0}});
    Bytes udta = Box("udta", items);
    auto* read = new CMpeg4UserData(0, static_cast<uint32_t>(udta.size()));
    ASSERT_GE(ReadBack(udta, read), 0);
    EXPECT_EQ(read->GetCount(), 2);
    CMpeg4UserDataTextItem* comment = read->GetTextItem(0xA9636D74);
    ASSERT_NE(comment, nullptr);
    ASSERT_EQ(comment->GetLanguageCount(), 1);
    uint16_t language = 0;
    CByteArray* got = nullptr;
    ASSERT_EQ(comment->GetLanguage(0, &language, &got), 0);
    EXPECT_EQ(StringOf(got), "abc");
    got->Release();
    comment->Release();
    CMpeg4UserDataItem* other = read->GetItem(Code("XMP_"));
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->IsTextItem());
    EXPECT_EQ(other->GetBytes(), (Bytes{9, 9}));
    other->Release();
    read->Release();

    // An entry left with no bytes at all is dropped, so the item writes and reads back alike.
    Bytes cut = Box("udta", Box("\xA9"
                                "s\x03\0",
                                {0, 0, 1, 0x90, 0, 9, 0, 0}));
    auto* cutRead = new CMpeg4UserData(0, static_cast<uint32_t>(cut.size()));
    ASSERT_GE(ReadBack(cut, cutRead), 0);
    Bytes cutWritten = WriteOut(cutRead);
    auto* cutAgain = new CMpeg4UserData(0, static_cast<uint32_t>(cutWritten.size()));
    ASSERT_GE(ReadBack(cutWritten, cutAgain), 0);
    EXPECT_EQ(WriteOut(cutAgain), cutWritten);
    cutAgain->Release();
    cutRead->Release();

    // A proxy item's time code: 23:59:59 frame 05, drop frame.
    Bytes mtdt(36, 0);
    mtdt[12] = 0x45;
    mtdt[13] = 0x59;
    mtdt[14] = 0x59;
    mtdt[15] = 0x23;
    Bytes vpdt = Box("udta", Box("vpdt", Join({Box("sign", {0, 0, 0, 1}), Box("mtdt", mtdt)})));
    auto* proxy = new CMpeg4UserData(0, static_cast<uint32_t>(vpdt.size()));
    ASSERT_GE(ReadBack(vpdt, proxy), 0);
    auto* item = static_cast<CMpeg4VelocityProxyUserDataItem*>(proxy->GetItem(Code("vpdt")));
    ASSERT_NE(item, nullptr);
    uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    item->GetTimeCode(&hours, &minutes, &seconds, &frames);
    EXPECT_EQ(hours & 0x3F, 0x23);
    EXPECT_EQ(minutes & 0x7F, 0x59);
    EXPECT_EQ(seconds & 0x7F, 0x59);
    EXPECT_EQ(frames & 0x3F, 0x05);
    EXPECT_TRUE(frames & 0x40);
    EXPECT_EQ(WriteOut(proxy), vpdt);
    item->Release();
    proxy->Release();
}
