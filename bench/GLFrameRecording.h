/*
 * Records a frame by swapping epoxy's function pointers for hooks that note each call and then
 * forward it. BeginRecording installs the hooks and EndRecording takes them out; in between,
 * draws, clears, blits and buffer uploads are appended in call order to the operations of one
 * CRecording, which the hooks reach through a global pointer. Replay walks that list and issues
 * the same work from stored values, reading vertex, index and block data from copies, while
 * programs, textures, samplers and framebuffers are still the engine's own and must outlive the
 * recording. DeleteRecording frees the copies at the end. Everything here needs the engine's GL
 * context current.
 */
#pragma once

// One frame's GL work recorded while the engine draws it, and replayed
// straight to GL: each clear, draw and blit with the program, textures,
// samplers, uniforms, uniform blocks and states in use, and each upload of
// vertex or index bytes the frame made. The plain-GL side of the frame
// benchmarks.
//
// Vertex and index data live in buffers of the replay's own that mirror the
// engine's: each starts as a copy of the engine's buffer when the frame
// first touches it, and every upload the engine made into one during the
// frame (a whole store, orphaning, a sub-data write or a mapped range, with
// its size, usage and flags) is made again into the mirror at the same
// place in every replayed frame, so that a plain program drawing the same
// changing picture moves the same bytes the same way. Each draw reads its
// mirrors at the engine's offsets through a vertex array of its own.
// Uniform blocks are copied per draw into buffers bound by range.

#include <epoxy/gl.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench_gl_recording
{

// One uniform, or one element of a uniform array, as read back from the program at the draw. The
// type decides which glUniform call SetUniform makes and how the bytes are read.
struct CUniformValue
{
    GLint location = -1;
    GLenum type = 0;
    std::vector<uint8_t> data; // one element: floats or ints
};

// The index is the binding point, not the block's number within the program. The buffer holds only
// the bound range, so replay binds it from offset 0.
struct CBlockBinding
{
    GLuint index = 0;
    GLuint buffer = 0; // ours, holding the bytes the game had bound
    GLsizeiptr size = 0;
};

// The fixed-function state around a clear, draw or blit. Clears need it too, since the scissor
// box, the colour mask and the depth mask all limit what glClear writes.
struct CStates
{
    GLint drawFramebuffer = 0;
    GLint viewport[4] = {};
    GLboolean blend = GL_FALSE, depthTest = GL_FALSE, cull = GL_FALSE, scissor = GL_FALSE;
    GLint blendSrcRgb = 0, blendDstRgb = 0, blendSrcAlpha = 0, blendDstAlpha = 0;
    GLint blendEqRgb = 0, blendEqAlpha = 0;
    GLint depthFunc = 0, cullMode = 0, frontFace = 0;
    GLboolean depthMask = GL_TRUE;
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLint scissorBox[4] = {};

    // Queries GL itself instead of tracking the engine's calls, so it is right however the state
    // was set. The queries cost time, but only while recording.
    void Read()
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
        glGetIntegerv(GL_VIEWPORT, viewport);
        blend = glIsEnabled(GL_BLEND);
        depthTest = glIsEnabled(GL_DEPTH_TEST);
        cull = glIsEnabled(GL_CULL_FACE);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrcRgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &blendDstRgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSrcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDstAlpha);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &blendEqRgb);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blendEqAlpha);
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
        glGetIntegerv(GL_FRONT_FACE, &frontFace);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
        glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    }

    static void Switch(GLenum cap, GLboolean on)
    {
        if (on)
            glEnable(cap);
        else
            glDisable(cap);
    }

    // Sets every field without comparing it with the current state, so an operation does not
    // depend on what ran before it. The read framebuffer is not part of this; Replay binds it for
    // blits.
    void Apply() const
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        Switch(GL_BLEND, blend);
        Switch(GL_DEPTH_TEST, depthTest);
        Switch(GL_CULL_FACE, cull);
        Switch(GL_SCISSOR_TEST, scissor);
        glBlendFuncSeparate(GLenum(blendSrcRgb), GLenum(blendDstRgb), GLenum(blendSrcAlpha),
                            GLenum(blendDstAlpha));
        glBlendEquationSeparate(GLenum(blendEqRgb), GLenum(blendEqAlpha));
        glDepthFunc(GLenum(depthFunc));
        glCullFace(GLenum(cullMode));
        glFrontFace(GLenum(frontFace));
        glDepthMask(depthMask);
        glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
        glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    }
};

