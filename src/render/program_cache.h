#pragma once
// Linked programs kept in files from one start to the next, one file a program, in the
// program's cache folder. A file holds a header naming the key it was kept under and the
// binary's format, size and hash, then the binary. A file that is short, damaged or kept
// under another key is passed over: the device then compiles the program and keeps it
// again, in place of the file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gpu.h"

namespace bh::io {
class Io;
}

namespace bh::render {

// The key of a program of a driver: a hash of the driver text and both sources.
std::uint64_t program_key(std::string_view driver, const platform::ProgramSources& sources);
// The bytes of the file keeping `binary` under `key`.
std::string encode_program_entry(std::uint64_t key, const platform::ProgramBinary& binary);
// The binary a file's bytes keep under `key`; none when they are not such a file.
std::optional<platform::ProgramBinary> decode_program_entry(std::string_view bytes, std::uint64_t key);

class ProgramCacheFolder final : public platform::ProgramBinaryStore {
 public:
  ProgramCacheFolder(io::Io& io, std::string folder) : m_io(io), m_folder(std::move(folder)) {}

  std::optional<platform::ProgramBinary> find(std::string_view driver,
                                              const platform::ProgramSources& sources) override;
  // Written through the atomic writer, so that two programs starting at once each leave a
  // whole file; a failure is logged as a warning and costs only a compile next time.
  void keep(std::string_view driver, const platform::ProgramSources& sources,
            const platform::ProgramBinary& binary) override;

  // The file a program's binary is kept in.
  std::string entry_path(std::string_view driver, const platform::ProgramSources& sources) const;

 private:
  io::Io& m_io;
  std::string m_folder;
};

}  // namespace bh::render
