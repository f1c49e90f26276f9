#include "CaptionTestSupport.h"
#include "Media/Caption/C608Caption.h"
#include "Media/Caption/CaptionDecoder.h"

#include <gtest/gtest.h>

using namespace Orvelle::Kiv;
using namespace CaptionTest;

namespace {

// Field 1 codes of CC1; CC2 sets bit 3 of the first byte, field 2 uses 0x15 for CC3.
constexpr uint8_t kMisc = 0x14;
constexpr uint8_t RCL = 0x20, BS = 0x21, DER = 0x24, RU2 = 0x25, CR = 0x2D, EDM = 0x2C, EOC = 0x2F,
                  RDC = 0x29;

struct Fixture {
    RObject<CCaptionDecoder> decoder{new CCaptionDecoder()};
    RObject<RecordingRenderer> renderer;
    Line21Feed feed{decoder};

    explicit Fixture(int channel = 0) : renderer(new RecordingRenderer(channel)) {
        decoder->ConnectRenderer(renderer);
    }
    std::string Row(int channel, int row) {
        RObject<CC608Channel> found = decoder->Get608Channel(channel);
        return Text(found->GetTextRow(row));
    }
    std::string All(int channel) { return Text(decoder->GetTextFor608Channel(channel)); }
    uint8_t Cell(int channel, int row, int column) {
        RObject<CC608Channel> found = decoder->Get608Channel(channel);
        return found->GetCell(row, column);
    }
};

} // namespace

TEST(Caption608, PopOnCaptionShowsAtEndOfCaptionAndErasesWithTwoEvents) {
    Fixture f;
    f.feed.Control(0, kMisc, RCL);
    f.feed.Control(0, 0x14, 0x60); // row 15
    f.feed.Text(0, "HELLO");
    EXPECT_EQ("", f.All(0)) << "pop-on text stays in the non-displayed memory";
    EXPECT_TRUE(f.renderer->Changes().empty());

    CapturedLog log(3);
    f.feed.Control(0, kMisc, EOC);
    const int64_t shownAt = f.feed.Last() - 1; // the first of the pair acts
    EXPECT_EQ(1, log.Count("CC608Channel::DisplayCaption: CC1 frame " + std::to_string(shownAt) +
                           " mode 0 text:\nR15: HELLO\n\n"))
        << log.Text();
    EXPECT_EQ("HELLO", f.Row(0, 14));
    EXPECT_EQ("HELLO", f.All(0));
    EXPECT_EQ((std::vector<Event>{{shownAt, CCaptionDecoder::EventShown}}), f.renderer->Changes());

    f.feed.Idle(4);
    f.renderer->events.clear();
    f.feed.Control(0, kMisc, EDM);
    const int64_t erasedAt = f.feed.Last() - 1;
    EXPECT_EQ((std::vector<Event>{{erasedAt - 1, CCaptionDecoder::EventAboutToBeRemoved},
                                  {erasedAt, CCaptionDecoder::EventErased}}),
              f.renderer->Changes());
    EXPECT_EQ("", f.All(0));
}

TEST(Caption608, SecondPopOnCaptionReplacesTheFirst) {
    Fixture f;
    for (const char* text : {"FIRST", "SECOND"}) {
        f.feed.Control(0, kMisc, RCL);
        f.feed.Control(0, kMisc, 0x2E); // erase the non-displayed memory
        f.feed.Control(0, 0x11, 0x40);  // row 1
        f.feed.Text(0, text);
        f.feed.Control(0, kMisc, EOC);
    }
    EXPECT_EQ("SECOND", f.All(0));
    const std::vector<Event> changes = f.renderer->Changes();
    ASSERT_EQ(3u, changes.size());
    EXPECT_EQ(CCaptionDecoder::EventAboutToBeRemoved, changes[1].event);
    EXPECT_EQ(CCaptionDecoder::EventShown, changes[2].event);
}

