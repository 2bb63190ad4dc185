// Front-end throughput on a generated story of about 10 MB: dialogue-heavy boughs with
// forks, choices, diverts, tags, line IDs, interpolations, comments and some code, the
// mix a large project's files have.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "io/io.h"
#include "io/random.h"
#include "lang/module.h"
#include "lang/tokenizer.h"

namespace {

std::string generate_story(std::size_t target_bytes) {
  static const char* const SPEAKERS[] = {"Ada", "Bram", "Cora", "Dov", "Esme"};
  static const char* const WORDS[] = {"the", "lantern", "flickers", "as", "we", "walk", "past", "old", "mill",
                                      "river", "quiet", "tonight", "remember", "what", "she", "said", "about",
                                      "harbour", "storm", "letters"};
  bh::io::Xoshiro256pp random(42);
  auto pick = [&random](std::uint64_t n) { return random.next() % n; };
  auto sentence = [&](std::size_t words) {
    std::string text;
    for (std::size_t i = 0; i < words; ++i) {
      if (i > 0) text += ' ';
      text += WORDS[pick(20)];
    }
    return text;
  };
  std::string story;
  story.reserve(target_bytes + 4096);
  story += "// Generated story\nvar gold = 10\nconst name = \"traveller\"\nenum Mood { calm, tense, bright }\n";
  story += "fn pay |amount| {\n  gold -= amount\n  return gold\n}\n\n";
  for (std::size_t bough = 0; story.size() < target_bytes; ++bough) {
    story += "=== scene_" + std::to_string(bough) + " {\n";
    for (int line = 0; line < 12; ++line) {
      story += "  :" + std::string(SPEAKERS[pick(5)]) + ": \"" + sentence(4 + pick(8));
      if (pick(4) == 0) story += " {name}, you have {gold + 1} coins";
      story += "\"";
      if (pick(3) == 0) story += " #" + std::string(WORDS[pick(20)]);
      if (pick(2) == 0) story += " @0123ABCD-" + std::to_string(10000000 + bough % 90000000);
      story += "\n";
    }
    story += "  if gold > 5 and not_done {\n    gold = gold - pay(2)\n  } else {\n    :: \"" + sentence(6) + "\"\n  }\n";
    story += "  // a choice follows\n  fork {\n";
    for (int choice = 0; choice < 3; ++choice) {
      story += "    ~ \"" + sentence(3 + pick(4)) + "\" #choice {\n";
      story += "      :" + std::string(SPEAKERS[pick(5)]) + ": \"" + sentence(5 + pick(6)) + "\"\n";
      story += "      => scene_" + std::to_string(bough + 1) + "\n    }\n";
    }
    story += "  }\n}\n\n";
  }
  return story;
}

const std::string& story() {
  static const std::string text = generate_story(10 * 1024 * 1024);
  return text;
}

void BM_Tokenize(benchmark::State& state) {
  const std::string& text = story();
  std::uint64_t tokens = 0;
  for (auto _ : state) {
    bh::lang::Tokenizer tokenizer(text);
    for (;;) {
      bh::lang::Token token = tokenizer.next_token();
      ++tokens;
      if (token.tag == bh::lang::TokenTag::eof) break;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

// Tokenize and parse the whole story as one file, the way a module loads it (the text is
// copied into the module's arena). Reports the arena's size against the source size.
void BM_Parse(benchmark::State& state) {
  const std::string& text = story();
  double arena_ratio = 0;
  std::size_t statements = 0;
  for (auto _ : state) {
    auto module = bh::lang::Module::without_folder(bh::io::system_io());
    bh::lang::SourceFile* file = *bh::lang::module_add_file(*module, "story.vesk");
    file->source = module->arena.copy_string(text);
    bh::Status parsed = bh::lang::parse_file(*file);
    if (!parsed.ok()) {
      state.SkipWithError("the generated story does not parse");
      break;
    }
    statements = file->statements.size();
    arena_ratio = static_cast<double>(module->arena.bytes_reserved()) / static_cast<double>(text.size());
    state.counters["used_ratio"] = static_cast<double>(module->arena.bytes_used()) / static_cast<double>(text.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["arena_ratio"] = arena_ratio;
  state.counters["top_level"] = static_cast<double>(statements);
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

}  // namespace