// One entry of the frame, with the fields of all the kinds side by side. Only those of its own
// kind are filled in, and the others keep their defaults.
struct COperation
{
    enum class EKind
    {
        kClear,
        kDraw,
        kBlit,
        kUpload,
    };
    EKind kind = EKind::kDraw;
    CStates states;
    // Clear.
    GLbitfield mask = 0;
    GLfloat clearColour[4] = {};
    GLfloat clearDepth = 1.0f;
    GLint clearStencil = 0;
    // Draw.
    GLuint program = 0;
    GLuint vertexArray = 0; // ours
    GLenum mode = 0;
    GLsizei count = 0;
    bool indexed = false;
    GLenum indexType = 0;
    // One field serves both draw calls: replay passes it as the first vertex of an array draw or
    // as the base vertex of an indexed one.
    GLint first = 0; // first vertex, or the base vertex of an indexed draw
    // A byte offset into the index buffer, kept as an integer because GL takes it disguised as a
    // pointer.
    uintptr_t indexOffset = 0;
    std::vector<std::pair<GLuint, std::pair<GLuint, GLuint>>> textures; // unit, texture, sampler
    // Runs parallel to textures: entry t here is the target for entry t there, so the two must be
    // filled together.
    std::vector<GLenum> textureTargets;
    std::vector<CUniformValue> uniforms;
    std::vector<CBlockBinding> blocks;
    // Blit.
    GLint readFramebuffer = 0;
    GLint blit[8] = {};
    GLenum filter = 0;
    // Upload into a mirror: a whole store (glBufferData, the bytes empty
    // for orphaning), a sub-data write, or a mapped range with its flags.
    enum class ERoute
    {
        kStore,
        kSubData,
        kMapped,
    };
    ERoute route = ERoute::kSubData;
    GLenum target = 0;
    GLuint buffer = 0; // ours
    GLintptr offset = 0;
    GLsizeiptr size = 0;
    GLenum usage = 0;
    GLbitfield access = 0;
    // May be shorter than size. An orphaning store keeps its size and has no bytes, which replay
    // turns back into a null pointer.
    std::vector<uint8_t> bytes;
};

// Owns the GL buffers and vertex arrays made while recording. The lists hold bare names, so
// destroying this object frees nothing in GL; DeleteRecording must be called first.
struct CRecording
{
    std::vector<COperation> operations;
    // Holds the mirrors as well as the per-draw copies of uniform blocks, so that one call can
    // delete them all.
    std::vector<GLuint> buffers;
    std::vector<GLuint> vertexArrays;
    std::map<GLuint, GLuint> mirrors; // the engine's vertex or index buffer -> ours
    size_t draws = 0;
    size_t uploads = 0;
    size_t uploadedBytes = 0;
};

// Null when nothing is being recorded. The hooks test it before recording, while CopyBuffer,
// Mirror and RecordDraw rely on their callers having done so.
inline CRecording* g_pRecording = nullptr;
// The pointers saved by BeginRecording. They stay set after EndRecording because Replay draws,
// clears and blits through them, so Replay needs BeginRecording to have run at some time before.
inline PFNGLDRAWARRAYSPROC g_OriginalDrawArrays = nullptr;
inline PFNGLDRAWELEMENTSBASEVERTEXPROC g_OriginalDrawElementsBaseVertex = nullptr;
inline PFNGLCLEARPROC g_OriginalClear = nullptr;
inline PFNGLBLITFRAMEBUFFERPROC g_OriginalBlit = nullptr;
inline PFNGLBUFFERDATAPROC g_OriginalBufferData = nullptr;
inline PFNGLBUFFERSUBDATAPROC g_OriginalBufferSubData = nullptr;
inline PFNGLMAPBUFFERRANGEPROC g_OriginalMapBufferRange = nullptr;
inline PFNGLUNMAPBUFFERPROC g_OriginalUnmapBuffer = nullptr;

// The range the engine has mapped for writing, per target, until it unmaps.
struct CMappedRange
{
    GLuint buffer = 0;
    GLintptr offset = 0;
    GLsizeiptr size = 0;
    GLbitfield access = 0;
};
// Bridges the map and unmap hooks: the bytes are not known until the engine has written them, and
// glUnmapBuffer is told only the target.
inline std::map<GLenum, CMappedRange> g_MappedRanges;

