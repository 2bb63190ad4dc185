#include "platform/gl_driver_preload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bh::platform::detail {
namespace gl_driver_preload_test {

struct DriverCase {
  const char* gl_folder;
  const char* drivers_path;
  std::vector<std::string> expected;
};

TEST(MesaDriverCandidates, SearchTheDriversPathBeforeTheFolderBesideTheGlLibrary) {
  const std::vector<DriverCase> cases = {
      {"/usr/lib/x86_64-linux-gnu", nullptr, {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}},
      {"/usr/lib64", "/opt/mesa/dri", {"/opt/mesa/dri/swrast_dri.so", "/usr/lib64/dri/swrast_dri.so"}},
      // Empty entries name no folder; a trailing slash is not doubled.
      {"/usr/lib", "::/a/:/b", {"/a/swrast_dri.so", "/b/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"}},
      {"/usr/lib", "", {"/usr/lib/dri/swrast_dri.so"}},
      // A library found by a bare name gives no folder: only the list is tried.
      {"", "/c", {"/c/swrast_dri.so"}},
      {"", nullptr, {}},
  };
  for (const DriverCase& c : cases) {
    EXPECT_EQ(mesa_driver_candidates(c.gl_folder, c.drivers_path), c.expected)
        << c.gl_folder << " with " << (c.drivers_path != nullptr ? c.drivers_path : "(unset)");
  }
}

}  // namespace gl_driver_preload_test
}  // namespace bh::platform::detail
