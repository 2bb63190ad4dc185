/*
 * Puts the two on-save steps for a story file behind the `project::SaveSteps` interface.
 * Formatting is handed to `format_source`, while stamping loads the file from disk, computes the
 * stamped text and rewrites only on a difference. Stamping errors travel up as a `Status` and end
 * as a warning, so the save's caller gets no result to check.
 */
#include "localization/save_steps.h"

#include "io/log.h"
#include "localization/document_rewrite.h"
#include "localization/formatter.h"
#include "localization/stamping.h"
#include "localization/story_file.h"

namespace bh::localization {

namespace {

class LocalizationSaveSteps final : public project::SaveSteps {
 public:
  void format_saved(io::Io& io, std::string_view path, editor::TextBuffer& buffer, bool stamp_ids,
                    int tab_width) override {
    format_source(io, path, buffer, stamp_ids ? StampIds::on : StampIds::off, tab_width);
  }
  void stamp_saved(io::Io& io, std::string_view path, editor::TextBuffer& buffer) override {
    stamp_on_save(io, path, buffer);
  }
};

// Each step returns early on an error, so `rewrite_document`, the one call given the buffer, runs
// only after loading and stamping succeed.
Status stamp_file(io::Io& io, std::string_view path, editor::TextBuffer& buffer) {
  // Only the load uses the absolute form; the rewrite gets `path` as the caller passed it.
  BH_TRY_ASSIGN(std::string absolute, absolute_path(io, path));
  BH_TRY_ASSIGN(LoadedFile loaded, load_story_file(io, absolute));
  BH_TRY_ASSIGN(std::string stamped, stamp_source(io, loaded.source(), loaded.statements(), StampWalk::on_save));
  // The source was read from disk just now: an equal text needs no write.
  if (stamped == loaded.source()) return {};
  return rewrite_document(io, path, buffer, stamped, io::LogScope::vesk);
}

}  // namespace

std::unique_ptr<project::SaveSteps> make_save_steps() { return std::make_unique<LocalizationSaveSteps>(); }

void stamp_on_save(io::Io& io, std::string_view path, editor::TextBuffer& buffer) {
  const Status status = stamp_file(io, path, buffer);
  if (!status) io::log_warning(io::LogScope::vesk, "stamp {} failed: {}", path, error_name(status.error()));
}

}  // namespace bh::localization