// Copies bytes of a buffer of the game's into a new buffer of ours.
inline GLuint CopyBuffer(GLuint source, GLintptr offset, GLsizeiptr size, GLenum target)
{
    // A negative size is treated as zero and gives an empty buffer.
    std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
    GLint previous = 0;
    glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &previous);
    glBindBuffer(GL_COPY_READ_BUFFER, source);
    if (!bytes.empty())
        glGetBufferSubData(GL_COPY_READ_BUFFER, offset, size, bytes.data());
    glBindBuffer(GL_COPY_READ_BUFFER, GLuint(previous));
    GLuint copy = 0;
    glGenBuffers(1, &copy);
    // The copy is left bound to the target. The caller has to put the former binding back, as
    // RecordUniforms does.
    glBindBuffer(target, copy);
    g_OriginalBufferData(target, GLsizeiptr(bytes.size()), bytes.empty() ? nullptr : bytes.data(),
                         GL_STATIC_DRAW);
    g_pRecording->buffers.push_back(copy);
    return copy;
}

inline bool IsVertexOrIndexTarget(GLenum target)
{
    return target == GL_ARRAY_BUFFER || target == GL_ELEMENT_ARRAY_BUFFER;
}

// Answers the array buffer query for every target but the element one, so callers check
// IsVertexOrIndexTarget first.
inline GLenum BindingOf(GLenum target)
{
    return target == GL_ELEMENT_ARRAY_BUFFER ? GL_ELEMENT_ARRAY_BUFFER_BINDING
                                             : GL_ARRAY_BUFFER_BINDING;
}

// Our mirror of an engine buffer, made on first sight as a copy of what it
// holds now (before the upload that shows it, if one does).
inline GLuint Mirror(GLuint source)
{
    // No buffer mirrors to no buffer. RecordDraw relies on this to skip attributes without one.
    if (source == 0)
        return 0;
    const auto found = g_pRecording->mirrors.find(source);
    if (found != g_pRecording->mirrors.end())
        return found->second;
    GLint previous = 0;
    glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &previous);
    // All the work goes through the two copy targets, whose bindings are restored. The engine's
    // array buffer, its element buffer and the vertex array that holds it are not disturbed in the
    // middle of a frame.
    glBindBuffer(GL_COPY_READ_BUFFER, source);
    GLint size = 0;
    // The usage hint is copied along with the size, so that the driver is told the same about the
    // mirror as about the engine's buffer.
    GLint usage = GL_STATIC_DRAW;
    glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
    glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_USAGE, &usage);
    std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
    if (!bytes.empty())
        glGetBufferSubData(GL_COPY_READ_BUFFER, 0, size, bytes.data());
    glBindBuffer(GL_COPY_READ_BUFFER, GLuint(previous));
    GLint previousWrite = 0;
    glGetIntegerv(GL_COPY_WRITE_BUFFER_BINDING, &previousWrite);
    GLuint mirror = 0;
    glGenBuffers(1, &mirror);
    glBindBuffer(GL_COPY_WRITE_BUFFER, mirror);
    // The saved pointer is called, as the plain name would lead into the recording hook.
    g_OriginalBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(bytes.size()),
                         bytes.empty() ? nullptr : bytes.data(), GLenum(usage));
    glBindBuffer(GL_COPY_WRITE_BUFFER, GLuint(previousWrite));
    g_pRecording->buffers.push_back(mirror);
    // From here on the mirror changes only through the uploads replayed into it. A later call for
    // the same source returns this name without copying again.
    g_pRecording->mirrors[source] = mirror;
    return mirror;
}

// An upload the engine makes into the buffer bound to a vertex or index
// target, recorded before it reaches GL.
inline COperation* RecordUpload(GLenum target, COperation::ERoute route)
{
    // Uploads to other targets, uniform buffers among them, are not recorded; the blocks are
    // copied at each draw instead.
    if (!g_pRecording || !IsVertexOrIndexTarget(target))
        return nullptr;
    GLint bound = 0;
    glGetIntegerv(BindingOf(target), &bound);
    if (bound == 0)
        return nullptr;
    COperation op;
    op.kind = COperation::EKind::kUpload;
    op.route = route;
    op.target = target;
    // The mirror has to be made before the upload goes through, or the first copy would already
    // hold the new bytes.
    op.buffer = Mirror(GLuint(bound));
    g_pRecording->operations.push_back(std::move(op));
    ++g_pRecording->uploads;
    // Points into the vector, so it is good only until the next operation is added. The hooks fill
    // it in at once.
    return &g_pRecording->operations.back();
}

