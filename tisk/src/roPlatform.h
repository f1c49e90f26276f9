#pragma once

class roBufferGroup;

// What the render engine asks of the machine it runs on: whether OpenGL is
// good enough to run and to key on the GPU, and the buffer groups.
class roPlatform {
public:
    // 0: rectangle textures with YCbCr 4:2:2 and client storage; -51 without
    // rectangle textures; -54 with rectangles only; -55 without a context.
    static int HasMinimum3DSystem();
    // 0 when the GPU can key (shader objects and fragment programs); -2063
    // without a pixel format, -2064 without a context, -2065 otherwise.
    static int GPU_CanDoChromaKey();
    static int GPU_RequiredCaptureModesAvailable() { return 0; }

    enum : int { kCPUVideoBufferGroup = 2 };
    // Flag 2: the main-memory group, else the OpenGL group; *out holds one
    // reference. -28 while the library that makes that kind has not
    // installed its maker; -22 without out.
    static int CreateVideoBufferGroup(roBufferGroup** out, int flags);
    // The audio output's group, with one reference.
    static int CreateAudioBufferGroup(roBufferGroup** out);

    // The video buffer groups live in the GPU library above the engine; it
    // installs its makers when it boots (null removes one).
    typedef roBufferGroup* (*GroupMaker)();
    static void SetVideoBufferGroupMakers(GroupMaker cpu, GroupMaker opengl);

    static void InitializeStatics() {}
    static void ShutdownStatics() {}

    // The verdicts on an extension list (null: the context had none).
    static int judge_minimum_system(const char* extensions);
    static int judge_chroma_key(const char* extensions);
};
