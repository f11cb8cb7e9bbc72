#pragma once
// The OpenGL entry points the program calls, fetched from the driver once a
// context exists. This header is for the code that talks to OpenGL itself
// (the graphics back end and its tests); portable code never includes it.
// The list is a table: a new entry point is one line in ZB_GL_FUNCTIONS, or
// in ZB_GL_OPTIONAL_FUNCTIONS for one that only some drivers have (null there).

#include <GL/glcorearb.h>

#include <string>

#define ZB_GL_FUNCTIONS(X)                    \
    X(PFNGLGETERRORPROC, GetError)            \
    X(PFNGLGETSTRINGPROC, GetString)          \
    X(PFNGLGETSTRINGIPROC, GetStringi)        \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)      \
    X(PFNGLGETFLOATVPROC, GetFloatv)          \
    X(PFNGLVIEWPORTPROC, Viewport)            \
    X(PFNGLCLEARCOLORPROC, ClearColor)        \
    X(PFNGLCLEARPROC, Clear)                  \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)      \
    X(PFNGLREADPIXELSPROC, ReadPixels)        \
    X(PFNGLFINISHPROC, Finish) \
    X(PFNGLFLUSHPROC, Flush) \
    X(PFNGLENABLEPROC, Enable) \
    X(PFNGLDISABLEPROC, Disable) \
    X(PFNGLBLENDFUNCPROC, BlendFunc) \
    X(PFNGLCOLORMASKPROC, ColorMask) \
    X(PFNGLDEPTHMASKPROC, DepthMask) \
    X(PFNGLDEPTHFUNCPROC, DepthFunc) \
    X(PFNGLDEPTHRANGEPROC, DepthRange) \
    X(PFNGLCLEARDEPTHPROC, ClearDepth) \
    X(PFNGLCLEARSTENCILPROC, ClearStencil) \
    X(PFNGLSTENCILFUNCPROC, StencilFunc) \
    X(PFNGLSTENCILOPPROC, StencilOp) \
    X(PFNGLSTENCILMASKPROC, StencilMask) \
    X(PFNGLCULLFACEPROC, CullFace) \
    X(PFNGLFRONTFACEPROC, FrontFace) \
    X(PFNGLPOLYGONMODEPROC, PolygonMode) \
    X(PFNGLPROVOKINGVERTEXPROC, ProvokingVertex) \
    X(PFNGLSCISSORPROC, Scissor) \
    X(PFNGLGENTEXTURESPROC, GenTextures) \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures) \
    X(PFNGLBINDTEXTUREPROC, BindTexture) \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture) \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D) \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D) \
    X(PFNGLGETTEXIMAGEPROC, GetTexImage) \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri) \
    X(PFNGLGENSAMPLERSPROC, GenSamplers) \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers) \
    X(PFNGLBINDSAMPLERPROC, BindSampler) \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri) \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers) \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers) \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer) \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D) \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus) \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers) \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers) \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer) \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage) \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample) \
    X(PFNGLGETRENDERBUFFERPARAMETERIVPROC, GetRenderbufferParameteriv) \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer) \
    X(PFNGLGENBUFFERSPROC, GenBuffers) \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers) \
    X(PFNGLBINDBUFFERPROC, BindBuffer) \
    X(PFNGLBUFFERDATAPROC, BufferData) \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData) \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange) \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer) \
    X(PFNGLFLUSHMAPPEDBUFFERRANGEPROC, FlushMappedBufferRange) \
    X(PFNGLFENCESYNCPROC, FenceSync) \
    X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync) \
    X(PFNGLDELETESYNCPROC, DeleteSync) \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays) \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray) \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) \
    X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f) \
    X(PFNGLCREATESHADERPROC, CreateShader) \
    X(PFNGLSHADERSOURCEPROC, ShaderSource) \
    X(PFNGLCOMPILESHADERPROC, CompileShader) \
    X(PFNGLGETSHADERIVPROC, GetShaderiv) \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) \
    X(PFNGLDELETESHADERPROC, DeleteShader) \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) \
    X(PFNGLATTACHSHADERPROC, AttachShader) \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation) \
    X(PFNGLLINKPROGRAMPROC, LinkProgram) \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv) \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram) \
    X(PFNGLUSEPROGRAMPROC, UseProgram) \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation) \
    X(PFNGLUNIFORM1IPROC, Uniform1i) \
    X(PFNGLUNIFORM1FPROC, Uniform1f) \
    X(PFNGLUNIFORM4FPROC, Uniform4f) \
    X(PFNGLUNIFORM2FPROC, Uniform2f) \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv) \
    X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv) \
    X(PFNGLUNIFORMMATRIX2FVPROC, UniformMatrix2fv) \
    X(PFNGLUNIFORM1FVPROC, Uniform1fv) \
    X(PFNGLUNIFORM2FVPROC, Uniform2fv) \
    X(PFNGLUNIFORM3FVPROC, Uniform3fv) \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv) \
    X(PFNGLUNIFORM1IVPROC, Uniform1iv) \
    X(PFNGLUNIFORM2IVPROC, Uniform2iv) \
    X(PFNGLUNIFORM3IVPROC, Uniform3iv) \
    X(PFNGLUNIFORM4IVPROC, Uniform4iv) \
    X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform) \
    X(PFNGLDRAWARRAYSPROC, DrawArrays) \
    X(PFNGLDRAWRANGEELEMENTSBASEVERTEXPROC, DrawRangeElementsBaseVertex) \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers)

// Entry points of extensions: present when the driver lists the extension
// (GL_ARB_buffer_storage: BufferStorage).
#define ZB_GL_OPTIONAL_FUNCTIONS(X) X(PFNGLBUFFERSTORAGEPROC, BufferStorage)

// Each member is named as the entry point without its "gl" prefix:
// gl.ClearColor(...) calls glClearColor.
struct GlFunctions {
#define ZB_GL_MEMBER(type, name) type name = nullptr;
    ZB_GL_FUNCTIONS(ZB_GL_MEMBER)
    ZB_GL_OPTIONAL_FUNCTIONS(ZB_GL_MEMBER)
#undef ZB_GL_MEMBER
};

// Fills every entry from the current context's driver. Returns false, with
// the names that were not found in missing (when given), unless all the
// required ones were; an optional one not found stays null.
bool GlFunctions_Load(GlFunctions& gl, std::string* missing = nullptr);