inline void GLAPIENTRY RecordBufferData(GLenum target, GLsizeiptr size, const void* data,
                                        GLenum usage)
{
    if (COperation* op = RecordUpload(target, COperation::ERoute::kStore))
    {
        op->size = size;
        op->usage = usage;
        // A null pointer means the engine only asks for fresh storage. The entry then keeps its
        // size without bytes: orphaning 65,536 bytes counts as one upload and adds 0 to
        // uploadedBytes, and a 4,096-byte write after it adds 4,096.
        if (data && size > 0)
            op->bytes.assign(static_cast<const uint8_t*>(data),
                             static_cast<const uint8_t*>(data) + size);
        g_pRecording->uploadedBytes += op->bytes.size();
    }
    // The engine's own call goes through whether or not it was recorded, so the frame on screen is
    // unchanged.
    g_OriginalBufferData(target, size, data, usage);
}

inline void GLAPIENTRY RecordBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size,
                                           const void* data)
{
    if (COperation* op = RecordUpload(target, COperation::ERoute::kSubData))
    {
        op->offset = offset;
        op->size = size;
        if (data && size > 0)
            op->bytes.assign(static_cast<const uint8_t*>(data),
                             static_cast<const uint8_t*>(data) + size);
        g_pRecording->uploadedBytes += op->bytes.size();
    }
    g_OriginalBufferSubData(target, offset, size, data);
}

// Only notes the range here; the operation itself is added at unmap. Mappings without the write
// bit are passed on and not noted, as they change nothing.
inline void* GLAPIENTRY RecordMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length,
                                             GLbitfield access)
{
    GLint bound = 0;
    const bool recorded =
        g_pRecording && IsVertexOrIndexTarget(target) && (access & GL_MAP_WRITE_BIT);
    if (recorded)
    {
        // Mirrored before the engine maps and writes (a mapped buffer cannot
        // be read), so that the copy holds what was there before.
        glGetIntegerv(BindingOf(target), &bound);
        Mirror(GLuint(bound));
    }
    void* mapped = g_OriginalMapBufferRange(target, offset, length, access);
    // Noted only if the mapping succeeded, so a failed one leaves nothing for the unmap hook to
    // find.
    if (mapped && recorded && bound != 0)
        g_MappedRanges[target] = {GLuint(bound), offset, length, access};
    return mapped;
}

inline GLboolean GLAPIENTRY RecordUnmapBuffer(GLenum target)
{
    // Unmapping comes first because glGetBufferSubData fails on a buffer that is still mapped in
    // the ordinary way.
    const GLboolean result = g_OriginalUnmapBuffer(target);
    const auto mapped = g_MappedRanges.find(target);
    if (mapped == g_MappedRanges.end())
        return result;
    const CMappedRange range = mapped->second;
    // Removed even when recording has stopped, so that a later unmap of this target does not pick
    // up an old range.
    g_MappedRanges.erase(mapped);
    if (!g_pRecording)
        return result;
    // What the engine wrote, read back now that the range is unmapped.
    COperation op;
    op.kind = COperation::EKind::kUpload;
    op.route = COperation::ERoute::kMapped;
    op.target = target;
    op.buffer = Mirror(range.buffer);
    op.offset = range.offset;
    op.size = range.size;
    // Replay copies the whole range and unmaps without any explicit flush. With this flag left in,
    // the bytes written would not be guaranteed to reach the buffer.
    op.access = range.access & ~GLbitfield(GL_MAP_FLUSH_EXPLICIT_BIT);
    op.bytes.resize(size_t(range.size > 0 ? range.size : 0));
    GLint previous = 0;
    glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &previous);
    glBindBuffer(GL_COPY_READ_BUFFER, range.buffer);
    // Reads the whole mapped range, as there is no telling which part of it the engine wrote.
    if (!op.bytes.empty())
        glGetBufferSubData(GL_COPY_READ_BUFFER, range.offset, range.size, op.bytes.data());
    glBindBuffer(GL_COPY_READ_BUFFER, GLuint(previous));
    g_pRecording->uploadedBytes += op.bytes.size();
    // Added at the unmap, which is where the bytes become visible to draws. A draw issued after it
    // therefore also follows it in the replay.
    g_pRecording->operations.push_back(std::move(op));
    ++g_pRecording->uploads;
    return result;
}

