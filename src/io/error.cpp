/*
 * Names errors by expanding BH_ERRORS into one case each; other values give "Unknown".
 */
#include "io/error.h"

namespace bh {

std::string_view error_name(Error error) noexcept {
  switch (error) {
#define BH_ERROR_NAME(name) \
  case Error::name:         \
    return #name;
    BH_ERRORS(BH_ERROR_NAME)
#undef BH_ERROR_NAME
  }
  return "Unknown";
}

}  // namespace bh
