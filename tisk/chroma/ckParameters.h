#pragma once

// The chroma-key kernels' working parameters.
struct ckParameters {
    bool active = false;
    int timestamp = 0;
    float keyCb = 0.0f;
    float keyCr = 0.0f;
    float keyCutoff = 1.3f;
    int sourceEncoding = 0;
    int sourceEncodingWidth = 0;
    bool edgeBlend = true;
    int blackClip = 0;
    int lumaClipHi = 225;
};