// Captures what the program would read at this draw: uniform values, the textures and samplers
// behind its sampler uniforms, and the bytes of its uniform blocks. Values are stored per draw
// because the engine may change them before the next one.
inline void RecordUniforms(COperation& op)
{
    GLint count = 0;
    glGetProgramiv(op.program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        char name[256];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(op.program, GLuint(i), sizeof(name), nullptr, &size, &type, name);
        std::string base = name;
        // GL reports an array once, under the name of its first element. "lights[0]" with size 4
        // becomes "lights", and the loop below then looks up "lights[0]" to "lights[3]" one by
        // one.
        if (base.size() > 3 && base.ends_with("[0]"))
            base.resize(base.size() - 3);
        for (GLint element = 0; element < size; ++element)
        {
            const std::string full =
                size > 1 ? base + "[" + std::to_string(element) + "]" : std::string(name);
            const GLint location = glGetUniformLocation(op.program, full.c_str());
            // Members of uniform blocks are listed as active uniforms too but have no location.
            // Their bytes are copied with the blocks below.
            if (location < 0)
                continue; // in a uniform block
            CUniformValue value;
            value.location = location;
            value.type = type;
            // Sixteen values of four bytes, enough for a 4 x 4 matrix, the largest type SetUniform
            // handles.
            value.data.resize(16 * 4);
            const bool isFloat = type == GL_FLOAT || type == GL_FLOAT_VEC2 ||
                                 type == GL_FLOAT_VEC3 || type == GL_FLOAT_VEC4 ||
                                 type == GL_FLOAT_MAT4 || type == GL_FLOAT_MAT3 ||
                                 type == GL_FLOAT_MAT2;
            if (isFloat)
                glGetUniformfv(op.program, location, reinterpret_cast<GLfloat*>(value.data.data()));
            else
                glGetUniformiv(op.program, location, reinterpret_cast<GLint*>(value.data.data()));
            const bool isSampler = !isFloat && type != GL_INT && type != GL_BOOL &&
                                   type != GL_INT_VEC2 && type != GL_INT_VEC3 &&
                                   type != GL_INT_VEC4;
            if (isSampler)
            {
                // A sampler's value is the number of its texture unit. Texture and sampler
                // bindings are queried for the active unit, so that unit is selected for a moment
                // and the engine's choice put back.
                GLint unit = 0;
                std::memcpy(&unit, value.data.data(), sizeof(unit));
                GLint active = 0;
                glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
                glActiveTexture(GLenum(GL_TEXTURE0 + unit));
                const GLenum target = type == GL_SAMPLER_CUBE
                                          ? GL_TEXTURE_CUBE_MAP
                                          : (type == GL_SAMPLER_3D ? GL_TEXTURE_3D : GL_TEXTURE_2D);
                GLint texture = 0;
                glGetIntegerv(
                    target == GL_TEXTURE_CUBE_MAP
                        ? GL_TEXTURE_BINDING_CUBE_MAP
                        : (target == GL_TEXTURE_3D ? GL_TEXTURE_BINDING_3D : GL_TEXTURE_BINDING_2D),
                    &texture);
                GLint sampler = 0;
                glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
                glActiveTexture(GLenum(active));
                op.textures.push_back({GLuint(unit), {GLuint(texture), GLuint(sampler)}});
                op.textureTargets.push_back(target);
            }
            // Samplers are kept here as well as in textures, so that replay also sets the unit
            // number in the program.
            op.uniforms.push_back(std::move(value));
        }
    }
    GLint blocks = 0;
    glGetProgramiv(op.program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    for (GLint b = 0; b < blocks; ++b)
    {
        GLint binding = 0;
        glGetActiveUniformBlockiv(op.program, GLuint(b), GL_UNIFORM_BLOCK_BINDING, &binding);
        GLint buffer = 0;
        GLint64 start = 0;
        GLint64 size = 0;
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, GLuint(binding), &buffer);
        glGetInteger64i_v(GL_UNIFORM_BUFFER_START, GLuint(binding), &start);
        glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, GLuint(binding), &size);
        if (buffer == 0)
            continue;
        // GL reports a size of zero when the whole buffer was bound without a range. The real size
        // is then taken from the buffer: one of 256 bytes starting at 0 gives 256.
        if (size == 0)
        {
            GLint whole = 0;
            GLint previous = 0;
            glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &previous);
            glBindBuffer(GL_COPY_READ_BUFFER, GLuint(buffer));
            glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &whole);
            glBindBuffer(GL_COPY_READ_BUFFER, GLuint(previous));
            size = whole - start;
        }
        // CopyBuffer changes the general uniform buffer binding, which the engine may go on using,
        // so it is saved and restored around the call.
        GLint previousUniform = 0;
        glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &previousUniform);
        const GLuint copy =
            CopyBuffer(GLuint(buffer), GLintptr(start), GLsizeiptr(size), GL_UNIFORM_BUFFER);
        glBindBuffer(GL_UNIFORM_BUFFER, GLuint(previousUniform));
        // The copy holds only the range: 256 bytes bound at 512 become a buffer of 256 bytes read
        // from 0. Each draw gets a copy of its own, so the engine can rewrite its buffer between
        // draws without changing what was recorded.
        op.blocks.push_back({GLuint(binding), copy, GLsizeiptr(size)});
    }
}

