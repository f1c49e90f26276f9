#include "Media/Caption/C608Caption.h"

#include "CString.h"
#include "Console.h"
#include "Media/Caption/CaptionDecoder.h"
#include "ObjectReferences.h"

#include <cstdio>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kXdsDecoderType = FourCharCode("xdsd");
constexpr uint32_t k608FieldType = FourCharCode("c6fd");
constexpr uint32_t k608ChannelType = FourCharCode("c6ch");

bool LogsAt(int level) {
    const Console* console = Console::GetSystemConsole();
    return console != nullptr && console->GetLevel() >= level;
}

// Cell byte -> text. 0x80-0x8F are style changes that take a cell and show as
// a space; 0xA0-0xAF and 0xF0-0xFF never reach a memory.
// clang-format off
const char* const kCaptionCharacters[256] = {
    // 0x00-0x1F: nothing
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    // 0x20-0x3F
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "\u00E1", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    // 0x40-0x5F
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\u00E9", "]", "\u00ED", "\u00F3",
    // 0x60-0x7F
    "\u00FA", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "\u00E7", "\u00F7", "\u00D1", "\u00F1", "\u2588",
    // 0x80-0x8F: style changes
    " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ",
    // 0x90-0x9F: special characters
    "\u00AE", "\u00B0", "\u00BD", "\u00BF", "\u2122", "\u00A2", "\u00A3", "\u266A",
    "\u00E0", " ", "\u00E8", "\u00E2", "\u00EA", "\u00EE", "\u00F4", "\u00FB",
    // 0xA0-0xAF
    "a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "aa", "ab", "ac", "ad", "ae", "af",
    // 0xB0-0xCF: extended Spanish and French
    "\u00C1", "\u00C9", "\u00D3", "\u00DA", "\u00DC", "\u00FC", "\u00B4", "\u00A1",
    "*", "'", "-", "\u00A9", "\u2120", "\u00B7", "\"", "\"",
    "\u00C0", "\u00C2", "\u00C7", "\u00C8", "\u00CA", "\u00CB", "\u00EB", "\u00CE",
    "\u00CF", "\u00EF", "\u00D4", "\u00D9", "\u00F9", "\u00DB", "\u00AB", "\u00BB",
    // 0xD0-0xEF: extended Portuguese, German and Danish
    "\u00C3", "\u00E3", "\u00CD", "\u00CC", "\u00EC", "\u00D2", "\u00F2", "\u00D5",
    "\u00F5", "{", "}", "\\", "^", "_", "|", "~",
    "\u00C4", "\u00E4", "\u00D6", "\u00F6", "\u00DF", "\u00A5", "\u00A4", "\u00A6",
    "\u00C5", "\u00E5", "\u00D8", "\u00F8", "\u250C", "\u2510", "\u2514", "\u2518",
    // 0xF0-0xFF
    "f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "fa", "fb", "fc", "fd", "fe", "ff",
};
// clang-format on

// Preamble address codes: the row (1-15) of a first byte 0x10-0x17 with the
// second byte's bit 5 clear (0x40-0x5F) or set (0x60-0x7F); 0 where there is none.
constexpr int kPreambleRows[8][2] = {
    {11, 0}, {1, 2}, {3, 4}, {12, 13}, {14, 15}, {5, 6}, {7, 8}, {9, 10},
};

const char* const kXdsClassNames[CXdsDecoder::kClassCount] = {
    "Current", "Future", "Channel", "Misc", "Public Service", "Reserved", "Undefined",
};

const char* XdsCurrentTypeName(int type) {
    switch (type) {
    case 2:
        return "Length/Time in Show";
    case 3:
        return "Program Name";
    case 4:
        return "Program Type";
    case 5:
        return "Program Rating";
    default:
        return "";
    }
}

const char* XdsProgramTypeKeyword(uint8_t byte) {
    static const char* const keywords[] = {"Education", "Entertainment", "Movie", "News",
                                           "Religious", "Sports",        "OTHER"};
    return byte >= 0x20 && byte <= 0x26 ? keywords[byte - 0x20] : "";
}

