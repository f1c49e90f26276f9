#pragma once

// The chroma-key kernels' working parameters, in the order the layer's
// chroma-key record is read into them.
struct ckParameters {
    bool active = false;
    int timestamp = 0;
    // The key colour is taken from the picture unless the user picked one.
    bool autoKeyColor = true;
    float keyCb = 0.0f;
    float keyCr = 0.0f;
    float acceptAngle = 60.0f; // degrees
    float keyCutoff = 1.3f;
    bool autoEncoding = true;
    int sourceEncoding = 0;
    int sourceEncodingWidth = 0;
    bool edgeBlend = true;
    int blackClip = 0;
    int lumaClipHi = 225;
};
