#pragma once
// The header band every view of the right-hand panel draws across its top. The views'
// own layouts (in the runner, the localization and the interface) start below it.

namespace bh::geometry {

inline constexpr float PANEL_HEADER_HEIGHT = 36;

}  // namespace bh::geometry
