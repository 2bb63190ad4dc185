#pragma once
// The OpenGL entry points the device uses, loaded at run time through the windowing
// library (no loader library). One list drives the declarations and the loading; a
// missing entry point fails device creation. Private to the platform layer.

#include <GL/glcorearb.h>

namespace bh::platform::gl {

#define BH_GL_FUNCTIONS(X)                                        \
  X(PFNGLGETSTRINGPROC, GetString)                                \
  X(PFNGLGETERRORPROC, GetError)                                  \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                            \
  X(PFNGLENABLEPROC, Enable)                                      \
  X(PFNGLDISABLEPROC, Disable)                                    \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                \
  X(PFNGLCLEARCOLORPROC, ClearColor)                              \
  X(PFNGLCLEARPROC, Clear)                                        \
  X(PFNGLVIEWPORTPROC, Viewport)                                  \
  X(PFNGLSCISSORPROC, Scissor)                                    \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                            \
  X(PFNGLREADPIXELSPROC, ReadPixels)                              \
  X(PFNGLREADBUFFERPROC, ReadBuffer)                              \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                    \
  X(PFNGLFINISHPROC, Finish)                                      \
  X(PFNGLFLUSHPROC, Flush)                                        \
  X(PFNGLGENTEXTURESPROC, GenTextures)                            \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                      \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                            \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                        \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                              \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                        \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                        \
  X(PFNGLGENSAMPLERSPROC, GenSamplers)                            \
  X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                      \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                            \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                              \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                        \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                              \
  X(PFNGLBUFFERDATAPROC, BufferData)                              \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                        \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                    \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)              \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                    \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)    \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)            \
  X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer)          \
  X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor)            \
  X(PFNGLCREATESHADERPROC, CreateShader)                          \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                          \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                        \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                            \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                  \
  X(PFNGLDELETESHADERPROC, DeleteShader)                          \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                        \
  X(PFNGLATTACHSHADERPROC, AttachShader)                          \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                            \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                          \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                        \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                              \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)              \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                  \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                \
  X(PFNGLDRAWARRAYSINSTANCEDPROC, DrawArraysInstanced)

// Entry points the device does without when the driver lacks them (null then): those that
// hand a linked program back as a binary and take it again on a later start.
#define BH_GL_OPTIONAL_FUNCTIONS(X)              \
  X(PFNGLGETPROGRAMBINARYPROC, GetProgramBinary) \
  X(PFNGLPROGRAMBINARYPROC, ProgramBinary)       \
  X(PFNGLPROGRAMPARAMETERIPROC, ProgramParameteri)

struct Functions {
#define BH_GL_DECLARE(type, name) type name = nullptr;
  BH_GL_FUNCTIONS(BH_GL_DECLARE)
  BH_GL_OPTIONAL_FUNCTIONS(BH_GL_DECLARE)
#undef BH_GL_DECLARE
};

// Loads every entry point for the current context; on failure returns the name of the
// first missing one, else nullptr. Optional ones that are missing stay null.
const char* load(Functions& functions);

}  // namespace bh::platform::gl
