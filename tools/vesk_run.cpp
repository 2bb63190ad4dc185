// vesk-run: load a story with its includes and report on it.
//
//   vesk-run --check FILE   load, parse and compile FILE and every file it includes,
//                           print the diagnostics, exit 0 when none is an error, 1 otherwise
//   vesk-run --compile FILE the same as --check
//   vesk-run --disasm FILE  compile the story and print its code listing after the
//                           diagnostics
//   vesk-run FILE [--start DOTTED.PATH] [--picks P,P,...] [--budget N] [--heap-limit N]
//                           [--stress] [--seed N]
//                           compile and play the story from the bough (default: the
//                           first one), taking the picks in turn (1 is the first choice,
//                           r rewinds one choice point), and print one transcript line per
//                           event as it happens (see story_transcript.h); --budget limits
//                           the work of each step, up to the next choice, to N loop rounds,
//                           calls and diverts (default 10,000,000, 0 = none), --heap-limit
//                           the story's live objects to N bytes (default 1 GiB, 0 = none),
//                           --stress collects on every allocation, --seed makes the random
//                           builtins repeat.
//   vesk-run --play FILE [--choose P,...]  the same with the old option names
//
// Exit codes: 0 success, 1 the story has errors or could not be read, 2 bad usage.

#include <cstdio>
#include <string>
#include <string_view>

#include <cstdlib>
#include <optional>
#include <vector>

#include "compiler/compile.h"
#include "compiler/listing.h"
#include "io/io.h"
#include "lang/include_loader.h"
#include "lang/module.h"
#include "lang/source_path.h"
#ifdef BH_VESK_RUN_PLAY
#include "story_transcript.h"
#endif

namespace {

constexpr int EXIT_STORY_ERRORS = 1;
constexpr int EXIT_USAGE = 2;

void print_usage() {
  std::fputs("usage: vesk-run --check|--compile|--disasm FILE\n"
             "       vesk-run FILE [--start DOTTED.PATH] [--picks P,P,...] [--budget N] [--heap-limit N]\n"
             "                [--seed N] [--stress]\n"
             "       vesk-run --play FILE [--choose P,P,...] ...  (the older names of FILE and --picks)\n"
             "  --check, --compile  load, parse and compile; print the diagnostics\n"
             "  --disasm            compile and print the code listing\n"
             "  --start             begin at this bough instead of the top of the story\n"
             "  --picks             the choices to take, counted from 1; r rewinds one choice point\n"
             "  --budget            loop rounds, calls and diverts per step, up to the next choice\n"
             "                      (default 10,000,000; 0 = no limit)\n"
             "  --heap-limit        bytes of live story objects before the run fails (default 1 GiB)\n"
             "  --seed              makes the random builtins repeat\n"
             "  --stress            runs the collector on every allocation\n",
             stderr);
}

int report_failure(std::string_view what, std::string_view path, bh::Error error) {
  std::fprintf(stderr, "vesk-run: %.*s %.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(path.size()), path.data(), static_cast<int>(bh::error_name(error).size()),
               bh::error_name(error).data());
  return EXIT_STORY_ERRORS;
}

enum class CompileOutput { diagnostics, listing };

// Compiles the story rooted at `path`; prints its diagnostics and, when asked and the
// compilation succeeded, the program listing.
int compile_story(std::string_view path, CompileOutput output) {
  std::string root(path);
  if (bh::lang::source_folder_part(root).empty()) root = "./" + root;

  auto created = bh::lang::Module::init(bh::io::system_io(), root);
  if (!created.ok()) return report_failure("cannot open", path, created.error());
  bh::lang::Module& module = **created;

  bh::Result<bh::vm::CompiledProgram> program = bh::compiler::compile_module(module);
  const bool story_errors = bh::lang::has_errors(module);
  bh::io::StdioWriter writer(stdout);
  bh::lang::render_diagnostics(module, writer);
  if (!program.ok()) {
    if (!story_errors) return report_failure("cannot compile", path, program.error());
    return EXIT_STORY_ERRORS;
  }
  if (output == CompileOutput::listing) {
    if (!bh::compiler::write_program_listing(writer, program.value()).ok()) return EXIT_STORY_ERRORS;
    (void)writer.flush();
  }
  return 0;
}

}  // namespace

#ifdef BH_VESK_RUN_PLAY
// `vesk-run FILE --start ... --picks ...`; none when the arguments are not a play command.
std::optional<int> play_command(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--check" || args[0] == "--compile" || args[0] == "--disasm") return std::nullopt;
  std::string_view file;
  bh::tools::PlayOptions options;
  auto split_picks = [](std::string_view text) {
    std::vector<std::string> picks;
    while (!text.empty()) {
      std::size_t comma = text.find(',');
      picks.emplace_back(text.substr(0, comma));
      text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return picks;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    bool has_value = i + 1 < args.size();
    if (arg == "--play" && has_value) {
      file = args[++i];
    } else if (arg == "--start" && has_value) {
      options.start = std::string(args[++i]);
    } else if ((arg == "--picks" || arg == "--choose") && has_value) {
      options.picks = split_picks(args[++i]);
    } else if (arg == "--budget" && has_value) {
      options.budget = std::strtoull(std::string(args[++i]).c_str(), nullptr, 10);
    } else if (arg == "--heap-limit" && has_value) {
      options.heap_limit = std::strtoull(std::string(args[++i]).c_str(), nullptr, 10);
    } else if (arg == "--seed" && has_value) {
      options.seed = std::strtoull(std::string(args[++i]).c_str(), nullptr, 10);
    } else if (arg == "--stress") {
      options.collect_every_allocation = true;
    } else if (!arg.starts_with("--") && file.empty()) {
      file = arg;
    } else {
      return std::nullopt;
    }
  }
  if (file.empty()) return std::nullopt;
  bh::io::StdioWriter transcript(stdout);
  return bh::tools::play_story(bh::io::system_io(), file, options, transcript);
}
#endif

int main(int argc, char** argv) {
#ifdef BH_VESK_RUN_PLAY
  if (auto played = play_command(argc, argv)) return *played;
#endif
  if (argc == 3 && std::string_view(argv[1]) == "--check") return compile_story(argv[2], CompileOutput::diagnostics);
  if (argc == 3 && std::string_view(argv[1]) == "--compile") return compile_story(argv[2], CompileOutput::diagnostics);
  if (argc == 3 && std::string_view(argv[1]) == "--disasm") return compile_story(argv[2], CompileOutput::listing);
  print_usage();
  return EXIT_USAGE;
}