// The draw's vertex and index data read from our mirrors of the engine's
// buffers, at the engine's offsets, through a vertex array of ours.
inline void RecordDraw(GLenum mode, GLsizei count, bool indexed, GLenum indexType,
                       const void* indices, GLint base)
{
    COperation op;
    op.kind = COperation::EKind::kDraw;
    // Read from the engine's settings as they stand at the call, before anything below binds
    // objects of ours.
    op.states.Read();
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    op.program = GLuint(program);
    op.mode = mode;
    op.count = count;
    op.indexed = indexed;
    op.indexType = indexType;
    op.first = base;
    op.indexOffset = reinterpret_cast<uintptr_t>(indices);

    GLint previousArray = 0;
    GLint previousBuffer = 0;
    GLint elements = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    // The element buffer binding belongs to the vertex array, so it has to be read while the
    // engine's array is still bound.
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
    struct CAttribute
    {
        GLuint index;
        GLint buffer, size, type, normalized, stride, integer, divisor;
        uintptr_t offset;
    };
    std::vector<CAttribute> attributes;
    GLint maxAttributes = 16;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttributes);
    // Looks at sixteen attributes at most, or fewer if the driver offers fewer.
    for (GLint i = 0; i < std::min(maxAttributes, 16); ++i)
    {
        GLint enabled = 0;
        glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        // Disabled attributes are left out, and stay disabled in our vertex array, as a new one
        // starts with all of them off.
        if (!enabled)
            continue;
        CAttribute a{};
        a.index = GLuint(i);
        glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &a.buffer);
        glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
        glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_TYPE, &a.type);
        glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &a.normalized);
        glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a.stride);
        glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_INTEGER, &a.integer);
        glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &a.divisor);
        void* pointer = nullptr;
        glGetVertexAttribPointerv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        a.offset = reinterpret_cast<uintptr_t>(pointer);
        attributes.push_back(a);
    }
    // Mirrors are made (and bound) before our vertex array is.
    for (CAttribute& a : attributes)
        a.buffer = GLint(Mirror(GLuint(a.buffer)));
    // An array draw ignores the element buffer, so none is mirrored for it.
    const GLuint elementMirror = indexed ? Mirror(GLuint(elements)) : 0;

    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    g_pRecording->vertexArrays.push_back(vertexArray);
    for (const CAttribute& a : attributes)
    {
        if (a.buffer == 0)
            continue;
        // The pointer calls below take whatever buffer is bound here, so each attribute binds its
        // own mirror first.
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(a.buffer));
        glEnableVertexAttribArray(a.index);
        const void* offset = reinterpret_cast<const void*>(a.offset);
        // Integer attributes need the separate call. The other one would turn the values into
        // floats, and a shader input declared as an integer would not get them intact.
        if (a.integer)
            glVertexAttribIPointer(a.index, a.size, GLenum(a.type), a.stride, offset);
        else
            glVertexAttribPointer(a.index, a.size, GLenum(a.type), GLboolean(a.normalized),
                                  a.stride, offset);
        glVertexAttribDivisor(a.index, GLuint(a.divisor));
    }
    // Bound while our vertex array is current, which stores the binding. Replay then only has to
    // bind the array.
    if (indexed)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementMirror);
    // The element binding returns with the engine's vertex array. The array buffer binding is not
    // part of it and is restored by itself.
    glBindVertexArray(GLuint(previousArray));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(previousBuffer));
    op.vertexArray = vertexArray;
    // Runs after the bindings are restored. It reads the program, the texture units and the
    // uniform buffers, none of which the vertex array work touched.
    RecordUniforms(op);
    g_pRecording->operations.push_back(std::move(op));
    ++g_pRecording->draws;
}

inline void GLAPIENTRY RecordDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    if (g_pRecording)
        RecordDraw(mode, count, false, 0, nullptr, first);
    g_OriginalDrawArrays(mode, first, count);
}

inline void GLAPIENTRY RecordDrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type,
                                                    const void* indices, GLint baseVertex)
{
    if (g_pRecording)
        RecordDraw(mode, count, true, type, indices, baseVertex);
    g_OriginalDrawElementsBaseVertex(mode, count, type, indices, baseVertex);
}

