#pragma once

// What the plain GL sides of the benchmarks share: a hidden window with a
// GL 3.3 core context of its own, a colour target in a framebuffer of its
// own, one program linked from a vertex and a pixel source, and tearing all
// of it down. Each scene makes its buffers and textures on the context
// itself and releases them in Destroy's callback.

#include <epoxy/gl.h>

#include <SDL.h>

namespace bench_support
{
inline GLuint CompileStage(GLenum stage, const char* source)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

struct PlainGLContext
{
    SDL_Window* Window = nullptr;
    SDL_GLContext Context = nullptr;
    int Width = 0, Height = 0;
    GLuint Program = 0;
    GLuint Framebuffer = 0, Target = 0, Depth = 0;

    // A hidden window `width` x `height` and a GL 3.3 core context on it,
    // made current. False when either could not be made; Destroy releases
    // what was.
    bool Create(const char* title, int width, int height)
    {
        Width = width;
        Height = height;
        Window =
            SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!Window)
            return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        Context = SDL_GL_CreateContext(Window);
        if (!Context)
            return false;
        MakeCurrent();
        return true;
    }

    void MakeCurrent() const { SDL_GL_MakeCurrent(Window, Context); }

    // A colour target of the window's size, with a 24-bit depth buffer when
    // asked, in a framebuffer that stays bound; the viewport covers it.
    void CreateTarget(bool withDepth)
    {
        glGenTextures(1, &Target);
        glBindTexture(GL_TEXTURE_2D, Target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Width, Height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     nullptr);
        if (withDepth)
        {
            glGenRenderbuffers(1, &Depth);
            glBindRenderbuffer(GL_RENDERBUFFER, Depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, Width, Height);
        }
        glGenFramebuffers(1, &Framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Target, 0);
        if (withDepth)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, Depth);
        glViewport(0, 0, Width, Height);
    }

    // Compiles both stages and links them into Program, which becomes the
    // program in use. False when it did not link.
    bool LinkProgram(const char* vertexSource, const char* pixelSource)
    {
        Program = glCreateProgram();
        const GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexSource);
        const GLuint pixel = CompileStage(GL_FRAGMENT_SHADER, pixelSource);
        glAttachShader(Program, vertex);
        glAttachShader(Program, pixel);
        glLinkProgram(Program);
        glDeleteShader(vertex);
        glDeleteShader(pixel);
        GLint linked = 0;
        glGetProgramiv(Program, GL_LINK_STATUS, &linked);
        if (!linked)
            return false;
        glUseProgram(Program);
        return true;
    }

    // With the context current, `releaseObjects` deletes what the scene made
    // on it; then the target, the program, the context and the window go.
    template <typename Release>
    void Destroy(Release&& releaseObjects)
    {
        if (Context)
        {
            MakeCurrent();
            releaseObjects();
            glDeleteTextures(1, &Target);
            glDeleteRenderbuffers(1, &Depth);
            glDeleteFramebuffers(1, &Framebuffer);
            glDeleteProgram(Program);
            SDL_GL_MakeCurrent(Window, nullptr);
            SDL_GL_DeleteContext(Context);
        }
        if (Window)
            SDL_DestroyWindow(Window);
        Program = Framebuffer = Target = Depth = 0;
        Context = nullptr;
        Window = nullptr;
    }
};

} // namespace bench_support
