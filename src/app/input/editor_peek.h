#pragma once
// The diagnostic peek under the pointer: resting on a diagnostic's text asks for the peek
// of its help and note, which the tick shows after the usual delay; leaving it lets the
// peek fade out, unless the peek shows the diagnostic under the caret, which stays until
// the caret moves.

#include <cstdint>
#include <optional>

#include "editor/animation_timers.h"
#include "editor/cursor.h"

namespace bh::app {

struct AppServices;
struct EditorPointer;

// `position` is the text under the pointer, none when the pointer is not over text; a
// request waits from `now_ms`.
void editor_diagnostic_hover(const EditorPointer& at, AppServices& services, editor::AnimationTimers* timers,
                             std::int64_t now_ms, std::optional<editor::TextPosition> position);

}  // namespace bh::app
