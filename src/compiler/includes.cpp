// Includes during compilation. The front end has already loaded and parsed every file of
// the module and reported missing and circular includes; what is left is to find the
// parsed file an `include` names and to see that its statements are taken once, at one
// include, the same one in every pass.
//
// That include is the first of the file's in the order the story reads: the root file's
// statements in order, an include read as the statements of the file it names, where it
// stands, wherever that is (the top level, a bough, a function, a loop). The declarations
// pass reads boughs and the pass before the boughs does not, so "the first include a pass
// meets" would differ from pass to pass: a file included in a bough and again at the top
// level would be declared under the bough's names and compiled under the top level's.
// A later include of a file stands for nothing, as a second include of it in the same
// place does.

#include <unordered_map>
#include <vector>

#include "compiler/codegen.h"
#include "lang/include_loader.h"
#include "lang/tokenizer.h"

namespace bh::compiler {

namespace {

// The offsets of the keywords of `file`'s include directives, in source order: the
// directives the include loader found, which name `file.includes` one for one.
std::vector<std::uint32_t> directive_offsets(const lang::SourceFile& file) {
  std::vector<std::uint32_t> offsets;
  if (!file.source) return offsets;
  lang::Tokenizer tokenizer(*file.source);
  for (;;) {
    const lang::Token token = tokenizer.next_token(0);
    if (token.tag == lang::TokenTag::eof) return offsets;
    if (token.tag != lang::TokenTag::include) continue;
    if (tokenizer.next_token(0).tag == lang::TokenTag::string) offsets.push_back(token.start);
  }
}

struct Found {
  const lang::SourceFile* from;
  std::size_t directive;  // its position among the directives of `from`
};

}  // namespace

void find_first_includes(Compiler& compiler) {
  const lang::Module& module = compiler.module;
  std::unordered_map<const lang::SourceFile*, Found> found;
  std::unordered_map<const lang::SourceFile*, std::size_t> named;
  for (const lang::SourceFile* file : module.files) {
    for (const lang::SourceFile* target : file->includes) ++named[target];
  }

  // Depth first from the root: a file's directives in order, each file entered at the
  // first directive that reaches it. A directive naming a file entered before (a later
  // include of it, or a cycle, which the load reported) takes nothing.
  struct Reading {
    const lang::SourceFile* file;
    std::size_t next = 0;
  };
  std::vector<Reading> stack;
  if (module.root_file != nullptr) stack.push_back(Reading{module.root_file});
  while (!stack.empty()) {
    Reading& reading = stack.back();
    const lang::Slice<lang::SourceFile*> includes = reading.file->includes;
    if (reading.next >= includes.size()) {
      stack.pop_back();
      continue;
    }
    const std::size_t directive = reading.next++;
    const lang::SourceFile* target = includes[directive];
    if (target == module.root_file || found.contains(target)) continue;
    found.emplace(target, Found{reading.file, directive});
    stack.push_back(Reading{target});
  }

  // Only a file more than one directive names needs the place of its first one.
  std::unordered_map<const lang::SourceFile*, std::vector<std::uint32_t>> offsets;
  compiler.first_includes.clear();
  compiler.first_includes.reserve(found.size());
  for (const auto& [target, first] : found) {
    FirstInclude place;
    place.from = first.from;
    if (named[target] > 1) {
      auto scanned = offsets.find(first.from);
      if (scanned == offsets.end()) scanned = offsets.emplace(first.from, directive_offsets(*first.from)).first;
      // The scan is the include loader's, so it finds the same directives; were one
      // missing, the file would be taken at whichever include of `from` a pass meets first.
      if (first.directive < scanned->second.size()) place.keyword = scanned->second[first.directive];
    }
    compiler.first_includes.emplace(target, place);
  }
}

bool takes_file_here(const Compiler& compiler, const lang::SourceFile& file, const lang::SourceFile& from,
                     const lang::Token& keyword) noexcept {
  const auto found = compiler.first_includes.find(&file);
  // A file no walk from the root reaches (the root itself, named by a cycle) stands for
  // nothing; the load reported the cycle.
  if (found == compiler.first_includes.end()) return false;
  const FirstInclude& first = found->second;
  return first.from == &from && (first.keyword == FirstInclude::ANY_OFFSET || first.keyword == keyword.start);
}

Result<lang::SourceFile*> resolve_reference(Compiler& compiler, std::string_view path,
                                            const lang::Token& statement_token, const lang::Token& path_token) {
  Result<std::string_view> resolved = lang::resolve_include_path(compiler.module, *compiler.current_file, path);
  if (!resolved.ok()) {
    if (resolved.error() == Error::OutOfMemory) return fail(Error::OutOfMemory);
    Status reported = report_error(compiler, statement_token, lang::format_unresolved_include(path), path_token);
    return fail(reported.error());
  }
  lang::SourceFile* file = compiler.module.files.find(resolved.value());
  if (file == nullptr) {
    Status reported = report_error(compiler, statement_token, "Unknown include file " + std::string(path), path_token);
    return fail(reported.error());
  }
  if (!takes_file_here(compiler, *file, *compiler.current_file, statement_token)) {
    return static_cast<lang::SourceFile*>(nullptr);
  }
  if (!compiler.included_files.insert(resolved.value()).second) return static_cast<lang::SourceFile*>(nullptr);
  if (!file->parsed) return fail(Error::NotInitialized);
  return file;
}

Status compile_include(Compiler& compiler, const lang::Stmt& statement) {
  return for_each_included_statement(compiler, statement,
                                     [&](const lang::Stmt& included) { return compile_statement(compiler, included); });
}

}  // namespace bh::compiler
