#pragma once
// The popups that float over the workbench (the menu bar's dropdown, a context menu, the
// diagnostic peek and the hover popup) stack in the order they opened, the newest on top:
// the frame draws them from the bottom up, and the pointer meets the top one first, so a
// popup that opened later covers an earlier one for the eye and for a press alike. Each
// popup keeps its own open state where its owner sets it; the stack follows those states
// whenever the views are laid out, so a popup joins the top when it is first seen open
// and leaves when it is seen closed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace bh::ui {
struct ViewLayouts;
}

namespace bh::app {

struct App;

enum class Popup : std::uint8_t { dropdown, context_menu, diagnostic_peek, hover };
inline constexpr std::size_t POPUP_KINDS = 4;

struct PopupStack {
  std::array<Popup, POPUP_KINDS> order{};  // bottom first
  std::size_t count = 0;

  std::span<const Popup> bottom_up() const noexcept { return {order.data(), count}; }
  bool holds(Popup popup) const noexcept;
  // The popups above `popup`, nearest first; none when it is not on the stack.
  std::span<const Popup> above(Popup popup) const noexcept;
};

// Which popups are on screen now, by kind.
using ShownPopups = std::array<bool, POPUP_KINDS>;
ShownPopups shown_popups(const App& app) noexcept;

// A popup that came on screen after `popup` holds the point, so the point is not `popup`'s
// even where `popup` lies under it.
bool newer_popup_holds(const PopupStack& stack, const ui::ViewLayouts& layouts, Popup popup, float x, float y) noexcept;

// The closed popups leave the stack; the newly shown ones join its top, in kind order when
// several appeared at once.
void follow_popups(PopupStack& stack, const ShownPopups& shown) noexcept;

}  // namespace bh::app
