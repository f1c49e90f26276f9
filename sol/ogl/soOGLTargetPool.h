#pragma once

#include <vector>

// Off-screen pictures (a framebuffer with one rectangle colour texture) that a drawing needs for
// a moment, such as the two sides of a mix, kept between frames instead of made and freed in
// each. A target is taken for one drawing and given back after it, holding whatever was last
// drawn into it: the taker clears what it reads.
//
// The framebuffers belong to the context the pool first makes targets in, its context: a target
// asked for in another is made for that one drawing and freed when it is given back, so no
// framebuffer is used or freed outside the context that made it. Only targets of the size and
// storage last asked for are kept: a new size frees the others as they become idle, so a size
// change leaves no pictures behind. Used by one thread at a time, in the context given
// (current); the destructor makes no OpenGL call, so Free first where the context is current.
class soOGLTargetPool {
public:
    struct target {
        unsigned texture = 0;
        unsigned framebuffer = 0;
        int width = 0;
        int height = 0;
        unsigned format = 0; // the texture's internal format
        bool taken = false;
    };

    soOGLTargetPool() = default;
    soOGLTargetPool(const soOGLTargetPool&) = delete;
    soOGLTargetPool& operator=(const soOGLTargetPool&) = delete;
    ~soOGLTargetPool();

    // An idle target of that size and storage made in context, or a new one; null when OpenGL
    // cannot make one complete. Leaves the framebuffer and texture bindings as they were.
    const target* Take(void* context, int width, int height, unsigned format);
    // Gives a taken target back; one of another context or size than the last asked for goes.
    void Give(void* context, const target* taken);
    // Frees every target when context is the pool's, else forgets them (they go with their
    // context). The pool then belongs to the next context it makes targets in.
    void Free(void* context);

    // The targets held, taken or idle, and the bytes of their pictures; the targets made so far.
    int Held() const { return static_cast<int>(m_targets.size()); }
    long long BytesHeld() const;
    long long Made() const { return m_made; }

private:
    target* make(int width, int height, unsigned format);
    static void destroy(target* t);

    void* m_context = nullptr;
    int m_width = 0;
    int m_height = 0;
    unsigned m_format = 0;
    long long m_made = 0;
    std::vector<target*> m_targets;
};
