#pragma once

class oglContext;
class zRecord;

// One GLSL program (ARB shader objects) of one OpenGL context, built from a
// vertex and a fragment shader whose sources are the texts of named elements
// of an XML record. The context is not owned. Every call sends its OpenGL
// calls to the context it is given (made current for the call when it is not).
class roOGLProgram {
public:
    explicit roOGLProgram(oglContext* context);
    ~roOGLProgram();
    roOGLProgram(const roOGLProgram&) = delete;
    roOGLProgram& operator=(const roOGLProgram&) = delete;

    // Compiles both shaders and links the program. On failure the program stays
    // unlinked and the failing step's code is answered (a compiler's log goes to
    // the trace log).
    int Load(const zRecord& record, const char* vertexName, const char* fragmentName);
    // -29 when a shader or the program is missing; else attaches and links (0).
    int AttachAndBind();
    // Units 0..2 are made active; others leave the active unit as it was.
    int SetTexture(oglContext* context, const char* sampler, unsigned texture, int unit, int filter);
    int SetFloat(oglContext* context, const char* name, float value);
    // Notes once per program when the fragment stage runs without the GPU.
    void TraceSoftwareStateOnFragment(oglContext* context);
    void FreeResourcesInContext(oglContext* context);

    unsigned Program() const { return m_program; }
    oglContext* Context() const { return m_context; }
    bool IsLinked() const;

    // Creates and compiles one shader of the given type from the record's
    // element named `name`: -22 for a null name, -1 for a missing element or
    // text or a failed compile (the shader is then deleted).
    static int CreateShader(const zRecord& record, const char* name, unsigned type, unsigned* out);

private:
    oglContext* m_context;
    unsigned m_program = 0;
    unsigned m_vertex = 0;
    unsigned m_fragment = 0;
    bool m_warned = false;
};
