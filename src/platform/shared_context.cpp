/*
 * Gathers, on the thread where the window's GL context is current, what another thread needs to
 * create a context sharing its objects. find() confirms that the window is on X11 and that its
 * context is the current GLX one, then keeps the display, that context's framebuffer config and
 * the creation function. make() works from these stored values alone, so it needs no context
 * current on its own thread. A failed check gives an empty maker, whose make() returns null.
 */
#include "platform/shared_context.h"

// Before the X headers, whose macros (Status, None, Success) clash with the program's names.
#include "platform/gpu.h"

#include <GL/glx.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstring>

namespace bh::platform {

namespace {

// Matches whole names in a space-separated list, since one extension's name can begin another's.
// Looking for GLX_ARB_create_context (22 characters) in "GLX_ARB_create_context_profile" finds the
// text at 0, but at[22] is '_', so the search goes on past it.
bool has_extension(const char* names, const char* name) {
  const std::size_t length = std::strlen(name);
  for (const char* at = names; (at = std::strstr(at, name)) != nullptr; at += length) {
    const bool starts = at == names || at[-1] == ' ';
    const bool ends = at[length] == ' ' || at[length] == '\0';
    if (starts && ends) return true;
  }
  return false;
}

using Create = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);

template <typename Function>
Function entry(const char* name) {
  return reinterpret_cast<Function>(SDL_GL_GetProcAddress(name));
}

}  // namespace

SharedContextMaker SharedContextMaker::find(void* sdl_window, void* context) {
  SDL_SysWMinfo info;
  // SDL reads this version to learn which layout of the struct the caller was built with, so it
  // must be filled in before the query.
  SDL_VERSION(&info.version);
  if (context == nullptr || SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdl_window), &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return {};
  }
  using CurrentContext = GLXContext (*)();
  using Extensions = const char* (*)(Display*, int);
  using QueryContext = int (*)(Display*, GLXContext, int, int*);
  using ChooseConfig = GLXFBConfig* (*)(Display*, int, const int*, int*);
  const auto current = entry<CurrentContext>("glXGetCurrentContext");
  const auto extensions = entry<Extensions>("glXQueryExtensionsString");
  const auto query = entry<QueryContext>("glXQueryContext");
  const auto choose = entry<ChooseConfig>("glXChooseFBConfig");
  const auto create = entry<Create>("glXCreateContextAttribsARB");
  // Only a context made through GLX (not EGL) is the current GLX context.
  if (current == nullptr || extensions == nullptr || query == nullptr || choose == nullptr || create == nullptr ||
      current() != static_cast<GLXContext>(context)) {
    return {};
  }
  Display* display = info.info.x11.display;
  int screen = 0, config_id = 0;
  if (query(display, current(), GLX_SCREEN, &screen) != Success ||
      query(display, current(), GLX_FBCONFIG_ID, &config_id) != Success) {
    return {};
  }
  const char* names = extensions(display, screen);
  if (names == nullptr || !has_extension(names, "GLX_ARB_create_context") ||
      !has_extension(names, "GLX_ARB_create_context_profile")) {
    return {};
  }
  // A config's ID is unique on its screen, so the list holds at most the window's own config, and
  // configs[0] is that one.
  const int wanted[] = {GLX_FBCONFIG_ID, config_id, None};
  int count = 0;
  GLXFBConfig* configs = choose(display, screen, wanted, &count);
  if (configs == nullptr) return {};
  SharedContextMaker maker;
  if (count > 0) {
    maker.m_create = reinterpret_cast<Function>(create);
    maker.m_display = display;
    maker.m_config = configs[0];
    maker.m_share = context;
  }
  // Xlib is loaded with the library but not linked here: its free is looked up.
  using Free = int (*)(void*);
  // The array is the caller's to free, even when count is 0; the config handle copied out of it
  // stays usable.
  if (auto free = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "XFree"))) (void)free(configs);
  return maker;
}

void* SharedContextMaker::make() const {
  if (m_create == nullptr || detail::worker_contexts_refused()) return nullptr;
  // The version and profile the window's context was asked for (see Window::create).
  const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 3,
                            GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
  return reinterpret_cast<Create>(m_create)(static_cast<Display*>(m_display), static_cast<GLXFBConfig>(m_config),
                                            static_cast<GLXContext>(m_share), True, attributes);
}

}  // namespace bh::platform
