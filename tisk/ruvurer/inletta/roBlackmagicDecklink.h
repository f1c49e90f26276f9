#pragma once

#include "dlDeckLinkAPI.h"

#include <atomic>
#include <string>

class roInletta;

// One capture card's input as an input knows it: opens the card in '2vuy',
// follows its display mode and hands what the card captures to the owner.
// The card calls it back on its own thread between Open and Close.
class roBlackmagicDecklink : public dlInputCallback {
public:
    roBlackmagicDecklink(roInletta* owner, dlDevice* device, const char* formatName);
    ~roBlackmagicDecklink() override;

    dlResult QueryInterface(uint32_t, void**) override { return dlNoInterface; }
    uint32_t AddRef() override;
    uint32_t Release() override;
    dlResult VideoInputFormatChanged(uint32_t events, dlDisplayMode* newMode, uint32_t signalFlags) override;
    dlResult VideoInputFrameArrived(dlVideoInputFrame* frame, dlAudioInputPacket* packet) override;

    // The display mode a format name stands for (see the table).
    dlDisplayModeID GetInitialDisplayMode(const char* name);
    // True when the card follows the signal's format by itself.
    bool AutoDetectVideo() const { return m_inputFlags == dlVideoInputEnableFormatDetection; }
    // The name, rate and size of a mode from the table: false and the empty
    // name for a mode outside it.
    bool DisplayModeToString(dlDisplayModeID mode, std::string& name);
    int Open();
    bool SetNewDisplayFormat(const char* name);
    int Close();
    bool GetInterlaced();

    dlDisplayModeID CurrentMode() const { return m_mode.load(); }
    double FrameRate() const { return m_frameRate; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool HasInput() const { return m_input != nullptr; }

private:
    void Restart(dlDisplayModeID mode, uint32_t flags);

    dlDevice* m_device;
    dlInput* m_input = nullptr;
    std::atomic<uint32_t> m_refCount{1};
    std::string m_formatName;
    bool m_modeKnown = false;
    std::atomic<dlDisplayModeID> m_mode{0};
    bool m_interlaced = false;
    double m_frameRate = 0;
    int m_width = 0;
    int m_height = 0;
    roInletta* m_owner;
    uint32_t m_inputFlags = 0;
};

// The display-mode table: name, size, rate and scan of a mode. Null for a
// mode outside it.
struct roInlettaMode {
    const char* name;
    dlDisplayModeID code;
    int width;
    int height;
    double rate;
    bool interlaced;
};
const roInlettaMode* roInlettaFindMode(dlDisplayModeID code);
// The table's modes in order; null past the end.
const roInlettaMode* roInlettaModeAt(int index);
