#pragma once

class roBuffer;
class zRecord;

// What a renderer may ask of the session that runs it (through its settings).
class roRendererFunctions {
public:
    virtual ~roRendererFunctions();

    // Renders the named renderer's current frame for the caller, who gives
    // the buffer back with ReturnVideoBuffer.
    virtual int BorrowVideoBuffer(int rendererID, roBuffer** out, int sourceID, bool* alreadyRendered) = 0;
    // 0, or -22 for null.
    virtual int ReturnVideoBuffer(roBuffer* buffer) = 0;
    virtual bool GetTitleExpressions(long long& stamp, zRecord& out) = 0;
};
