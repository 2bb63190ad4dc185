// The worker that asks fontconfig. Requests wait in a queue; before asking fontconfig for
// one, the worker looks whether a font it has already found covers it, so the characters
// of one script that were asked for while the first of them was being looked up cost no
// second look-up. The fonts found keep their character sets, so a character they cover is
// answered at once on the caller's thread.

#include "platform/system_fonts.h"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "io/log.h"
#include "io/thread.h"

namespace bh::platform {

bool prefers_colour_font(char32_t c) noexcept {
  return (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x1F000 && c <= 0x1F2FF) || (c >= 0x2600 && c <= 0x27BF);
}

namespace {

struct FoundFont {
  SystemFontFile file;
  FcCharSet* characters = nullptr;  // one reference, released with the finder
  bool colour = false;
};

class Finder {
 public:
  ~Finder() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    m_worker.join();
    for (FoundFont& font : m_found) FcCharSetDestroy(font.characters);
  }

  SystemFontAnswer find(char32_t code_point) {
    std::lock_guard lock(m_mutex);
    if (const FoundFont* font = covering(code_point)) return {SystemFontState::found, font->file};
    if (m_missing.contains(code_point)) return {};
    if (!m_asked.insert(code_point).second) return {SystemFontState::pending, {}};
    if (!m_worker.joinable() && !m_stopping) {
      auto worker = io::spawn_thread([this] { run(); });
      if (!worker) {
        // Without a worker nothing will ever answer: the character stays a stand-in.
        m_stopping = true;
        m_missing.insert(code_point);
        return {};
      }
      m_worker = std::move(worker).value();
    }
    m_queue.push_back(code_point);
    m_wake.notify_one();
    return {SystemFontState::pending, {}};
  }

  std::uint64_t generation() const noexcept { return m_generation.load(std::memory_order_acquire); }

 private:
  // The first found font that covers the character; an emoji wants a colour font.
  const FoundFont* covering(char32_t code_point) const {
    const bool colour = prefers_colour_font(code_point);
    for (const FoundFont& font : m_found) {
      if (colour && !font.colour) continue;
      if (FcCharSetHasChar(font.characters, code_point)) return &font;
    }
    return nullptr;
  }

  void run() {
    if (FcInit() != FcTrue) io::log_warning(io::LogScope::render, "fontconfig cannot read its configuration");
    std::unique_lock lock(m_mutex);
    while (true) {
      m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
      if (m_stopping) return;
      const char32_t code_point = m_queue.front();
      m_queue.pop_front();
      if (covering(code_point) == nullptr) {
        lock.unlock();
        std::optional<FoundFont> font = ask_fontconfig(code_point);
        lock.lock();
        if (!font) {
          m_missing.insert(code_point);
        } else if (!adopt(*font)) {
          FcCharSetDestroy(font->characters);
        }
      }
      m_generation.fetch_add(1, std::memory_order_acq_rel);
    }
  }

  // Keeps a newly found font, unless the same file was found before (then its set is kept).
  bool adopt(const FoundFont& font) {
    for (const FoundFont& known : m_found) {
      if (known.file == font.file && known.colour == font.colour) return false;
    }
    m_found.push_back(font);
    return true;
  }

  static std::optional<FoundFont> ask_fontconfig(char32_t code_point) {
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    if (pattern == nullptr || wanted == nullptr) {
      if (pattern != nullptr) FcPatternDestroy(pattern);
      if (wanted != nullptr) FcCharSetDestroy(wanted);
      return std::nullopt;
    }
    FcCharSetAddChar(wanted, code_point);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcCharSetDestroy(wanted);  // the pattern holds its own reference
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    if (prefers_colour_font(code_point)) FcPatternAddBool(pattern, FC_COLOR, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* fonts = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    if (fonts == nullptr) return std::nullopt;

    std::optional<FoundFont> found;
    for (int i = 0; i < fonts->nfont && !found; ++i) {
      FcPattern* font = fonts->fonts[i];
      FcCharSet* characters = nullptr;
      FcChar8* file = nullptr;
      if (FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) != FcResultMatch ||
          FcCharSetHasChar(characters, code_point) != FcTrue ||
          FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) {
        continue;
      }
      FcBool scalable = FcFalse, colour = FcFalse;
      (void)FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
      (void)FcPatternGetBool(font, FC_COLOR, 0, &colour);
      // A bitmap font of fixed cells (the X11 misc fonts) cannot be drawn at the chain's
      // size; a colour font's bitmaps are scaled to it.
      if (scalable != FcTrue && colour != FcTrue) continue;
      int index = 0;
      (void)FcPatternGetInteger(font, FC_INDEX, 0, &index);
      found = FoundFont{{reinterpret_cast<const char*>(file), index}, FcCharSetCopy(characters), colour == FcTrue};
    }
    FcFontSetDestroy(fonts);
    return found;
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<char32_t> m_queue;
  std::unordered_set<char32_t> m_asked;    // every character handed to the worker
  std::unordered_set<char32_t> m_missing;  // those no installed font has
  std::vector<FoundFont> m_found;
  std::atomic<std::uint64_t> m_generation{0};
  io::Thread m_worker;
  bool m_stopping = false;
};

Finder& finder() {
  static Finder instance;
  return instance;
}

}  // namespace

SystemFontAnswer find_system_font(char32_t code_point) { return finder().find(code_point); }

std::uint64_t system_fonts_generation() noexcept { return finder().generation(); }

}  // namespace bh::platform
