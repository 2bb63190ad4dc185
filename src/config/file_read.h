#pragma once
// Reading a whole configuration file without letting its size end the program: a file too
// large to hold in memory is an OutOfMemory failure like any other read failure, so the
// caller falls back to its defaults instead of terminating at start-up.

#include <string>
#include <string_view>

#include "io/io.h"
#include "io/result.h"

namespace bh::config {

Result<std::string> read_config_file(io::Io& io, std::string_view path);

}  // namespace bh::config