// Control codes are sent twice; the copy right after is dropped, a third counts again.
TEST(Caption608, RepeatedControlPairActsOncePerTwoCopies) {
    struct Case {
        std::vector<bool> sequence; // true: a backspace pair, false: a null pair
        const char* left;
    };
    const Case cases[] = {
        {{true}, "ABCDE"},
        {{true, true}, "ABCDE"},
        {{true, true, true}, "ABCD"},
        {{true, true, true, true}, "ABCD"},
        {{true, false, true}, "ABCD"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.feed.Control(0, kMisc, RDC);
        f.feed.Control(0, 0x11, 0x40);
        f.feed.Text(0, "ABCDEF");
        for (bool backspace : c.sequence) {
            if (backspace)
                f.feed.Pair(0, kMisc, BS);
            else
                f.feed.Idle(1);
        }
        EXPECT_EQ(c.left, f.All(0)) << c.sequence.size() << " pairs";
    }
}

TEST(Caption608, RollUpTwoStartsOnTheBottomRowAndScrollsWithCarriageReturn) {
    Fixture f;
    f.feed.Control(0, kMisc, RU2);
    f.renderer->events.clear();
    f.feed.Text(0, "AB");
    EXPECT_EQ("AB", f.Row(0, 14));
    EXPECT_EQ((std::vector<Event>{{f.feed.Last(), CCaptionDecoder::EventShown}}), f.renderer->Changes());

    f.renderer->events.clear();
    f.feed.Control(0, kMisc, CR);
    const int64_t at = f.feed.Last() - 1;
    EXPECT_EQ("AB", f.Row(0, 13));
    EXPECT_EQ("", f.Row(0, 14));
    EXPECT_EQ(
        (std::vector<Event>{{at, CCaptionDecoder::EventAboutToScroll}, {at, CCaptionDecoder::EventChanged}}),
        f.renderer->Changes());
    RObject<CC608Channel> channel = f.decoder->Get608Channel(0);
    EXPECT_EQ(at, channel->GetRowTimeStamp(14));
    EXPECT_EQ(0, channel->GetCursorColumn());
}

TEST(Caption608, RollUpKeepsAsManyRowsAsItsDepth) {
    struct Case {
        uint8_t code;
        const char* text;
    };
    const Case cases[] = {{0x25, "L4\nL5"}, {0x26, "L3\nL4\nL5"}, {0x27, "L2\nL3\nL4\nL5"}};
    for (const Case& c : cases) {
        Fixture f;
        f.feed.Control(0, kMisc, c.code);
        for (int line = 1; line <= 5; ++line) {
            f.feed.Control(0, kMisc, CR);
            f.feed.Text(0, "L" + std::to_string(line));
        }
        EXPECT_EQ(c.text, f.All(0)) << "roll-up " << c.code - 0x23;
        EXPECT_EQ("L5", f.Row(0, 14));
    }
}

TEST(Caption608, RollUpFromPopOnErasesTheShownCaption) {
    Fixture f;
    f.feed.Control(0, kMisc, RCL);
    f.feed.Control(0, 0x11, 0x40);
    f.feed.Text(0, "POP");
    f.feed.Control(0, kMisc, EOC);
    f.renderer->events.clear();
    f.feed.Control(0, kMisc, 0x26);
    EXPECT_EQ("", f.All(0));
    ASSERT_FALSE(f.renderer->Changes().empty());
    EXPECT_EQ(CCaptionDecoder::EventErased, f.renderer->Changes().back().event);
}

TEST(Caption608, PaintOnWritesStraightToTheScreen) {
    Fixture f;
    f.feed.Control(0, kMisc, RDC);
    f.feed.Control(0, 0x11, 0x52); // row 1, indent 4
    f.feed.Text(0, "Hi");
    EXPECT_EQ("Hi", f.Row(0, 0));
    EXPECT_EQ('H', f.Cell(0, 0, 4));
    f.feed.Control(0, 0x17, 0x22); // tab over two columns
    f.feed.Text(0, "X");
    EXPECT_EQ('X', f.Cell(0, 0, 8));
    EXPECT_EQ("HiX", f.Row(0, 0)) << "empty cells add nothing";
    std::vector<Event> changes = f.renderer->Changes();
    ASSERT_EQ(2u, changes.size());
    EXPECT_EQ(CCaptionDecoder::EventShown, changes[0].event);
    EXPECT_EQ(CCaptionDecoder::EventChanged, changes[1].event);

    f.feed.Control(0, kMisc, BS);
    EXPECT_EQ("Hi", f.Row(0, 0));
    f.feed.Control(0, 0x11, 0x52); // back to column 4
    f.feed.Control(0, kMisc, DER);
    EXPECT_EQ("", f.All(0));
    changes = f.renderer->Changes();
    EXPECT_EQ(CCaptionDecoder::EventChanged, changes.back().event) << "a deletion on screen is a change";
}

TEST(Caption608, StyleChangesSpecialAndExtendedCharacters) {
    Fixture f;
    f.feed.Control(0, kMisc, RDC);
    f.feed.Control(0, 0x11, 0x60); // row 2
    f.feed.Text(0, "A");
    f.feed.Control(0, 0x11, 0x2E); // italics: takes a cell, shows a space
    f.feed.Control(0, 0x11, 0x37); // music note
    f.feed.Text(0, "E");
    f.feed.Control(0, 0x12, 0x21); // E with acute replaces the E sent before it
    EXPECT_EQ(0x8E, f.Cell(0, 1, 1));
    EXPECT_EQ(0x97, f.Cell(0, 1, 2));
    EXPECT_EQ(0xB1, f.Cell(0, 1, 3));
    EXPECT_EQ("A \u266A\u00C9", f.Row(0, 1));

    // The walk back passes over a style change to the character before it.
    f.feed.Text(0, "C");
    f.feed.Control(0, 0x11, 0x20);
    f.feed.Control(0, 0x13, 0x30); // A with diaeresis
    f.feed.Text(0, "D");
    EXPECT_EQ("A \u266A\u00C9\u00C4D", f.Row(0, 1));

    // At column 0 there is nothing to replace: the character is written.
    f.feed.Control(0, 0x12, 0x40); // row 3
    f.feed.Control(0, 0x12, 0x30);
    EXPECT_EQ("\u00C0", f.Row(0, 2));
    EXPECT_EQ(CCaptionDecoder::EventChanged, f.renderer->Changes().back().event);
}

TEST(Caption608, CharacterTableEntries) {
    const std::pair<uint8_t, const char*> entries[] = {
        {0x00, ""},       {0x41, "A"},      {0x2A, "\u00E1"}, {0x5C, "\u00E9"}, {0x7E, "\u00F1"},
        {0x7F, "\u2588"}, {0x85, " "},      {0x90, "\u00AE"}, {0x99, " "},      {0x9F, "\u00FB"},
        {0xA5, "a5"},     {0xB6, "\u00B4"}, {0xB9, "'"},      {0xBA, "-"},      {0xBD, "\u00B7"},
        {0xBF, "\""},     {0xCF, "\u00BB"}, {0xD0, "\u00C3"}, {0xE7, "\u00A6"}, {0xEF, "\u2518"},
        {0xF3, "f3"},
    };
    for (const auto& [cell, text] : entries)
        EXPECT_STREQ(text, CC608Channel::GetCharacterText(cell)) << int(cell);
}

TEST(Caption608, EachOfTheFourChannelsKeepsItsOwnCaption) {
    Fixture f(2); // the renderer shows CC3
    struct Channel {
        int field;
        uint8_t misc;
        uint8_t pac;
        const char* text;
    };
    const Channel channels[] = {
        {0, 0x14, 0x14, "ONE"}, {0, 0x1C, 0x1C, "TWO"}, {1, 0x15, 0x14, "THREE"}, {1, 0x1D, 0x1C, "FOUR"}};
    for (const Channel& c : channels) {
        f.feed.Control(c.field, c.misc, RCL);
        f.feed.Control(c.field, c.pac, 0x60);
    }
    // Characters follow the channel of the last control code of their field.
    for (const Channel& c : channels) {
        f.feed.Control(c.field, c.pac, 0x60);
        f.feed.Text(c.field, c.text);
    }
    for (const Channel& c : channels)
        f.feed.Control(c.field, c.misc, EOC);
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_EQ(channels[channel].text, f.All(channel)) << channel;
    EXPECT_EQ(1u, f.renderer->Changes().size()) << "only CC3's caption reaches a CC3 renderer";

    // A field-1 command on field 2 is reported and not acted on.
    CapturedLog log(2);
    f.feed.Control(1, kMisc, EDM);
    EXPECT_EQ("THREE", f.All(2));
    EXPECT_NE(std::string::npos,
              log.Text().find("control code 0x2c received in field 2 - possible field reversal"))
        << log.Text();
}

TEST(Caption608, CaptionUnchangedFor300FramesIsErased) {
    Fixture f;
    CapturedLog log(3);
    const int64_t n = 1000;
    f.decoder->DecodeVBI(n - 2, 0, Odd(kMisc), Odd(RDC));
    f.decoder->DecodeVBI(n - 1, 0, Odd(0x11), Odd(0x40));
    f.decoder->DecodeVBI(n, 0, Odd('H'), Odd('I'));
    for (int64_t frame = n + 1; frame < n + 300; ++frame)
        f.decoder->DecodeVBI(frame, 0, 0x80, 0x80);
    EXPECT_EQ("HI", f.All(0));
    f.decoder->DecodeVBI(n + 300, 0, 0x80, 0x80);
    EXPECT_EQ("", f.All(0));
    EXPECT_EQ((Event{n + 300, CCaptionDecoder::EventErased}), f.renderer->Changes().back());
    EXPECT_EQ(1, log.Count("CC608Field::Decode: field 0 channel 0 displayed for > max duration; clearing\n"));
}

TEST(Caption608, CharactersBeforeAnyStyleAreNotStored) {
    Fixture f;
    f.feed.Control(0, 0x11, 0x40);
    f.feed.Text(0, "LOST");
    EXPECT_TRUE(f.renderer->Changes().empty());
    f.feed.Control(0, kMisc, EOC);
    EXPECT_EQ("", f.All(0));
}

// A control code with a parity error is ignored (its repetition carries it);
// a damaged character shows as a solid block.
TEST(Caption608, ParityErrorsAreRefused) {
    Fixture f;
    f.feed.Control(0, kMisc, RCL);
    f.feed.Control(0, 0x11, 0x40);
    f.feed.Text(0, "OK");
    f.feed.Raw(0, Odd(kMisc), Even(EOC));
    f.feed.Raw(0, Even(kMisc), Odd(EOC));
    EXPECT_EQ("", f.All(0)) << "a damaged end of caption does nothing";
    f.feed.Raw(0, Odd(kMisc), Odd(EOC));
    EXPECT_EQ("OK", f.All(0)) << "the good copy acts";
    f.feed.Raw(0, Odd(kMisc), Odd(EOC));
    EXPECT_EQ("OK", f.All(0)) << "the copy right after the good one is its repetition";

    f.feed.Control(0, kMisc, RDC);
    f.feed.Control(0, 0x12, 0x40);
    f.feed.Raw(0, Odd('A'), Even('B'));
    f.feed.Raw(0, Even('C'), Odd('D'));
    EXPECT_EQ("A\u2588\u2588D", f.Row(0, 2));
}

TEST(Caption608, FieldTwoSwitchesToExtendedDataUntilACaptionCode) {
    Fixture f(2);
    f.feed.Control(1, 0x15, RCL);
    f.feed.Control(1, 0x14, 0x60);
    f.feed.Text(1, "AB");
    f.feed.Pair(1, 0x01, 0x03); // start of a programme name packet
    RObject<CC608Field> field = f.decoder->Get608Field(1);
    EXPECT_EQ(CC608Field::kXdsDataChannel, field->GetCurrentDataChannel());
    f.feed.Text(1, "CD");
    f.feed.Control(1, 0x15, EOC);
    EXPECT_EQ(0, field->GetCurrentDataChannel());
    EXPECT_EQ("AB", f.All(2));

    // Field 1 has no extended data: the same bytes there are ignored.
    RObject<CC608Field> first = f.decoder->Get608Field(0);
    f.feed.Pair(0, 0x01, 0x03);
    EXPECT_EQ(0, first->GetCurrentDataChannel());
}

TEST(Caption608, InvalidChannelIndexIsRefused) {
    RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
    RObject<CC608Field> field = decoder->Get608Field(0);
    CapturedLog log(2);
    EXPECT_EQ(nullptr, RObject<CC608Channel>(field->GetChannel(2)).ObjectPointer());
    EXPECT_EQ(1, log.Count("CC608Field::GetChannel: requested invalid channel 2\n"));
    RObject<CC608Channel> channel = field->GetChannel(1);
    EXPECT_EQ(1, channel->GetChannelNumber());
    EXPECT_EQ("", Text(channel->GetTextRow(15)));
}
