#include "CaptionTestSupport.h"
#include "Media/Caption/CaptionDecoder.h"
#include "MediaTestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace Orvelle::Kiv;
using namespace CaptionTest;

namespace {

using Pairs = std::vector<std::pair<uint8_t, uint8_t>>;

Pairs ControlPair(uint8_t a, uint8_t b) {
    return {{Odd(a), Odd(b)}, {Odd(a), Odd(b)}};
}

Pairs CharacterPairs(const std::vector<uint8_t>& bytes) {
    Pairs out;
    for (size_t i = 0; i < bytes.size(); i += 2)
        out.push_back({Odd(bytes[i]), i + 1 < bytes.size() ? Odd(bytes[i + 1]) : uint8_t{0x80}});
    return out;
}

Pairs CharacterPairs(const std::string& text) {
    return CharacterPairs(std::vector<uint8_t>(text.begin(), text.end()));
}

Pairs& operator+=(Pairs& a, const Pairs& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pop-on captions of CC1 that between them use every character of the basic,
// special and both extended sets, style changes, indents and several rows.
std::vector<Pairs> PeerCaptions() {
    const std::pair<uint8_t, uint8_t> rows[] = {{0x11, 0x40}, {0x11, 0x60}, {0x12, 0x40}};
    std::vector<Pairs> captions;
    auto begin = [] {
        Pairs c = ControlPair(0x14, 0x20);
        c += ControlPair(0x14, 0x2E);
        return c;
    };

    Pairs basic = begin();
    for (int row = 0; row < 3; ++row) {
        basic += ControlPair(rows[row].first, rows[row].second);
        std::vector<uint8_t> bytes;
        for (int k = 0; k < 32; ++k)
            bytes.push_back(static_cast<uint8_t>(0x20 + 32 * row + k));
        basic += CharacterPairs(bytes);
    }
    captions.push_back(basic);

    for (uint8_t set : {uint8_t{0x12}, uint8_t{0x13}}) {
        // Each extended character follows the plain one it replaces.
        Pairs extended = begin();
        for (int row = 0; row < 2; ++row) {
            extended += ControlPair(rows[row].first, rows[row].second);
            for (int k = 0; k < 16; ++k) {
                extended += CharacterPairs("x");
                extended += ControlPair(set, static_cast<uint8_t>(0x20 + 16 * row + k));
            }
        }
        captions.push_back(extended);
    }

    Pairs special = begin();
    special += ControlPair(0x11, 0x40);
    for (int k = 0; k < 16; ++k)
        special += ControlPair(0x11, static_cast<uint8_t>(0x30 + k));
    captions.push_back(special);

    Pairs mixed = begin();
    mixed += ControlPair(0x13, 0x52); // row 12, indent 4
    mixed += CharacterPairs("Cafe");
    mixed += ControlPair(0x12, 0x21);
    mixed += ControlPair(0x14, 0x54); // row 14, indent 8
    mixed += CharacterPairs("ab");
    mixed += ControlPair(0x11, 0x2E); // italics
    mixed += CharacterPairs("cd");
    captions.push_back(mixed);

    for (Pairs& caption : captions)
        caption += ControlPair(0x14, 0x2F);
    return captions;
}

std::string Trimmed(const std::string& line) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Caption text as both sides can agree on it: markup gone, lines trimmed, and
// typographic quotes and the no-break space written plain (this library shows
// those cells as plain quotes and spaces).
std::string Normalised(std::string text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            const size_t end = text.find('>', i);
            if (end != std::string::npos) {
                i = end;
                continue;
            }
        }
        if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '\\') {
            const size_t end = text.find('}', i);
            if (end != std::string::npos) {
                i = end;
                continue;
            }
        }
        plain += text[i];
    }
    plain = Replaced(plain, "\\h", " ");
    plain = Replaced(plain, "\u00A0", " "); // the transparent space
    for (const char* quote : {"\u2018", "\u2019"})
        plain = Replaced(plain, quote, "'");
    for (const char* quote : {"\u201C", "\u201D"})
        plain = Replaced(plain, quote, "\"");
    std::stringstream in(plain);
    std::string line, out;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!out.empty()) out += '\n';
        out += Trimmed(line);
    }
    return out;
}

// The texts of an SRT file's cues, in order.
std::vector<std::string> SrtTexts(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> texts;
    std::string line, text;
    int state = 0; // 0 number, 1 timing, 2 text
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (state == 2 && line.empty()) {
            texts.push_back(text);
            text.clear();
            state = 0;
        } else if (state == 2) {
            text += (text.empty() ? "" : "\n") + line;
        } else if (!line.empty()) {
            ++state;
        }
    }
    if (state == 2) texts.push_back(text);
    return texts;
}

} // namespace

// The same line-21 pairs, written as a Scenarist file for ffmpeg's caption
// decoder, give the same caption texts as ours.
TEST(CaptionPeer, CaptionTextsAgreeWithFfmpeg) {
    const std::vector<Pairs> captions = PeerCaptions();
    MediaTest::TempFolder folder("caption_peer");
    std::string scc = "Scenarist_SCC V1.0\n\n";
    int second = 1;
    for (const Pairs& caption : captions) {
        char line[32];
        snprintf(line, sizeof(line), "00:00:%02d:00\t", second);
        scc += line;
        for (size_t i = 0; i < caption.size(); ++i) {
            snprintf(line, sizeof(line), "%s%02x%02x", i == 0 ? "" : " ", caption[i].first,
                     caption[i].second);
            scc += line;
        }
        scc += "\n\n";
        second += 3;
    }
    char last[32];
    snprintf(last, sizeof(last), "00:00:%02d:00\t942c 942c\n\n", second);
    scc += last;
    MediaTest::WriteFile(folder.Path("in.scc"), std::vector<unsigned char>(scc.begin(), scc.end()));
    MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -y -i '" + folder.Path("in.scc") + "' '" +
                          folder.Path("out.srt") + "'");
    std::vector<std::string> theirs = SrtTexts(folder.Path("out.srt"));
    for (std::string& text : theirs)
        text = Normalised(text);

    RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
    std::vector<std::string> ours;
    int64_t frame = 1;
    for (const Pairs& caption : captions) {
        for (const auto& [a, b] : caption)
            decoder->DecodeVBI(frame++, 0, a, b);
        ours.push_back(Normalised(Text(decoder->GetTextFor608Channel(0))));
    }
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(theirs[i], ours[i]) << "caption " << i;
}
