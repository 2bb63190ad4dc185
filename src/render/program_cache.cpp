/*
 * Turns a linked program into a checked file and back. Both find and keep derive the file's path
 * and its key from the driver text and the two sources, so a change in one of them leads to
 * another file. On the way out the binary is put behind a header; on the way in that header must
 * agree with the bytes after it before a binary is returned.
 */
#include "render/program_cache.h"

#include <array>
#include <cstring>

#include <fmt/format.h>

#include "io/file_util.h"
#include "io/hash.h"
#include "io/io.h"
#include "io/log.h"
#include "io/paths.h"

namespace bh::render {

namespace {

// "BHPROG" and the layout's version; a file of another layout is passed over.
constexpr std::array<char, 8> MAGIC = {'B', 'H', 'P', 'R', 'O', 'G', '0', '1'};

// The fixed part at the front of a file, in the machine's own byte order: the file never
// leaves the machine that wrote it.
struct Header {
  std::array<char, 8> magic = MAGIC;
  std::uint64_t key = 0;
  std::uint32_t format = 0;
  std::uint32_t size = 0;
  std::uint64_t hash = 0;  // of the binary
};
// 8 + 8 + 4 + 4 + 8 bytes leave no padding, so the header can be copied whole to and from a file.
static_assert(sizeof(Header) == 32);

// No driver's program comes near this; a larger file is not a program of ours.
constexpr std::size_t MAX_BINARY_BYTES = 16u << 20;

}  // namespace

// Each hash seeds the next, so the order counts: swapping two steps changes the keys, and files
// kept earlier are no longer found.
std::uint64_t program_key(std::string_view driver, const platform::ProgramSources& sources) {
  std::uint64_t key = io::wyhash(driver);
  key = io::wyhash(sources.vertex, key);
  return io::wyhash(sources.fragment, key);
}

std::string encode_program_entry(std::uint64_t key, const platform::ProgramBinary& binary) {
  Header header;
  header.key = key;
  header.format = binary.format;
  // Narrowed to 32 bits; keep refuses anything over 16 MiB before it gets here.
  header.size = static_cast<std::uint32_t>(binary.bytes.size());
  header.hash = io::wyhash(binary.bytes.data(), binary.bytes.size());
  std::string bytes(sizeof header + binary.bytes.size(), '\0');
  std::memcpy(bytes.data(), &header, sizeof header);
  if (!binary.bytes.empty()) std::memcpy(bytes.data() + sizeof header, binary.bytes.data(), binary.bytes.size());
  return bytes;
}

std::optional<platform::ProgramBinary> decode_program_entry(std::string_view bytes, std::uint64_t key) {
  Header header;
  if (bytes.size() < sizeof header) return std::nullopt;
  // Copied out rather than cast, as the view's bytes need not be aligned for a Header.
  std::memcpy(&header, bytes.data(), sizeof header);
  const std::string_view body = bytes.substr(sizeof header);
  if (header.magic != MAGIC || header.key != key || header.size != body.size() || body.empty() ||
      header.hash != io::wyhash(body.data(), body.size())) {
    return std::nullopt;
  }
  platform::ProgramBinary binary;
  binary.format = header.format;
  binary.bytes.resize(body.size());
  std::memcpy(binary.bytes.data(), body.data(), body.size());
  return binary;
}

std::string ProgramCacheFolder::entry_path(std::string_view driver, const platform::ProgramSources& sources) const {
  // Padded to 16 hex digits: key 0x2a gives program-000000000000002a.bin.
  return io::path_join(m_folder, fmt::format("program-{:016x}.bin", program_key(driver, sources)));
}

std::optional<platform::ProgramBinary> ProgramCacheFolder::find(std::string_view driver,
                                                                const platform::ProgramSources& sources) {
  // The limit is the largest file keep writes: 32 + 16777216 = 16777248 bytes.
  Result<std::string> bytes = io::read_file(m_io, entry_path(driver, sources), sizeof(Header) + MAX_BINARY_BYTES);
  if (!bytes) return std::nullopt;
  return decode_program_entry(*bytes, program_key(driver, sources));
}

void ProgramCacheFolder::keep(std::string_view driver, const platform::ProgramSources& sources,
                              const platform::ProgramBinary& binary) {
  // An empty binary would be refused by decode_program_entry on each later start.
  if (binary.bytes.empty() || binary.bytes.size() > MAX_BINARY_BYTES) return;
  if (Status made = m_io.make_path(m_folder); !made) {
    io::log_warning(io::LogScope::render, "create cache dir {} failed: {}", m_folder, error_name(made.error()));
    return;
  }
  (void)io::write_file_atomic(m_io, entry_path(driver, sources),
                              encode_program_entry(program_key(driver, sources), binary), io::LogScope::render,
                              io::WriteTarget::replace, io::LogLevel::warning);
}

}  // namespace bh::render
