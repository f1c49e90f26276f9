#pragma once

class moMediaRecord;
class zRecord;
class zTable;
struct ro_render_plug;

class roUtils {
public:
    // Bytes of sampleCount samples of a format: video n x row bytes ('mbpr',
    // else the colour space's row size for the width) x height; audio
    // n x (bits / 8) x channels; 0 for other kinds. 32-bit arithmetic; a
    // product that does not fit answers 0.
    static int CalculateBufferSize(const moMediaRecord& format, int sampleCount);
    // floor(rendererTimescale / theaterTimescale x time + 0.5).
    static long long ConvertTheaterTimeToRender(long long time, long long theaterTimescale,
                                                long long rendererTimescale);
    // floor(time x toScale / fromScale + 0.5): a renderer's time on the theater's scale.
    static long long ConvertRenderTimeToTheater(long long time, long long fromScale, long long toScale);
    // Every plug has a buffer and a format, and a video buffer is at least
    // the format's size with room for one picture of it; false for no plugs.
    static bool ValidatePlugs(const ro_render_plug* plugs, int count);
    // A format a renderer can take: video with width, height and colour
    // space, audio with channels and bits; other kinds pass (and are logged).
    static bool ValidateFormat(const moMediaRecord& format);
    // Page-aligned memory (free with std::free); null for 0 bytes or without memory.
    static unsigned char* AllocatePages(unsigned long size);
    // A deep copy for entering a table. With keepIDs, ids stay unless the
    // table already holds them; otherwise every record of the copy gets a
    // new id when it enters.
    static zRecord* DuplicateForTable(const zRecord& source, zTable* table, bool keepIDs);
};
