#pragma once

#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "zRecord.h"

// The eight most-read format values, as variables that the record registers.
// Kept in a base that is built before the record and destroyed after it, so
// the record never sees them dangling while it tears down.
class mo_media_record_cache {
protected:
    mo_media_record_cache();

    zVariable fWidth;         // 'mwid'
    zVariable fHeight;        // 'mhei'
    zVariable fType;          // 'type'
    zVariable fColourSpace;   // 'mcol'
    zVariable fBytesPerRow;   // 'mbpr'
    zVariable fBitsPerSample; // 'mbps'
    zVariable fChannels;      // 'mcha'
    zVariable fSampleRate;    // 'msmr'
};

// A media format (a video frame format or an audio sample format). The eight
// values above are read straight from members on real-time paths; everything
// else is an ordinary record variable. Stores go through the record
// (SetInt32 and friends). No lock: one thread at a time, copies cross threads.
class moMediaRecord : private mo_media_record_cache, public zRecord {
public:
    // The registration id of the cached variables.
    static constexpr unsigned int kLayoutKey = z4CC("moRc");

    moMediaRecord();
    // 'type' holds the kind (kMoVideo, kMoAudio).
    explicit moMediaRecord(int kind);
    // Copy with children and record id.
    moMediaRecord(const moMediaRecord& other);
    explicit moMediaRecord(const zRecord& other);
    ~moMediaRecord() override;
    moMediaRecord& operator=(const moMediaRecord& other);

    // The cached values as int32 (anything else converted; empty reads 0).
    int Width() const { return fWidth.AsInt32(0); }
    int Height() const { return fHeight.AsInt32(0); }
    int MediaType() const { return fType.AsInt32(0); }
    int ColourSpace() const { return fColourSpace.AsInt32(0); }
    int BytesPerRow() const { return fBytesPerRow.AsInt32(0); }
    int BitsPerSample() const { return fBitsPerSample.AsInt32(0); }
    int Channels() const { return fChannels.AsInt32(0); }
    int SampleRate() const { return fSampleRate.AsInt32(0); }

    // The first child of parent whose 'type' equals kind, copied into out
    // (no copy when out is that child): 0, or -1021 when none (out unchanged).
    static int FindFirstByType(const zRecord& parent, int kind, moMediaRecord& out);
    // The first matching child itself (still owned by parent): 0, -1021 with
    // *out null when none, -22 when out is null.
    static int FindFirstByType(const zRecord& parent, int kind, zRecord** out);

    // 'mbpr' from width and pixel format, 64-byte rows.
    void SetBytesPerRowBasedOnFormat();
    // Lines a layer's media size (w1 x h1) up with this output format; w2 x h2
    // is the canvas size in and the channel size out, scale the layer's scale.
    void AlignChannelAndCanvasCoordinates(int& w1, int& h1, int& w2, int& h2, float& scale) const;

private:
    void register_cached();
};
