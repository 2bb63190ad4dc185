#pragma once
// A State panel row for a global of the panel's loaded save, as the interface tests
// build them without a symbol index.

#include <string>

#include "runner/state_panel.h"

namespace bh::test {

inline runner::StateRow saved_state_row(const runner::StatePanel& panel, const std::string& name,
                                        runner::SaveValueKind kind, bool counter = false, bool editable = true) {
  runner::StateRow row;
  row.name = name;
  row.key = name;
  row.kind = kind;
  row.is_counter = counter;
  row.editable = editable;
  if (panel.document) row.value = panel.document->find(runner::SaveTree::ROOT, name);
  return row;
}

}  // namespace bh::test
