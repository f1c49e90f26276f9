#pragma once

// The settings panel of QuickTime encoder presets: H.264 video and AAC sound
// in a QuickTime movie. It shows a preset's "movie" record and writes the
// panel back as one.
#include "eDataGlass.h"
#include "zRecord.h"

#include <vector>

class QTExportGlass : public eDataGlass {
public:
    // Codec lookup failures.
    enum : int { kErrNoCodecName = -3028, kErrUnknownCodec = -3029 };
    struct Codec {
        unsigned mediaType;
        unsigned code;
        const char* name;
    };

    // packetizerMode 2 shows the packetizer controls; aspectMode 2 locks to 16:9.
    QTExportGlass(ePurse& purse, const zRecord& settings, int packetizerMode, int aspectMode);

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    void WindowModalCustom_Response(int what, const zRecord& result) override;
    void DataToScreen() override;

    // Appends the panel's video and audio track records to the record.
    void WriteSettingsTo(zRecord& out);
    // Shows another preset record.
    void UpdateFormat(const zRecord& settings);

    const zRecord& Preset() const { return fPreset; }
    const Codec* CurrentVideoCodec() const { return fVideoCodec; }
    const Codec* CurrentAudioCodec() const { return fAudioCodec; }
    int FindCodec(unsigned mediaType, const char* name, const Codec** out) const;

protected:
    // Opens the packetizer dialog of a track (virtual so a test can watch it).
    virtual void show_packetizer_dialog(zRecord* track, unsigned kind, int defaultPacketSize);

private:
    zRecord* track(unsigned type);
    void fill_compressor_menu(const char* view, unsigned mediaType, const char* selected, unsigned fallback);
    void apply_video_options();
    void apply_audio_options();
    void ghost_checkboxes();
    void ghost_groups();
    void build_bitrate_menu(long wanted);
    int channels();
    bool handle_video_compressor(unsigned what, zRecord* message, zRecord* child0, zRecord* child1);
    bool handle_audio_compressor(unsigned what, zRecord* message, zRecord* child0, zRecord* child1);
    bool handle_width(unsigned what, zRecord* message, zRecord* child0, zRecord* child1);
    bool handle_height(unsigned what, zRecord* message, zRecord* child0, zRecord* child1);
    void compressor_changed(unsigned mediaType);
    int id(const char* name) { return ViewIDByName(name); }

    int fPacketizerMode;
    int fAspectMode;
    zRecord fPreset;
    std::vector<Codec> fCodecs;
    const Codec* fVideoCodec = nullptr;
    const Codec* fAudioCodec = nullptr;
};
