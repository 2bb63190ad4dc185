#pragma once
// The system's fonts, for the characters the embedded fonts lack: fontconfig is asked on
// a worker thread which installed font covers a character, so that no frame waits for it
// (reading fontconfig's configuration and caches alone takes tens of milliseconds). Each
// answer is kept for the rest of the process, and a found font answers for every later
// character it covers without asking again, so a page of one script asks once.
//
// A caller that gets `pending` draws its stand-in and looks again once
// system_fonts_generation() has changed.

#include <cstdint>
#include <string>

namespace bh::platform {

struct SystemFontFile {
  std::string path;
  std::int32_t face_index = 0;
  friend bool operator==(const SystemFontFile&, const SystemFontFile&) = default;
};

enum class SystemFontState : std::uint8_t {
  found,    // `file` covers the character
  missing,  // no installed font has it
  pending,  // the worker is still asking
};

struct SystemFontAnswer {
  SystemFontState state = SystemFontState::missing;
  SystemFontFile file;
};

// Never waits for fontconfig: a character not yet answered is handed to the worker.
SystemFontAnswer find_system_font(char32_t code_point);
// Changes each time the worker has answered; starts at 0.
std::uint64_t system_fonts_generation() noexcept;

// Whether the character is one that fonts draw in colour (the emoji blocks): it is looked
// for in a colour font first.
bool prefers_colour_font(char32_t code_point) noexcept;

}  // namespace bh::platform
