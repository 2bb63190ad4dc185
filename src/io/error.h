#pragma once
// The program-wide set of error names. Every fallible operation reports one of these;
// what the user needs to know beyond the name travels beside it (a module's diagnostics,
// the VM's error slot, a log line), never inside it. Append new names at the end of
// their group; the names are what logs and status lines print.

#include <string_view>

namespace bh {

#define BH_ERRORS(X)             \
  /* platform and rendering */   \
  X(SdlError)                    \
  X(AtlasFull)                   \
  X(FrameAlreadyStarted)         \
  X(TransferBufferError)         \
  X(NotInFrame)                  \
  X(WindowTooSmall)              \
  X(ShaderError)                 \
  X(FontError)                   \
  X(ImageDecodeFailed)           \
  /* files, processes, memory */ \
  X(FileNotFound)                \
  X(AccessDenied)                \
  X(PathAlreadyExists)           \
  X(IsDir)                       \
  X(NotDir)                      \
  X(NameTooLong)                 \
  X(NoSpaceLeft)                 \
  X(InvalidPath)                 \
  X(InputOutput)                 \
  X(WriteFailed)                 \
  X(WriteFailure)                \
  X(EndOfStream)                 \
  X(ProcessFailed)               \
  X(ThreadSpawnFailed)           \
  X(SystemResources)             \
  X(OutOfMemory)                 \
  X(Unexpected)                  \
  X(FileTooLarge)                \
  X(NotRegularFile)              \
  X(IsSymlink)                   \
  /* parsing of data files */    \
  X(SyntaxError)                 \
  X(UnexpectedToken)             \
  X(UnexpectedEndOfInput)        \
  X(InvalidCharacter)            \
  X(InvalidNumber)               \
  X(InvalidEnumTag)              \
  X(DuplicateField)              \
  X(MissingField)                \
  X(UnknownField)                \
  X(ValueTooLong)                \
  X(InvalidArgument)             \
  X(Overflow)                    \
  /* language */                 \
  X(ParserError)                 \
  X(CompilerError)               \
  X(SymbolNotFound)              \
  X(SymbolAlreadyDeclared)       \
  X(OutOfScope)                  \
  X(RuntimeError)                \
  X(BoughNotFound)               \
  X(InvalidChoice)               \
  X(IllegalOperation)            \
  X(NotInitialized)              \
  X(NotImplemented)              \
  X(NotYetImplemented)           \
  X(BudgetExceeded)              \
  X(TextAfterNulByte)            \
  /* workspace, runner, localization, update */ \
  X(UnsupportedStateVersion)     \
  X(InvalidCsv)                  \
  X(MismatchedLanguageColumns)   \
  X(TooManyLanguageColumns)      \
  X(MissingStamp)                \
  X(FileTreeNotLoaded)           \
  X(FileSourceNotLoaded)         \
  X(HttpStatus)                  \
  X(NetworkError)                \
  X(Timeout)                     \
  X(Canceled)                    \
  X(InsecureUrl)                 \
  /* editing */                  \
  X(ReadOnly)

enum class Error : unsigned short {
#define BH_ERROR_ENUM(name) name,
  BH_ERRORS(BH_ERROR_ENUM)
#undef BH_ERROR_ENUM
};

// The CamelCase name of an error, as logs and status texts print it.
std::string_view error_name(Error error) noexcept;

}  // namespace bh
