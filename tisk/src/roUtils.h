#pragma once

class moMediaRecord;
class zRecord;
class zTable;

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
    // A deep copy for entering a table. With keepIDs, ids stay unless the
    // table already holds them; otherwise every record of the copy gets a
    // new id when it enters.
    static zRecord* DuplicateForTable(const zRecord& source, zTable* table, bool keepIDs);
};
