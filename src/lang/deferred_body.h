#pragma once
// The bodies a compilation's parse stepped over (ParseMode::defer_function_bodies), parsed
// one at a time when the compiler comes to their functions. Each body's tree lives on
// the same page, made again for the next body, so a story's function bodies never hold
// more than the largest of them.

#include <memory>

#include "io/result.h"
#include "lang/ast.h"
#include "lang/module.h"

namespace bh::lang {

class DeferredBodyParser {
 public:
  // For the functions of `file`, which was parsed with deferred bodies and still has its
  // tree.
  explicit DeferredBodyParser(SourceFile& file);
  ~DeferredBodyParser();
  DeferredBodyParser(const DeferredBodyParser&) = delete;
  DeferredBodyParser& operator=(const DeferredBodyParser&) = delete;

  const SourceFile& file() const noexcept;

  // The body of `function` (a function of this file whose body is deferred), exactly as a
  // whole parse builds it; readable until the next call and while this lives. Fails with
  // ParserError when the body does not parse cleanly where the first parse found it: a
  // whole parse of the module then gives the diagnostics. Throws std::bad_alloc when
  // memory runs out.
  Result<StmtList> parse(const FunctionStmt& function);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace bh::lang