// The clear values are GL state and not arguments, so they are read here along with the mask.
inline void GLAPIENTRY RecordClear(GLbitfield mask)
{
    if (g_pRecording)
    {
        COperation op;
        op.kind = COperation::EKind::kClear;
        op.states.Read();
        op.mask = mask;
        glGetFloatv(GL_COLOR_CLEAR_VALUE, op.clearColour);
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &op.clearDepth);
        glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &op.clearStencil);
        g_pRecording->operations.push_back(std::move(op));
    }
    g_OriginalClear(mask);
}

inline void GLAPIENTRY RecordBlit(GLint x0, GLint y0, GLint x1, GLint y1, GLint u0, GLint v0,
                                  GLint u1, GLint v1, GLbitfield mask, GLenum filter)
{
    if (g_pRecording)
    {
        COperation op;
        op.kind = COperation::EKind::kBlit;
        op.states.Read();
        // CStates covers only the draw framebuffer, the blit's destination. The source is kept
        // apart.
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &op.readFramebuffer);
        const GLint rect[8] = {x0, y0, x1, y1, u0, v0, u1, v1};
        std::memcpy(op.blit, rect, sizeof(rect));
        op.mask = mask;
        op.filter = filter;
        g_pRecording->operations.push_back(std::move(op));
    }
    g_OriginalBlit(x0, y0, x1, y1, u0, v0, u1, v1, mask, filter);
}

// Works on the program in use, so glUseProgram must come first. Matrices are sent without
// transposing because glGetUniformfv returned them in the same column order.
inline void SetUniform(const CUniformValue& value)
{
    const auto* f = reinterpret_cast<const GLfloat*>(value.data.data());
    const auto* i = reinterpret_cast<const GLint*>(value.data.data());
    switch (value.type)
    {
    case GL_FLOAT:
        glUniform1fv(value.location, 1, f);
        break;
    case GL_FLOAT_VEC2:
        glUniform2fv(value.location, 1, f);
        break;
    case GL_FLOAT_VEC3:
        glUniform3fv(value.location, 1, f);
        break;
    case GL_FLOAT_VEC4:
        glUniform4fv(value.location, 1, f);
        break;
    case GL_FLOAT_MAT2:
        glUniformMatrix2fv(value.location, 1, GL_FALSE, f);
        break;
    case GL_FLOAT_MAT3:
        glUniformMatrix3fv(value.location, 1, GL_FALSE, f);
        break;
    case GL_FLOAT_MAT4:
        glUniformMatrix4fv(value.location, 1, GL_FALSE, f);
        break;
    case GL_INT_VEC2:
        glUniform2iv(value.location, 1, i);
        break;
    case GL_INT_VEC3:
        glUniform3iv(value.location, 1, i);
        break;
    case GL_INT_VEC4:
        glUniform4iv(value.location, 1, i);
        break;
    default: // ints, booleans and samplers
        glUniform1iv(value.location, 1, i);
        break;
    }
}

// An upload into a mirror, the way the engine made it. Index bytes go
// through the copy target, as binding the element target would change the
// vertex array bound.
inline void Upload(const COperation& op)
{
    // Calls the ordinary GL entry points, so it belongs after EndRecording; with the hooks still
    // in place these uploads could be recorded themselves.
    const GLenum target = op.target == GL_ELEMENT_ARRAY_BUFFER ? GL_COPY_WRITE_BUFFER : op.target;
    glBindBuffer(target, op.buffer);
    switch (op.route)
    {
    case COperation::ERoute::kStore:
        glBufferData(target, op.size, op.bytes.empty() ? nullptr : op.bytes.data(), op.usage);
        break;
    case COperation::ERoute::kSubData:
        glBufferSubData(target, op.offset, op.size, op.bytes.data());
        break;
    case COperation::ERoute::kMapped:
        // If the mapping fails the mirror keeps its former bytes and the replay goes on.
        if (void* range = glMapBufferRange(target, op.offset, op.size, op.access))
        {
            std::memcpy(range, op.bytes.data(), op.bytes.size());
            // A draw may not read from a buffer that is still mapped, so the range is released at
            // once.
            glUnmapBuffer(target);
        }
        break;
    }
}

