#pragma once

#include "CObject.h"
#include "RObject.h"

#include <cstdint>
#include <string>

namespace Orvelle::Kiv {

class CCaptionDecoder;
class CC608Field;
class CString;

// Extended data services of line-21 field 2: collects the packets of every
// class and keeps the programme name, type and rating of the current show.
class CXdsDecoder : public CObject {
public:
    static constexpr int kClassCount = 7;
    static constexpr int kBufferSize = 256;
    // Name and rating are dropped after this many decoded pairs without a new one.
    static constexpr int kMaxActivePairs = 301;

    explicit CXdsDecoder(CCaptionDecoder* decoder);
    ~CXdsDecoder() override;

    // One pair with the parity bits removed.
    void Decode(int64_t frame, uint8_t b1, uint8_t b2);
    // A byte of the packet now being received arrived damaged: the packet is
    // dropped at its end whatever its checksum says.
    void MarkPacketDamaged();
    void UpdateActiveFrames(int64_t frame);
    void Reset(int64_t frame);
    // The owning decoder is going away: nothing is reported from here on.
    void DetachDecoder() { decoder = nullptr; }

    CString* GetProgramName() const;
    CString* GetRating() const;
    CString* GetProgramType() const;

    static const char* GetClassName(int xdsClass);

private:
    void Interpret(int64_t frame, int type, const char* text, int length);
    void Store(std::string& held, const std::string& text);
    void Refresh(int64_t frame);

    CCaptionDecoder* decoder;
    int currentClass = -1;
    int types[kClassCount];
    char texts[kClassCount][kBufferSize];
    int lengths[kClassCount];
    // Running 7-bit sum of each packet from its start code, and whether a byte of it was damaged.
    int sums[kClassCount];
    bool damaged[kClassCount];
    std::string programName;
    std::string rating;
    std::string programType;
    int activeCounter = 0;
};

// One caption channel of a field: the displayed and non-displayed memories
// and the pop-on, paint-on and roll-up styles that fill them.
class CC608Channel : public CObject {
public:
    static constexpr int kRows = 15;
    static constexpr int kColumns = 32;
    // A visible caption without a change for this many pairs is erased.
    static constexpr int kMaxDisplayedPairs = 300;

    enum Mode {
        ModeNone = -1,
        ModePopOn = 0,
        ModePaintOn = 1,
        ModeRollUp2 = 2,
        ModeRollUp3 = 3,
        ModeRollUp4 = 4
    };

    CC608Channel(CC608Field* field, int fieldIndex, int channelIndex);

    // The displayed memory's row as text (UTF-8); an empty string outside 0-14.
    CString* GetTextRow(int row) const;
    // The non-empty displayed rows, top to bottom, joined with "\n".
    CString* GetAllText() const;
    bool HasDisplayedText() const;

    // Renderers read the displayed memory directly.
    uint8_t GetCell(int row, int column) const;
    uint8_t GetRowAttribute(int row) const;
    int64_t GetRowTimeStamp(int row) const;
    int GetMode() const { return mode; }
    int GetCursorRow() const { return cursorRow; }
    int GetCursorColumn() const { return cursorColumn; }
    int GetChannelNumber() const { return fieldIndex * 2 + channelIndex; }
    bool IsDisplayed() const { return displayed != 0; }

    // The text of one cell byte (UTF-8).
    static const char* GetCharacterText(uint8_t cell);

    void ClearDM(int64_t frame);
    void RollUp(int64_t frame);
    void FlipMemory(int64_t frame);
    void AppendChar(uint8_t byte);
    void AppendDoubleByteChar(uint8_t byte);
    void DisplayCaption(int64_t frame, int event);

private:
    friend class CC608Field;

    struct Memory {
        uint8_t cells[kRows][kColumns];
        uint8_t attributes[kRows];
        int64_t timeStamps[kRows];
    };

    static void ClearMemory(Memory& memory);
    static bool RowIsEmpty(const Memory& memory, int row);
    Memory& WriteMemory() { return mode == ModePopOn ? nonDisplayed : shown; }
    bool HasCursor() const {
        return cursorRow >= 0 && cursorRow < kRows && cursorColumn >= 0 && cursorColumn < kColumns;
    }
    void AppendRowText(std::string& text, int row) const;

    CC608Field* field;
    int fieldIndex;
    int channelIndex;
    int cursorRow = -1;
    int cursorColumn = 0;
    int mode = ModeNone;
    uint8_t displayed = 0;
    int displayedCounter = 0;
    Memory shown;
    Memory nonDisplayed;
};

// The byte pairs of one line-21 field: caption codes go to the field's two
// channels, and on field 2 the extended data to the XDS decoder.
class CC608Field : public CObject {
public:
    static constexpr int kXdsDataChannel = 8;

    CC608Field(CCaptionDecoder* decoder, int fieldIndex, CXdsDecoder* xds);
    ~CC608Field() override;

    // One pair as carried, with its parity bits.
    void Decode(int64_t frame, uint8_t byte1, uint8_t byte2);
    void Reset(int64_t frame);
    CC608Channel* GetChannel(int index) const;
    // The owning decoder is going away: nothing is reported from here on.
    void DetachDecoder() { decoder = nullptr; }

    int GetFieldIndex() const { return fieldIndex; }
    int GetCurrentDataChannel() const { return dataChannel; }
    int64_t GetFrame() const { return frame; }
    CCaptionDecoder* GetDecoder() const { return decoder; }

    // True when the byte has an odd number of set bits, as line-21 bytes are sent.
    static bool HasOddParity(uint8_t byte);

private:
    // Returns false when the pair repeats the previous control pair and is ignored.
    bool DecodeControl(uint8_t b1, uint8_t b2);
    void DecodeMiscellaneous(CC608Channel* channel, uint8_t b2);
    void DecodePrintable(uint8_t b1, uint8_t b2);

    CCaptionDecoder* decoder;
    RObject<CXdsDecoder> xds;
    int fieldIndex;
    int dataChannel = 0;
    uint8_t previous[2] = {0, 0};
    int64_t frame = 0;
    RObject<CC608Channel> channels[2];
    CC608Channel* current = nullptr;
};

} // namespace Orvelle::Kiv
