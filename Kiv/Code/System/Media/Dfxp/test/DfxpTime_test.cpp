#include "Media/Dfxp/CDfxpData.h"
#include "Media/Dfxp/CDfxpTimeExpression.h"

#include "CString.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <string>

using namespace Orvelle::Kiv;

namespace dfxp_time_test {

RObject<CDfxpData> Data(int timeScale, int frameDuration, bool dropFrame) {
    RObject<CDfxpData> data(new CDfxpData());
    data->timeScale = timeScale;
    data->frameDuration = frameDuration;
    data->dropFrame = dropFrame;
    return data;
}

struct TextCase {
    int timeScale;
    int frameDuration;
    bool dropFrame;
    const char* text;
    long long frames;
    const char* written;
};

TEST(DfxpTimeExpression, ReadsClockTimesTimeCodesAndOffsets) {
    const TextCase cases[] = {
        // Clock times convert at the integer part of the rate, time codes at whole frames per second.
        {30000, 1001, false, "00:00:10.0", 290, "00:00:09:20"},
        {30000, 1001, false, "00:00:10:00", 300, "00:00:10:00"},
        {30000, 1001, false, "00:00:01.000", 29, "00:00:00:29"},
        {30, 1, false, "00:00:01.000", 30, "00:00:01:00"},
        {25, 1, false, "00:00:01.000", 25, "00:00:01:00"},
        {24000, 1001, false, "00:00:02.000", 46, "00:00:01:22"},
        // Fractions are milliseconds by their number of digits.
        {30, 1, false, "00:00:00.5", 15, "00:00:00:15"},
        {30, 1, false, "00:00:00.25", 7, "00:00:00:07"},
        {30, 1, false, "00:00:00.04", 1, "00:00:00:01"},
        {1000, 1, false, "00:00:00.123456", 123, "00:00:00:123"},
        {30, 1, false, "01:02:03.5", (3600 + 120 + 3) * 30 + 15, "01:02:03:15"},
        // Fewer fields: the last one holds the seconds.
        {30, 1, false, "10.5", 315, "00:00:10:15"},
        {30, 1, false, "01:10.5", 2115, "00:01:10:15"},
        // Missing fields stay 0; a text without digits is 0.
        {30, 1, false, "00:00:05", 150, "00:00:05:00"},
        {30, 1, false, "later", 0, "00:00:00:00"},
        {30, 1, false, "", 0, "00:00:00:00"},
        // ';' before the frames makes a drop-frame code whatever the document says, ':' a non-drop one.
        {30000, 1001, false, "00:01:00;02", 1800, "00:01:00;02"},
        {30000, 1001, true, "00:01:00:02", 1802, "00:01:00:02"},
        {30000, 1001, false, "01:00:00;00", 107892, "01:00:00;00"},
        // Offset times.
        {30, 1, false, "5s", 150, "00:00:05:00"},
        {30, 1, false, "1.5s", 45, "00:00:01:15"},
        {30, 1, false, "100ms", 3, "00:00:00:03"},
        {30, 1, false, "2m", 3600, "00:02:00:00"},
        {25, 1, false, "1h", 90000, "01:00:00:00"},
        {30, 1, false, "42f", 42, "00:00:01:12"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        RObject<CDfxpData> data(Data(c.timeScale, c.frameDuration, c.dropFrame));
        RObject<CString> text(new CString(c.text));
        RObject<CDfxpTimeExpression> expression(new CDfxpTimeExpression(data, text));
        EXPECT_EQ(expression->GetTimestamp(), c.frames);
        RObject<CString> written(expression->GetString());
        EXPECT_STREQ(written->GetChars(), c.written);
    }
}

TEST(DfxpTimeExpression, WritesFrameCountsAtTheDocumentRate) {
    struct FrameCase {
        int timeScale;
        int frameDuration;
        bool dropFrame;
        long long frames;
        const char* written;
    };
    const FrameCase cases[] = {
        {30, 1, false, 45, "00:00:01:15"},
        {30000, 1001, false, 1800, "00:01:00:00"},
        {30000, 1001, true, 1800, "00:01:00;02"},
        {30000, 1001, true, 17982, "00:10:00;00"},
        {25, 1, false, 0, "00:00:00:00"},
        // A count of a day or more loses a day, a negative one gains one.
        {25, 1, false, 25LL * 86400 + 50, "00:00:02:00"},
        {25, 1, false, -25, "23:59:59:00"},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.written);
        RObject<CDfxpData> data(Data(c.timeScale, c.frameDuration, c.dropFrame));
        RObject<CDfxpTimeExpression> expression(new CDfxpTimeExpression(data, c.frames));
        RObject<CString> written(expression->GetString());
        EXPECT_STREQ(written->GetChars(), c.written);
    }
}

TEST(DfxpTimeExpression, KeepsTheParametersInForceWhenMade) {
    RObject<CDfxpData> data(Data(30, 1, false));
    RObject<CString> text(new CString("00:00:02.000"));
    RObject<CDfxpTimeExpression> before(new CDfxpTimeExpression(data, text));
    data->timeScale = 25;
    RObject<CDfxpTimeExpression> after(new CDfxpTimeExpression(data, text));
    EXPECT_EQ(before->GetTimestamp(), 60);
    EXPECT_EQ(after->GetTimestamp(), 50);
    EXPECT_EQ(before->GetTimeCode().GetModulus(), 30);
}

} // namespace dfxp_time_test