// One recorded frame straight to GL, and the swap.
inline void Replay(const CRecording& recording, SDL_Window* window)
{
    for (const COperation& op : recording.operations)
    {
        // Uploads do not depend on this state and their CStates was never read, so applying it
        // would set mere defaults.
        if (op.kind != COperation::EKind::kUpload)
            op.states.Apply();
        switch (op.kind)
        {
        case COperation::EKind::kClear:
            glClearColor(op.clearColour[0], op.clearColour[1], op.clearColour[2],
                         op.clearColour[3]);
            glClearDepth(op.clearDepth);
            glClearStencil(op.clearStencil);
            g_OriginalClear(op.mask);
            break;
        case COperation::EKind::kBlit:
            glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(op.readFramebuffer));
            g_OriginalBlit(op.blit[0], op.blit[1], op.blit[2], op.blit[3], op.blit[4], op.blit[5],
                           op.blit[6], op.blit[7], op.mask, op.filter);
            break;
        case COperation::EKind::kDraw:
            // The program comes before the uniforms, which are set on whichever program is
            // current.
            glUseProgram(op.program);
            for (size_t t = 0; t < op.textures.size(); ++t)
            {
                glActiveTexture(GLenum(GL_TEXTURE0 + op.textures[t].first));
                glBindTexture(op.textureTargets[t], op.textures[t].second.first);
                glBindSampler(op.textures[t].first, op.textures[t].second.second);
            }
            for (const CUniformValue& value : op.uniforms)
                SetUniform(value);
            // Replaces the engine's buffers at these binding points, and they are not put back
            // after the draw.
            for (const CBlockBinding& block : op.blocks)
                glBindBufferRange(GL_UNIFORM_BUFFER, block.index, block.buffer, 0, block.size);
            glBindVertexArray(op.vertexArray);
            if (op.indexed)
                g_OriginalDrawElementsBaseVertex(op.mode, op.count, op.indexType,
                                                 reinterpret_cast<const void*>(op.indexOffset),
                                                 op.first);
            else
                g_OriginalDrawArrays(op.mode, op.first, op.count);
            break;
        case COperation::EKind::kUpload:
            Upload(op);
            break;
        }
    }
    SDL_GL_SwapWindow(window);
}

// Routes the drawing calls into the recording until EndRecording.
inline void BeginRecording(CRecording& recording)
{
    // The current pointers have to be saved before they are replaced. A second call without
    // EndRecording in between would save the hooks as originals, and each hook would then call
    // itself without end.
    g_OriginalDrawArrays = epoxy_glDrawArrays;
    g_OriginalDrawElementsBaseVertex = epoxy_glDrawElementsBaseVertex;
    g_OriginalClear = epoxy_glClear;
    g_OriginalBlit = epoxy_glBlitFramebuffer;
    g_OriginalBufferData = epoxy_glBufferData;
    g_OriginalBufferSubData = epoxy_glBufferSubData;
    g_OriginalMapBufferRange = epoxy_glMapBufferRange;
    g_OriginalUnmapBuffer = epoxy_glUnmapBuffer;
    epoxy_glBufferData = RecordBufferData;
    epoxy_glBufferSubData = RecordBufferSubData;
    epoxy_glMapBufferRange = RecordMapBufferRange;
    epoxy_glUnmapBuffer = RecordUnmapBuffer;
    epoxy_glDrawArrays = RecordDrawArrays;
    epoxy_glDrawElementsBaseVertex = RecordDrawElementsBaseVertex;
    epoxy_glClear = RecordClear;
    epoxy_glBlitFramebuffer = RecordBlit;
    // Set last, when all the hooks are in place. The recording is not owned and must stay alive
    // until EndRecording.
    g_pRecording = &recording;
}

inline void EndRecording()
{
    // Recording stops before the pointers go back. The saved originals are kept, as Replay still
    // uses them.
    g_pRecording = nullptr;
    epoxy_glDrawArrays = g_OriginalDrawArrays;
    epoxy_glDrawElementsBaseVertex = g_OriginalDrawElementsBaseVertex;
    epoxy_glClear = g_OriginalClear;
    epoxy_glBlitFramebuffer = g_OriginalBlit;
    epoxy_glBufferData = g_OriginalBufferData;
    epoxy_glBufferSubData = g_OriginalBufferSubData;
    epoxy_glMapBufferRange = g_OriginalMapBufferRange;
    epoxy_glUnmapBuffer = g_OriginalUnmapBuffer;
    // A range still mapped at this point is forgotten and its bytes are not recorded.
    g_MappedRanges.clear();
}

// Deletes our copies and vertex arrays and leaves the engine's objects alone. The recording ends
// up empty, so replaying it afterwards would only swap the window.
inline void DeleteRecording(CRecording& recording)
{
    glDeleteVertexArrays(GLsizei(recording.vertexArrays.size()), recording.vertexArrays.data());
    glDeleteBuffers(GLsizei(recording.buffers.size()), recording.buffers.data());
    recording = {};
}
} // namespace bench_gl_recording