std::string XdsRatingText(uint8_t c1, uint8_t c2) {
    std::string text;
    const bool a0 = (c1 & 0x08) != 0;
    const bool a1 = (c1 & 0x10) != 0;
    if (!a0) {
        static const char* const mpa[] = {"N/A", "G", "PG", "PG-13", "R", "NC-17", "X", "Not Rated"};
        text = "MPAA: ";
        text += mpa[c1 & 7];
        text += " (does not apply)";
        static const char* const levels[] = {"", "1", "2", "3"};
        if ((c1 & 3) != 0) text += std::string(" M") + levels[c1 & 3];
        const int sex = static_cast<int8_t>(c2) >> 2;
        if (sex >= 1 && sex <= 3) text += std::string(" S") + levels[sex];
        const int violence = (c2 >> 4) & 3;
        if (violence != 0) text += std::string(" V") + levels[violence];
    } else if (!a1) {
        static const char* const tv[] = {" None",  " TV-Y",  " TV-Y7", " TV-G",
                                         " TV-PG", " TV-14", " TV-MA", " None"};
        text = "V-chip:";
        text += tv[c2 & 7];
        if ((c2 & 0x20) != 0) text += text.find("TV-Y7") != std::string::npos ? " FV" : " V";
        if ((c2 & 0x10) != 0) text += " S";
        if ((c2 & 0x08) != 0) text += " L";
        if ((c1 & 0x20) != 0) text += " D";
    } else {
        const bool a2 = (c1 & 0x20) != 0;
        const bool a3 = (c2 & 0x08) != 0;
        text = a3 ? "Reserved" : a2 ? "Canadian French" : "Canadian English";
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// XDS

CXdsDecoder::CXdsDecoder(CCaptionDecoder* decoder) : CObject(kXdsDecoderType), decoder(decoder) {
    Reset(-1);
}

CXdsDecoder::~CXdsDecoder() = default;

const char* CXdsDecoder::GetClassName(int xdsClass) {
    return xdsClass >= 0 && xdsClass < kClassCount ? kXdsClassNames[xdsClass] : "";
}

void CXdsDecoder::Reset(int64_t frame) {
    currentClass = -1;
    for (int i = 0; i < kClassCount; ++i) {
        types[i] = -1;
        texts[i][0] = 0;
        lengths[i] = 0;
        sums[i] = 0;
        damaged[i] = false;
    }
    programName.clear();
    rating.clear();
    programType.clear();
    activeCounter = 0;
    Refresh(frame);
}

void CXdsDecoder::Refresh(int64_t frame) {
    if (decoder != nullptr) decoder->UpdateState(-1, frame, CCaptionDecoder::EventRefresh);
}

void CXdsDecoder::MarkPacketDamaged() {
    if (currentClass >= 0 && currentClass < kClassCount) damaged[currentClass] = true;
}

void CXdsDecoder::Decode(int64_t frame, uint8_t b1, uint8_t b2) {
    b1 &= 0x7F;
    b2 &= 0x7F;
    if (b1 == 0x0F) {
        const int xdsClass = currentClass;
        currentClass = -1;
        if (xdsClass < 0 || xdsClass >= kClassCount) return;
        // The checksum makes the 7-bit sum of the packet, from its start code
        // to the checksum itself and without the continue codes, zero.
        const bool intact = !damaged[xdsClass] && ((sums[xdsClass] + b1 + b2) & 0x7F) == 0;
        if (!intact) {
            Console::SystemLog(2, "CXdsDecoder::Decode: class \"%s\" packet %s; dropped\n",
                               GetClassName(xdsClass), damaged[xdsClass] ? "damaged" : "checksum wrong");
        } else if (xdsClass == 0) {
            Interpret(frame, types[xdsClass], texts[xdsClass], lengths[xdsClass]);
        }
        types[xdsClass] = -1;
        texts[xdsClass][0] = 0;
        lengths[xdsClass] = 0;
        sums[xdsClass] = 0;
        damaged[xdsClass] = false;
        return;
    }
    if (b1 < 0x20) {
        if (b1 < 0x01) return;
        currentClass = (b1 - 1) / 2;
        types[currentClass] = b2;
        if ((b1 & 1) != 0) {
            // A start code begins the packet afresh.
            texts[currentClass][0] = 0;
            lengths[currentClass] = 0;
            sums[currentClass] = b1 + b2;
            damaged[currentClass] = false;
        }
        return;
    }
    if (currentClass < 0 || currentClass >= kClassCount) return;
    sums[currentClass] += b1 + b2;
    for (uint8_t byte : {b1, b2}) {
        if (byte != 0 && lengths[currentClass] < kBufferSize - 1) {
            texts[currentClass][lengths[currentClass]++] = static_cast<char>(byte);
            texts[currentClass][lengths[currentClass]] = 0;
        }
    }
}

void CXdsDecoder::Interpret(int64_t frame, int type, const char* text, int length) {
    const char* className = kXdsClassNames[0];
    switch (type) {
    case 2: {
        if (length < 5) {
            Console::SystemLog(2, "CXdsDecoder::decode() Time/Length packet too short.\n");
            return;
        }
        bool any = false;
        for (int i = 0; i < 5; ++i)
            any = any || (text[i] & 0x3F) != 0;
        if (any) {
            Console::SystemLog(
                3, "XDS frame %lld class \"%s\" type \"%s\" length %02d:%02d, Elapsed %02d:%02d:%02d\n",
                static_cast<long long>(frame), className, XdsCurrentTypeName(type), text[1] & 0x3F,
                text[0] & 0x3F, text[3] & 0x3F, text[2] & 0x3F, text[4] & 0x3F);
        }
        return;
    }
    case 3:
        if (programName != text) {
            Console::SystemLog(3, "XDS frame %lld class \"%s\" type \"%s\" program name \"%s\"\n",
                               static_cast<long long>(frame), className, XdsCurrentTypeName(type), text);
            programName = text;
            Refresh(frame);
        }
        activeCounter = 0;
        return;
    case 4: {
        std::string keywords;
        for (int i = 0; i < length; ++i) {
            if (i > 0) keywords += ' ';
            keywords += XdsProgramTypeKeyword(static_cast<uint8_t>(text[i]));
        }
        if (programType != keywords) {
            Console::SystemLog(3, "XDS frame %lld class \"%s\" type \"%s\" program type \"%s\"\n",
                               static_cast<long long>(frame), className, XdsCurrentTypeName(type),
                               keywords.c_str());
            programType = keywords;
            Refresh(frame);
        }
        return;
    }
    case 5: {
        if (length < 2) {
            Console::SystemLog(2, "CXdsDecoder::decode() Program Rating packet too short.\n");
            return;
        }
        const std::string text5 = XdsRatingText(static_cast<uint8_t>(text[0]), static_cast<uint8_t>(text[1]));
        if (rating != text5) {
            Console::SystemLog(3, "XDS frame %lld class \"%s\" type \"%s\" rating \"%s\"\n",
                               static_cast<long long>(frame), className, XdsCurrentTypeName(type),
                               text5.c_str());
            rating = text5;
            Refresh(frame);
        }
        activeCounter = 0;
        return;
    }
    default:
        return;
    }
}

void CXdsDecoder::UpdateActiveFrames(int64_t frame) {
    if (rating.empty() && programName.empty()) return;
    if (++activeCounter < kMaxActivePairs) return;
    Console::SystemLog(3, "CXdsDecoder::UpdateActiveFrames: XDS displayed for > max duration; clearing\n");
    programName.clear();
    rating.clear();
    Refresh(frame);
    activeCounter = 0;
}

CString* CXdsDecoder::GetProgramName() const {
    return new CString(programName.c_str());
}

CString* CXdsDecoder::GetRating() const {
    return new CString(rating.c_str());
}

CString* CXdsDecoder::GetProgramType() const {
    return new CString(programType.c_str());
}

// ---------------------------------------------------------------------------
// Channel

CC608Channel::CC608Channel(CC608Field* field, int fieldIndex, int channelIndex)
    : CObject(k608ChannelType), field(field), fieldIndex(fieldIndex), channelIndex(channelIndex) {
    ClearMemory(shown);
    ClearMemory(nonDisplayed);
}

const char* CC608Channel::GetCharacterText(uint8_t cell) {
    return kCaptionCharacters[cell];
}

void CC608Channel::ClearMemory(Memory& memory) {
    memset(memory.cells, 0, sizeof(memory.cells));
    memset(memory.attributes, 0, sizeof(memory.attributes));
    for (int64_t& stamp : memory.timeStamps)
        stamp = 0;
}

bool CC608Channel::RowIsEmpty(const Memory& memory, int row) {
    // Bytes below 0x20 show nothing; every other byte shows something.
    for (uint8_t cell : memory.cells[row])
        if (cell >= 0x20) return false;
    return true;
}

bool CC608Channel::HasDisplayedText() const {
    for (int row = 0; row < kRows; ++row)
        if (!RowIsEmpty(shown, row)) return true;
    return false;
}

uint8_t CC608Channel::GetCell(int row, int column) const {
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return 0;
    return shown.cells[row][column];
}

uint8_t CC608Channel::GetRowAttribute(int row) const {
    return row >= 0 && row < kRows ? shown.attributes[row] : 0;
}

int64_t CC608Channel::GetRowTimeStamp(int row) const {
    return row >= 0 && row < kRows ? shown.timeStamps[row] : 0;
}

void CC608Channel::AppendRowText(std::string& text, int row) const {
    for (uint8_t cell : shown.cells[row])
        if (cell != 0) text += kCaptionCharacters[cell];
}

CString* CC608Channel::GetTextRow(int row) const {
    std::string text;
    if (row >= 0 && row < kRows) AppendRowText(text, row);
    return new CString(text.c_str());
}

CString* CC608Channel::GetAllText() const {
    std::string text;
    for (int row = 0; row < kRows; ++row) {
        if (RowIsEmpty(shown, row)) continue;
        if (!text.empty()) text += '\n';
        AppendRowText(text, row);
    }
    return new CString(text.c_str());
}

void CC608Channel::AppendChar(uint8_t byte) {
    if (!HasCursor() || mode == ModeNone) return;
    WriteMemory().cells[cursorRow][cursorColumn] = byte;
    if (cursorColumn < kColumns - 1) ++cursorColumn;
}

void CC608Channel::AppendDoubleByteChar(uint8_t byte) {
    if (!HasCursor() || mode == ModeNone) return;
    const int64_t frame = field->GetFrame();
    const bool wasEmpty = mode != ModePopOn && !HasDisplayedText();
    if (byte >= 0xA0 && cursorColumn > 0) {
        // An extended character replaces the standard character sent before
        // it; style changes and empty cells in between are passed over.
        uint8_t* cells = WriteMemory().cells[cursorRow];
        int position = cursorColumn - 1;
        while (position >= 0 &&
               (cells[position] == 0 || (cells[position] >= 0x80 && cells[position] <= 0x8F))) {
            --position;
            --cursorColumn;
        }
        if (position >= 0) cells[position] = byte;
        if (mode != ModePopOn) DisplayCaption(frame, CCaptionDecoder::EventChanged);
        return;
    }
    AppendChar(byte);
    // A special character or style change in the displayed memory is a visible change too.
    if (mode != ModePopOn)
        DisplayCaption(frame, wasEmpty ? CCaptionDecoder::EventShown : CCaptionDecoder::EventChanged);
}

void CC608Channel::ClearDM(int64_t frame) {
    if (frame >= 0 && HasDisplayedText()) DisplayCaption(frame - 1, CCaptionDecoder::EventAboutToBeRemoved);
    ClearMemory(shown);
    displayed = 0;
    displayedCounter = 0;
    if (frame >= 0) DisplayCaption(frame, CCaptionDecoder::EventErased);
}

void CC608Channel::RollUp(int64_t frame) {
    DisplayCaption(frame, CCaptionDecoder::EventAboutToScroll);
    const int bottom = cursorRow;
    for (int row = bottom - mode + 1; row <= bottom - 1; ++row) {
        if (row < 0 || row >= kRows || row + 1 >= kRows) continue;
        memcpy(shown.cells[row], shown.cells[row + 1], kColumns);
        shown.attributes[row] = shown.attributes[row + 1];
        shown.timeStamps[row] = shown.timeStamps[row + 1];
    }
    if (bottom >= 0 && bottom < kRows) {
        memset(shown.cells[bottom], 0, kColumns);
        shown.attributes[bottom] = 0;
        shown.timeStamps[bottom] = frame;
    }
    DisplayCaption(frame, CCaptionDecoder::EventChanged);
}

void CC608Channel::FlipMemory(int64_t frame) {
    if (HasDisplayedText()) DisplayCaption(frame, CCaptionDecoder::EventAboutToBeRemoved);
    const Memory held = shown;
    shown = nonDisplayed;
    nonDisplayed = held;
    DisplayCaption(frame, CCaptionDecoder::EventShown);
}

void CC608Channel::DisplayCaption(int64_t frame, int event) {
    if (event == CCaptionDecoder::EventShown)
        for (int64_t& stamp : shown.timeStamps)
            stamp = frame;
    if (!HasDisplayedText()) {
        displayed = 0;
        displayedCounter = 0;
    } else {
        displayed = 1;
        displayedCounter = 0;
        if ((event == CCaptionDecoder::EventShown || event == CCaptionDecoder::EventChanged) && LogsAt(3)) {
            std::string lines;
            for (int row = 0; row < kRows; ++row) {
                if (RowIsEmpty(shown, row)) continue;
                char label[16];
                snprintf(label, sizeof(label), "R%d: ", row + 1);
                lines += label;
                AppendRowText(lines, row);
                lines += '\n';
            }
            Console::SystemLog(3, "CC608Channel::DisplayCaption: CC%d frame %lld mode %d text:\n%s\n",
                               GetChannelNumber() + 1, static_cast<long long>(frame), mode, lines.c_str());
        }
    }
    CCaptionDecoder* decoder = field != nullptr ? field->GetDecoder() : nullptr;
    if (decoder != nullptr) decoder->UpdateState(GetChannelNumber(), frame, event);
}

// ---------------------------------------------------------------------------
// Field

CC608Field::CC608Field(CCaptionDecoder* decoder, int fieldIndex, CXdsDecoder* xds)
    : CObject(k608FieldType), decoder(decoder), fieldIndex(fieldIndex) {
    this->xds.SafeAcquire(xds);
    channels[0] = new CC608Channel(this, fieldIndex, 0);
    channels[1] = new CC608Channel(this, fieldIndex, 1);
    current = channels[0];
    Reset(0);
}

CC608Field::~CC608Field() = default;

bool CC608Field::HasOddParity(uint8_t byte) {
    return (__builtin_popcount(byte) & 1) != 0;
}

CC608Channel* CC608Field::GetChannel(int index) const {
    if (index != 0 && index != 1) {
        Console::SystemLog(2, "CC608Field::GetChannel: requested invalid channel %d\n", index);
        return nullptr;
    }
    return channels[index].SafeAcquire();
}

void CC608Field::Reset(int64_t frame) {
    dataChannel = 0;
    current = channels[0];
    previous[0] = previous[1] = 0;
    for (const RObject<CC608Channel>& channel : channels) {
        CC608Channel::ClearMemory(channel->nonDisplayed);
        channel->ClearDM(frame);
        channel->mode = CC608Channel::ModeNone;
        channel->cursorRow = -1;
        channel->cursorColumn = 0;
    }
    if (decoder != nullptr) {
        decoder->UpdateState(fieldIndex * 2, frame, CCaptionDecoder::EventRefresh);
        decoder->UpdateState(fieldIndex * 2 + 1, frame, CCaptionDecoder::EventRefresh);
    }
}

void CC608Field::Decode(int64_t frame, uint8_t byte1, uint8_t byte2) {
    this->frame = frame;
    const uint8_t b1 = byte1 & 0x7F;
    const uint8_t b2 = byte2 & 0x7F;
    const bool goodFirst = HasOddParity(byte1);
    const bool goodSecond = HasOddParity(byte2);
    bool remember = true;

    if (fieldIndex == 1 && b1 >= 0x01 && b1 <= 0x0F) {
        // Extended data control: a damaged code is left out, and the packet it
        // belongs to cannot be trusted either.
        dataChannel = kXdsDataChannel;
        if (goodFirst && goodSecond)
            xds->Decode(frame, b1, b2);
        else
            xds->MarkPacketDamaged();
    } else if (b1 >= 0x10 && b1 <= 0x1F) {
        // A control code with a parity error is ignored as a whole; its
        // repetition in the next pair carries it.
        if (goodFirst && goodSecond)
            remember = DecodeControl(b1, b2);
        else
            previous[0] = previous[1] = 0, remember = false;
    } else if (b1 >= 0x20) {
        if (dataChannel == kXdsDataChannel) {
            if (goodFirst && goodSecond)
                xds->Decode(frame, b1, b2);
            else
                xds->MarkPacketDamaged();
        } else {
            // A character that arrived damaged shows as a solid block.
            DecodePrintable(goodFirst ? b1 : 0x7F, goodSecond ? b2 : 0x7F);
        }
    }

    for (const RObject<CC608Channel>& channel : channels) {
        if (!channel->displayed) continue;
        if (channel->displayedCounter >= CC608Channel::kMaxDisplayedPairs) {
            Console::SystemLog(
                3, "CC608Field::Decode: field %d channel %d displayed for > max duration; clearing\n",
                fieldIndex, channel->channelIndex);
            channel->ClearDM(frame);
        } else {
            ++channel->displayedCounter;
        }
    }
    xds->UpdateActiveFrames(frame);
    if (remember) {
        previous[0] = b1;
        previous[1] = b2;
    }
}

bool CC608Field::DecodeControl(uint8_t b1, uint8_t b2) {
    const int channelIndex = (b1 & 0x08) != 0 ? 1 : 0;
    dataChannel = channelIndex;
    current = channels[channelIndex];
    if (b1 == previous[0] && b2 == previous[1]) {
        // The second of a repeated pair; a third counts again.
        previous[0] = previous[1] = 0;
        return false;
    }
    CC608Channel* channel = current;
    const int code = b1 - 8 * channelIndex; // 0x10-0x17

    if (b2 >= 0x40) {
        const int row = kPreambleRows[code - 0x10][(b2 & 0x20) != 0 ? 1 : 0];
        if (row == 0) return true;
        channel->cursorRow = row - 1;
        channel->cursorColumn = (b2 & 0x10) != 0 ? ((b2 & 0x0E) / 2) * 4 : 0;
        CC608Channel::Memory& memory =
            channel->mode != CC608Channel::ModePopOn ? channel->shown : channel->nonDisplayed;
        memory.attributes[channel->cursorRow] = b2 & 0x1F;
        return true;
    }
    if (b2 < 0x20) return true;

    switch (code) {
    case 0x11:
        if (b2 <= 0x2F)
            channel->AppendDoubleByteChar(static_cast<uint8_t>(b2 + 0x60)); // style change
        else
            channel->AppendDoubleByteChar(static_cast<uint8_t>((b2 & 0x0F) | 0x90)); // special character
        break;
    case 0x12:
        channel->AppendDoubleByteChar(static_cast<uint8_t>((b2 & 0x1F) + 0xB0));
        break;
    case 0x13:
        channel->AppendDoubleByteChar(static_cast<uint8_t>((b2 & 0x1F) + 0xD0));
        break;
    case 0x14:
    case 0x15:
        if (b2 > 0x2F) break;
        if (code - 0x14 != fieldIndex) {
            Console::SystemLog(
                2,
                "CC608Field::decode() Warning: control code 0x%02x received in field %d - possible "
                "field reversal\n",
                b2, fieldIndex + 1);
            break;
        }
        DecodeMiscellaneous(channel, b2);
        break;
    case 0x17:
        if (b2 >= 0x21 && b2 <= 0x23) {
            channel->cursorColumn += b2 - 0x20;
            if (channel->cursorColumn > CC608Channel::kColumns - 1)
                channel->cursorColumn = CC608Channel::kColumns - 1;
        }
        break;
    default:
        break;
    }
    return true;
}

void CC608Field::DecodeMiscellaneous(CC608Channel* channel, uint8_t b2) {
    switch (b2) {
    case 0x20: // resume caption loading
        channel->mode = CC608Channel::ModePopOn;
        channel->cursorRow = -1;
        channel->cursorColumn = -1;
        break;
    case 0x21: // backspace
        if (channel->cursorColumn > 0) --channel->cursorColumn;
        if (channel->HasCursor() && channel->mode != CC608Channel::ModeNone) {
            channel->WriteMemory().cells[channel->cursorRow][channel->cursorColumn] = 0;
            if (channel->mode != CC608Channel::ModePopOn)
                channel->DisplayCaption(frame, CCaptionDecoder::EventChanged);
        }
        break;
    case 0x24: // delete to end of row
        if (channel->HasCursor() && channel->mode != CC608Channel::ModeNone) {
            memset(&channel->WriteMemory().cells[channel->cursorRow][channel->cursorColumn], 0,
                   static_cast<size_t>(CC608Channel::kColumns - channel->cursorColumn));
            if (channel->mode != CC608Channel::ModePopOn)
                channel->DisplayCaption(frame, CCaptionDecoder::EventChanged);
        }
        break;
    case 0x25: // roll-up captions, 2, 3 or 4 rows
    case 0x26:
    case 0x27:
        if (channel->mode <= CC608Channel::ModePaintOn) channel->ClearDM(frame);
        if (channel->cursorRow == -1) channel->cursorRow = CC608Channel::kRows - 1;
        channel->mode = b2 - 0x23;
        break;
    case 0x29: // resume direct captioning
        channel->mode = CC608Channel::ModePaintOn;
        channel->cursorRow = -1;
        channel->cursorColumn = -1;
        break;
    case 0x2C:
        channel->ClearDM(frame);
        break; // erase displayed memory
    case 0x2D: // carriage return
        if (channel->mode >= CC608Channel::ModeRollUp2) {
            channel->RollUp(frame);
            channel->cursorColumn = 0;
        }
        break;
    case 0x2E:
        CC608Channel::ClearMemory(channel->nonDisplayed);
        break; // erase non-displayed memory
    case 0x2F: // end of caption
        channel->FlipMemory(frame);
        channel->cursorRow = -1;
        channel->cursorColumn = -1;
        break;
    default:
        break; // alarm codes, flash, text restart, resume text display
    }
}

void CC608Field::DecodePrintable(uint8_t b1, uint8_t b2) {
    CC608Channel* channel = current;
    const int mode = channel->mode;
    if (mode == CC608Channel::ModeNone) return; // nothing is stored before a style is chosen
    const bool wasEmpty = mode != CC608Channel::ModePopOn && !channel->HasDisplayedText();
    channel->AppendChar(b1);
    if (b2 != 0) channel->AppendChar(b2);
    if (mode != CC608Channel::ModePopOn)
        channel->DisplayCaption(frame,
                                wasEmpty ? CCaptionDecoder::EventShown : CCaptionDecoder::EventChanged);
}

} // namespace Orvelle::Kiv
