#include "config/file_read.h"

#include <new>
#include <stdexcept>

#include "io/file_util.h"

namespace bh::config {

Result<std::string> read_config_file(io::Io& io, std::string_view path) {
  try {
    return io::read_file(io, path);
  } catch (const std::bad_alloc&) {
    return fail(Error::OutOfMemory);
  } catch (const std::length_error&) {
    return fail(Error::OutOfMemory);  // a size past what a string can hold
  }
}

}  // namespace bh::config
