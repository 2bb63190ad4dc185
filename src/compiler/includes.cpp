// Includes during compilation. The front end has already loaded and parsed every file of
// the module and reported missing and circular includes; what is left is to find the
// parsed file an `include` names and to see that each pass takes its statements once, at
// the first `include` of it that the pass meets.

#include "compiler/codegen.h"
#include "lang/include_loader.h"

namespace bh::compiler {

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
  if (!compiler.included_files.insert(resolved.value()).second) return static_cast<lang::SourceFile*>(nullptr);
  if (!file->parsed) return fail(Error::NotInitialized);
  return file;
}

Status compile_include(Compiler& compiler, const lang::Stmt& statement) {
  return for_each_included_statement(compiler, statement,
                                     [&](const lang::Stmt& included) { return compile_statement(compiler, included); });
}

}  // namespace bh::compiler
