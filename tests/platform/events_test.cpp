// Translation of windowing-library events into InputEvents: numbering, absent ids,
// modifier flags, button masks and borrowed text.

#include <gtest/gtest.h>

#include <SDL.h>

#include <csignal>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "platform/events.h"
#include "platform/sdl_events.h"

namespace bh::platform {
namespace events_test {

SDL_Event window_event(Uint8 sub_event, Sint32 data1 = 0, Sint32 data2 = 0) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.timestamp = 7;
  event.window.windowID = 3;
  event.window.event = sub_event;
  event.window.data1 = data1;
  event.window.data2 = data2;
  return event;
}

TEST(EventTranslation, KindsKeepTheProgramsNumbers) {
  struct Case {
    const char* name;
    SDL_Event event;
    std::uint32_t kind;
  };
  SDL_Event quit{}, terminating{}, joystick{}, user{}, key{}, text{}, motion{}, wheel{}, down{}, drop{}, sentinel{};
  quit.type = SDL_QUIT;
  terminating.type = SDL_APP_TERMINATING;
  joystick.type = SDL_JOYAXISMOTION;
  user.type = SDL_USEREVENT + 2;
  key.type = SDL_KEYUP;
  text.type = SDL_TEXTINPUT;
  motion.type = SDL_MOUSEMOTION;
  wheel.type = SDL_MOUSEWHEEL;
  down.type = SDL_MOUSEBUTTONDOWN;
  drop.type = SDL_DROPFILE;
  sentinel.type = SDL_POLLSENTINEL;
  const Case cases[] = {
      {"quit", quit, 0x100},
      {"terminating", terminating, 0x101},
      {"resized", window_event(SDL_WINDOWEVENT_RESIZED), 0x206},
      {"pixel size", window_event(SDL_WINDOWEVENT_SIZE_CHANGED), 0x207},
      {"focus lost", window_event(SDL_WINDOWEVENT_FOCUS_LOST), 0x20F},
      {"close", window_event(SDL_WINDOWEVENT_CLOSE), 0x210},
      {"window sub-event we do not know", window_event(SDL_WINDOWEVENT_TAKE_FOCUS), EVENT_UNKNOWN},
      {"key up", key, 0x301},
      {"text", text, 0x303},
      {"motion", motion, 0x400},
      {"button down", down, 0x401},
      {"wheel", wheel, 0x403},
      {"drop file", drop, 0x1000},
      {"user event keeps its number", user, SDL_USEREVENT + 2},
      {"joystick", joystick, EVENT_UNKNOWN},
      {"sentinel", sentinel, EVENT_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detail::translate_event(c.event).kind, c.kind);
  }
}

TEST(EventTranslation, WindowEventsCarryTheirData) {
  const InputEvent event = detail::translate_event(window_event(SDL_WINDOWEVENT_RESIZED, 1024, 700));
  EXPECT_EQ(event.payload.window.timestamp, 7'000'000u);  // milliseconds become nanoseconds
  EXPECT_EQ(event.payload.window.window_id, 3u);
  EXPECT_EQ(event.payload.window.data1, 1024);
  EXPECT_EQ(event.payload.window.data2, 700);
}

TEST(EventTranslation, KeyEvents) {
  SDL_Event sdl{};
  sdl.type = SDL_KEYDOWN;
  sdl.key.timestamp = 2;
  sdl.key.windowID = 0;
  sdl.key.state = SDL_PRESSED;
  sdl.key.repeat = 1;
  sdl.key.keysym.scancode = SDL_SCANCODE_S;
  sdl.key.keysym.sym = SDLK_s;
  sdl.key.keysym.mod = KMOD_LCTRL | KMOD_RSHIFT | KMOD_CAPS | KMOD_MODE;
  InputEvent event = detail::translate_event(sdl);
  const KeyEvent& key = event.payload.key;
  ASSERT_EQ(event.kind, EVENT_KEY_DOWN);
  EXPECT_EQ(key.timestamp, 2'000'000u);
  EXPECT_FALSE(key.window_id.has_value());
  EXPECT_FALSE(key.keyboard_id.has_value());
  EXPECT_EQ(key.scancode, 22u);
  EXPECT_EQ(key.key, std::uint32_t('s'));
  const config::KeyModifiers& mods = key.modifiers;
  EXPECT_TRUE(mods.lctrl && mods.rshift && mods.caps && mods.mode);
  EXPECT_FALSE(mods.lshift || mods.rctrl || mods.lalt || mods.ralt || mods.lgui || mods.rgui || mods.num ||
               mods.scroll || mods.level5);
  EXPECT_TRUE(key.ctrl() && key.shift() && !key.alt() && !key.gui());
  EXPECT_TRUE(key.down);
  EXPECT_TRUE(key.repeat);
  EXPECT_EQ(mods.to_bits(), KMOD_LCTRL | KMOD_RSHIFT | KMOD_CAPS | KMOD_MODE);

  // A key without a scancode or key code has them absent, so no hotkey can match it.
  sdl.key.keysym.scancode = SDL_SCANCODE_UNKNOWN;
  sdl.key.keysym.sym = SDLK_UNKNOWN;
  sdl.key.state = SDL_RELEASED;
  sdl.key.windowID = 5;
  event = detail::translate_event(sdl);
  EXPECT_FALSE(event.payload.key.scancode.has_value());
  EXPECT_FALSE(event.payload.key.key.has_value());
  EXPECT_EQ(event.payload.key.window_id, 5u);
  EXPECT_FALSE(event.payload.key.down);
}

TEST(EventTranslation, ModifierBitsRoundTrip) {
  for (std::uint32_t bits = 0; bits <= 0xFFFF; bits += 0x41) {
    const auto mods = config::KeyModifiers::from_bits(static_cast<std::uint16_t>(bits));
    EXPECT_EQ(mods.to_bits(), bits & ~0x0038u) << bits;  // 0x0008..0x0020 are unused
  }
}

TEST(EventTranslation, PointerEvents) {
  SDL_Event sdl{};
  sdl.type = SDL_MOUSEMOTION;
  sdl.motion.windowID = 1;
  sdl.motion.which = 0;
  sdl.motion.state = SDL_BUTTON_LMASK | SDL_BUTTON_X2MASK;
  sdl.motion.x = 12;
  sdl.motion.y = 34;
  sdl.motion.xrel = -2;
  InputEvent event = detail::translate_event(sdl);
  const MouseMotionEvent& motion = event.payload.motion;
  EXPECT_EQ(motion.window_id, 1u);
  EXPECT_FALSE(motion.mouse_id.has_value());
  EXPECT_TRUE(motion.left && motion.x2);
  EXPECT_FALSE(motion.middle || motion.right || motion.x1);
  EXPECT_EQ(motion.x, 12.0f);
  EXPECT_EQ(motion.y, 34.0f);
  EXPECT_EQ(motion.xrel, -2.0f);

  sdl = SDL_Event{};
  sdl.type = SDL_MOUSEBUTTONUP;
  sdl.button.button = SDL_BUTTON_RIGHT;
  sdl.button.state = SDL_RELEASED;
  sdl.button.clicks = 2;
  sdl.button.x = 5;
  sdl.button.y = 6;
  event = detail::translate_event(sdl);
  EXPECT_EQ(event.kind, EVENT_MOUSE_BUTTON_UP);
  EXPECT_EQ(event.payload.button.button, 3);
  EXPECT_FALSE(event.payload.button.down);
  EXPECT_EQ(event.payload.button.clicks, 2);
  EXPECT_EQ(event.payload.button.x, 5.0f);

  sdl = SDL_Event{};
  sdl.type = SDL_MOUSEWHEEL;
  sdl.wheel.x = 0;
  sdl.wheel.y = -1;
  sdl.wheel.preciseY = -1.5f;
  sdl.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  sdl.wheel.mouseX = 40;
  sdl.wheel.mouseY = 50;
  event = detail::translate_event(sdl);
  EXPECT_EQ(event.payload.wheel.y, -1.5f);
  EXPECT_EQ(event.payload.wheel.integer_y, -1);
  EXPECT_EQ(event.payload.wheel.direction, WHEEL_FLIPPED);
  EXPECT_EQ(event.payload.wheel.mouse_x, 40.0f);
  EXPECT_EQ(event.payload.wheel.mouse_y, 50.0f);
}

TEST(EventTranslation, TextIsBorrowedAndMeasuredToItsEnd) {
  SDL_Event sdl{};
  sdl.type = SDL_TEXTINPUT;
  sdl.text.windowID = 2;
  std::strcpy(sdl.text.text, "caf\xc3\xa9");
  const InputEvent event = detail::translate_event(sdl);
  EXPECT_EQ(event.payload.text.text, "caf\xc3\xa9");
  EXPECT_EQ(event.payload.text.text.data(), sdl.text.text);
  EXPECT_EQ(event.payload.text.window_id, 2u);

  // A record filled to its last byte, with no terminator, still stops at its end.
  std::memset(sdl.text.text, 'x', sizeof sdl.text.text);
  EXPECT_EQ(detail::translate_event(sdl).payload.text.text.size(), sizeof sdl.text.text);
}

TEST(EventQueue, PolledEventsArriveInOrder) {
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
  InputEvent event;
  while (poll_event(event)) {
  }
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_A;
  push_quit_event();
  ASSERT_EQ(SDL_PushEvent(&key), 1);

  ASSERT_TRUE(poll_event(event));
  EXPECT_EQ(event.kind, EVENT_QUIT);
  ASSERT_TRUE(poll_event(event));
  EXPECT_EQ(event.kind, EVENT_KEY_DOWN);
  EXPECT_EQ(event.payload.key.scancode, 4u);
  EXPECT_FALSE(poll_event(event));
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// A stop signal is the system ending the program, not the user's quit: it arrives as a
// terminating event, which the loop never answers with a question.
TEST(EventQueue, StopSignalsArriveAsOneTerminatingEvent) {
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  struct sigaction saved[4] {};
  // A signal ignored from the start stays ignored, so the test starts from the defaults
  // whatever the shell that ran it ignores.
  for (std::size_t i = 0; i < 4; ++i) {
    sigaction(signals[i], nullptr, &saved[i]);
    std::signal(signals[i], SIG_DFL);
  }
  detail::install_end_signals();
  InputEvent event;
  while (poll_event(event)) {
  }
  for (const int signal_number : signals) {
    SCOPED_TRACE(signal_number);
    ASSERT_EQ(raise(signal_number), 0);
    ASSERT_TRUE(poll_event(event));
    EXPECT_EQ(event.kind, EVENT_TERMINATING);
    EXPECT_FALSE(poll_event(event));
  }
  for (std::size_t i = 0; i < 4; ++i) sigaction(signals[i], &saved[i], nullptr);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// The main loop waits for input between frames: a wait ends when an event comes, from the
// display or from another thread, and the poll right after it takes that event, not only
// the poll of the frame after.
TEST(EventQueue, AWaitEndsWithAnEventThatTheNextPollTakes) {
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
  InputEvent event;
  while (poll_event(event)) {
  }
  EXPECT_FALSE(wait_for_event(20'000'000)) << "nothing came";

  for (const bool already_queued : {false, true}) {
    SCOPED_TRACE(already_queued);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_B;
    if (already_queued) {
      ASSERT_EQ(SDL_PushEvent(&key), 1);
    }
    std::thread pusher([&] {
      if (!already_queued) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        SDL_PushEvent(&key);
      }
    });
    // The limit only keeps a broken wait from hanging the test.
    const bool woke = wait_for_event(60'000'000'000);
    pusher.join();
    EXPECT_TRUE(woke);
    ASSERT_TRUE(poll_event(event)) << "the event that ended the wait";
    EXPECT_EQ(event.kind, EVENT_KEY_DOWN);
    EXPECT_FALSE(poll_event(event));
  }
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// Right after a frame the loop sleeps out a spacing that keeps a stream of pointer motion
// from drawing faster than twice a period; a key press or typed text ends that sleep, so
// a key that comes just after a frame is drawn in the next turn. Other input, a key's
// release among it, waits the sleep out and stays on the queue for the next poll. The loop
// looks for a key that came during a tick the same way, and looking takes nothing.
TEST(EventQueue, AKeyPressEndsTheSleepOtherInputWaitsItOut) {
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
  InputEvent event;
  while (poll_event(event)) {
  }
  SDL_Event down{}, up{}, text{}, editing{}, motion{};
  down.type = SDL_KEYDOWN;
  down.key.keysym.scancode = SDL_SCANCODE_A;
  up = down;
  up.type = SDL_KEYUP;
  text.type = SDL_TEXTINPUT;
  SDL_strlcpy(text.text.text, "a", sizeof text.text.text);
  editing.type = SDL_TEXTEDITING;
  motion.type = SDL_MOUSEMOTION;
  // The limit only keeps a sleep that no key ends from hanging the test.
  constexpr std::uint64_t LONG_NS = 60'000'000'000;
  struct Case {
    const char* name;
    std::vector<SDL_Event> queued;  // before the sleep
    std::optional<SDL_Event> later;  // from another thread, during the sleep
    bool key;
    std::uint32_t first_kind;
  };
  const Case cases[] = {
      {"a key press", {down}, std::nullopt, true, EVENT_KEY_DOWN},
      {"typed text", {text}, std::nullopt, true, EVENT_TEXT_INPUT},
      {"text being composed", {editing}, std::nullopt, true, EVENT_TEXT_EDITING},
      {"a press behind pointer motion", {motion}, down, true, EVENT_MOUSE_MOTION},
      {"a press that comes during the sleep", {}, down, true, EVENT_KEY_DOWN},
      {"pointer motion", {motion}, std::nullopt, false, EVENT_MOUSE_MOTION},
      {"a key's release", {up}, std::nullopt, false, EVENT_KEY_UP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (SDL_Event queued : c.queued) ASSERT_EQ(SDL_PushEvent(&queued), 1);
    std::thread pusher([&] {
      if (!c.later) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      SDL_Event later = *c.later;
      SDL_PushEvent(&later);
    });
    const bool key = sleep_unless_key_press(c.key ? LONG_NS : 40'000'000);
    pusher.join();
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(key_press_waiting(), c.key) << "looking takes nothing off the queue";
    ASSERT_TRUE(poll_event(event)) << "the input stays for the poll";
    EXPECT_EQ(event.kind, c.first_kind);
    while (poll_event(event)) {
    }
  }
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace events_test
}  // namespace bh::platform
