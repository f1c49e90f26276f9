// The caption scenes agree with what ffmpeg's own caption decoder makes of
// the same Scenarist file: texts, colours of the style runs, the rows and
// indents they are placed at, and when they show.
#include "CByteArray.h"
#include "CString.h"
#include "Media/CBufferDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/Subtitle/CaptionBitmapConverter.h"
#include "Media/Subtitle/SubtitleGraphicsDataReference.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace Orvelle::Kiv {
namespace {

// One caption each: pop-on pairs as an SCC line, shown at its second, erased at the next.
const char* const kCaptions[][2] = {
    // Row 14 "HELLO" indented 4 columns; row 15 "AB", mid-row green, "DD".
    {"00:00:01:00", "9420 9420 13f2 13f2 c845 4c4c 4f80 94d0 94d0 c1c2 91a2 91a2 c4c4 942f 942f"},
    {"00:00:04:00", "942c 942c"},
    // Row 13 "WEST" in cyan, then a mid-row red "XY".
    {"00:00:05:00", "9420 9420 1346 1346 5745 d354 91a8 91a8 58d9 942f 942f"},
    {"00:00:08:00", "942c 942c"},
    // Row 2 in yellow, indented 8 columns.
    {"00:00:09:00", "9420 9420 9154 9154 4ac1 cd80 942f 942f"},
    {"00:00:11:00", "942c 942c"},
};

struct Segment {
    std::string text;
    int r, g, b;
};

struct Caption {
    double start, end;
    std::vector<double> rowX, rowY; // per row
    std::vector<int> indent;        // leading non-breaking spaces per row
    std::vector<Segment> segments;  // in order
};

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

double Seconds(const std::string& t) {
    int h, m;
    double s;
    sscanf(t.c_str(), "%d:%d:%lf", &h, &m, &s);
    return h * 3600 + m * 60 + s;
}

// The dialogue lines of ffmpeg's ASS output.
std::vector<Caption> ReadAss(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::vector<Caption> captions;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("Dialogue:", 0) != 0) continue;
        std::vector<std::string> fields;
        size_t at = 0;
        for (int i = 0; i < 9; ++i) {
            const size_t comma = line.find(',', at);
            fields.push_back(line.substr(at, comma - at));
            at = comma + 1;
        }
        Caption caption{Seconds(fields[1]), Seconds(fields[2]), {}, {}, {}, {}};
        std::string text = line.substr(at);
        int r = 255, g = 255, b = 255;
        std::regex token(R"(\{\\an\d\}\{\\pos\((\d+),(\d+)\)\}|\{\\c&H([0-9A-Fa-f]{6})&\}|\\N|\\h|[^\\{]+)");
        std::string segment;
        auto flush = [&]() {
            if (!Trim(segment).empty()) caption.segments.push_back({Trim(segment), r, g, b});
            segment.clear();
        };
        for (auto it = std::sregex_iterator(text.begin(), text.end(), token); it != std::sregex_iterator(); ++it) {
            const std::string m = it->str();
            if ((*it)[1].matched) {
                flush();
                caption.rowX.push_back(std::stod((*it)[1]));
                caption.rowY.push_back(std::stod((*it)[2]));
                caption.indent.push_back(0);
                r = g = b = 255; // each row starts in white
            } else if ((*it)[3].matched) {
                flush();
                const unsigned bgr = std::stoul((*it)[3], nullptr, 16);
                b = (bgr >> 16) & 0xFF, g = (bgr >> 8) & 0xFF, r = bgr & 0xFF;
            } else if (m == "\\N") {
                flush();
            } else if (m == "\\h") {
                if (Trim(segment).empty() && caption.segments.size() < 64 && !caption.indent.empty() && segment.empty())
                    ++caption.indent.back();
            } else {
                segment += m;
            }
        }
        flush();
        captions.push_back(caption);
    }
    return captions;
}

std::vector<std::pair<uint8_t, uint8_t>> Pairs(const std::string& hex) {
    std::vector<std::pair<uint8_t, uint8_t>> out;
    std::istringstream words(hex);
    std::string word;
    while (words >> word) {
        const unsigned value = std::stoul(word, nullptr, 16);
        out.push_back({static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)});
    }
    return out;
}

int FrameOf(const std::string& timecode) {
    int h, m, s, f;
    sscanf(timecode.c_str(), "%d:%d:%d:%d", &h, &m, &s, &f);
    return ((h * 60 + m) * 60 + s) * 30 + f;
}

