// Front-end throughput on a generated story of about 10 MB: dialogue-heavy boughs with
// forks, choices, diverts, tags, line IDs, interpolations, comments and some code, the
// mix a large project's files have.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "anchor_tokenizer.h"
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

double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A sum over every token's fields, which tells whether two tokenizers gave the same ones.
template <typename Scan>
std::uint64_t token_sum(const std::string& text) {
  Scan tokenizer(text);
  std::uint64_t sum = 0;
  for (;;) {
    const bh::lang::Token token = tokenizer.next_token();
    sum = sum * 31 + token.start + (static_cast<std::uint64_t>(token.end) << 20) +
          (static_cast<std::uint64_t>(token.line) << 8) + token.column + static_cast<std::uint64_t>(token.tag);
    if (token.tag == bh::lang::TokenTag::eof) return sum;
  }
}

// One pass of a tokenizer over the whole text as BM_Tokenize makes it: the thread's CPU
// seconds it took.
template <typename Scan>
[[gnu::noinline]] double tokenize_seconds(const std::string& text) {
  const double begin = thread_seconds();
  Scan tokenizer(text);
  std::uint64_t tokens = 0;
  for (;;) {
    const bh::lang::Token token = tokenizer.next_token();
    ++tokens;
    if (token.tag == bh::lang::TokenTag::eof) break;
  }
  benchmark::DoNotOptimize(tokens);
  return thread_seconds() - begin;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The tokenizer against the one of 6bcdd9f (bench/anchor_tokenizer.h), both built into this
// program: each iteration is a pair of passes over the same story, one of each, the order
// swapped from pair to pair, so the machine's changes of speed fall on both alike. `ratio`
// is the median of the pairs' speed ratios (current over anchor), by the thread's CPU time.
// The passes are BM_Tokenize's loop; the tokens are compared once, before them.
void BM_TokenizeAgainstAnchor(benchmark::State& state) {
  const std::string& text = story();
  std::vector<double> ratios;
  std::vector<double> current_speeds;
  std::vector<double> anchor_speeds;
  const double megabytes = static_cast<double>(text.size()) / 1e6;
  if (token_sum<bh::lang::anchor::Tokenizer>(text) != token_sum<bh::lang::Tokenizer>(text)) {
    state.SkipWithError("the two tokenizers gave different tokens");
    return;
  }
  for (auto _ : state) {
    const bool anchor_first = ratios.size() % 2 == 0;
    double anchor = 0;
    if (anchor_first) anchor = tokenize_seconds<bh::lang::anchor::Tokenizer>(text);
    const double current = tokenize_seconds<bh::lang::Tokenizer>(text);
    if (!anchor_first) anchor = tokenize_seconds<bh::lang::anchor::Tokenizer>(text);
    ratios.push_back(anchor / current);
    current_speeds.push_back(megabytes / current);
    anchor_speeds.push_back(megabytes / anchor);
  }
  if (ratios.empty()) return;
  state.counters["ratio"] = median(ratios);
  state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
  state.counters["MB/s"] = median(current_speeds);
  state.counters["anchor_MB/s"] = median(anchor_speeds);
}
BENCHMARK(BM_TokenizeAgainstAnchor)->Unit(benchmark::kMillisecond)->Iterations(30);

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