TEST(CaptionBitmapPeer, ScenesAgreeWithFfmpegsCaptionDecoder) {
    char folder[] = "/tmp/caption_peer_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string scc = std::string(folder) + "/in.scc";
    const std::string ass = std::string(folder) + "/out.ass";
    {
        std::ofstream out(scc);
        out << "Scenarist_SCC V1.0\n\n";
        for (const auto& caption : kCaptions) out << caption[0] << "\t" << caption[1] << "\n\n";
    }
    const std::string command = "ffmpeg -hide_banner -loglevel error -y -i '" + scc + "' '" + ass + "'";
    ASSERT_EQ(0, std::system(command.c_str()));
    const std::vector<Caption> theirs = ReadAss(ass);
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
    ASSERT_EQ(3u, theirs.size());

    // The same pairs, one a frame from each line's time code, through the converter at
    // ffmpeg's 384 x 288 play area.
    RObject<CCaptionBitmapConverter> converter = new CCaptionBitmapConverter();
    converter->SetProperty(CodeBookProperty::SubtitleBitmapWidth, 384);
    converter->SetProperty(CodeBookProperty::SubtitleBitmapHeight, 288);
    RObject<CSubtitleProperties> properties = new CSubtitleProperties();
    properties->SetFormat(FourCharCode("scc "));
    RObject<CCaptionProperties> caption = new CCaptionProperties(1001);
    properties->AddExtension(caption);
    ASSERT_EQ(0, converter->SetInputProperties(properties));
    ASSERT_EQ(0, converter->Begin());
    std::vector<RObject<CSubtitleSample>> outputs;
    auto collect = [&](CSubtitleSample* out) {
        if (out != nullptr && out->HasDataReference()) outputs.push_back(RObject<CSubtitleSample>(out));
        else if (out != nullptr) out->Release();
    };
    std::vector<std::pair<uint8_t, uint8_t>> frames(FrameOf("00:00:12:00"), {0x80, 0x80});
    for (const auto& line : kCaptions) {
        const auto pairs = Pairs(line[1]);
        std::copy(pairs.begin(), pairs.end(), frames.begin() + FrameOf(line[0]));
    }
    for (size_t frame = 0; frame < frames.size(); ++frame) {
        RObject<CSubtitleSample> sample = new CSubtitleSample(1001);
        sample->SetTime(frame * 1001LL);
        const uint8_t bytes[2] = {frames[frame].first, frames[frame].second};
        RObject<CBufferDataReference> reference = new CBufferDataReference(RObject<CByteArray>(new CByteArray(bytes, 2)));
        sample->SetDataReference(reference);
        CSubtitleSample* out = nullptr;
        bool more = false;
        ASSERT_EQ(0, converter->Convert(sample, out, more));
        collect(out);
        while (more) {
            ASSERT_EQ(0, converter->Convert(static_cast<CSubtitleSample*>(nullptr), out, more));
            collect(out);
        }
    }
    ASSERT_EQ(theirs.size(), outputs.size());

    for (size_t i = 0; i < theirs.size(); ++i) {
        SCOPED_TRACE("caption " + std::to_string(i));
        const Caption& their = theirs[i];
        // ffmpeg times a caption by its line's time code; ours by the frame that showed it.
        const double start = outputs[i]->GetTime() / 30000.0;
        const double end = start + outputs[i]->GetDuration() / 30000.0;
        EXPECT_GE(start, their.start - 0.01);
        EXPECT_LE(start, their.start + 0.6);
        EXPECT_NEAR(their.end, end, 0.1);

        RObject<CMediaSampleDataReference> data = outputs[i]->GetDataReference();
        auto* graphics = dynamic_cast<CSubtitleGraphicsDataReference*>(data.ObjectPointer());
        ASSERT_NE(nullptr, graphics);
        RObject<CSubtitleGraphicsCanvas> canvas = graphics->GetCanvas();
        ASSERT_EQ(static_cast<int>(their.segments.size()), canvas->GetRegionCount());
        size_t row = 0;
        double previousY = -1;
        for (int index = 0; index < canvas->GetRegionCount(); ++index) {
            RObject<CSubtitleGraphicsRegion> region = canvas->GetRegion(index);
            RObject<CSubtitleGraphicsString> string = region->GetString(0);
            RObject<CString> text = string->GetString();
            EXPECT_EQ(their.segments[index].text, text->GetChars());
            uint8_t r, g, b, a;
            string->GetForegroundColor(r, g, b, a);
            // ffmpeg's white is full white; ours is the caption grey.
            const bool white = their.segments[index].r == 255 && their.segments[index].g == 255 &&
                               their.segments[index].b == 255;
            const std::vector<int> expected = white ? std::vector<int>{200, 200, 200}
                                                    : std::vector<int>{their.segments[index].r, their.segments[index].g,
                                                                       their.segments[index].b};
            EXPECT_EQ(expected, (std::vector<int>{r, g, b}))
                << text->GetChars();
            double x, y, w, h;
            region->GetForegroundRectangle(x, y, w, h);
            if (y != previousY) {
                // A new row: it starts at ffmpeg's position plus its indent of 9.6-pixel cells.
                ASSERT_LT(row, their.rowY.size());
                EXPECT_NEAR(their.rowY[row], y, 1.0);
                EXPECT_NEAR(their.rowX[row] + their.indent[row] * 9.6, x, 1.0);
                ++row;
                previousY = y;
            }
        }
        EXPECT_EQ(their.rowY.size(), row);
    }
}

} // namespace
} // namespace Orvelle::Kiv
