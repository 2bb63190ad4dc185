#pragma once
// How a check reaches the update manifest. The address, with its access token, is a build
// setting (BRACKENHALL_UPDATE_URL): it is never written to the log, the screen or a file,
// and a build without one makes no checks at all.

#include <cstddef>
#include <cstdint>
#include <string>

namespace bh::update {

inline constexpr std::size_t MAX_MANIFEST_BYTES = 1024 * 1024;

struct CheckSettings {
  // The manifest's https:// address; empty: this build makes no update checks.
  std::string endpoint;
  // The connection (TCP and TLS handshake) and the whole request, redirects included,
  // each end with Timeout when they take longer.
  std::int64_t connect_timeout_ms = 10'000;
  std::int64_t total_timeout_ms = 30'000;
  // A longer response body fails the check; a manifest is a few hundred bytes.
  std::size_t max_body_bytes = MAX_MANIFEST_BYTES;
  // Tests only: PEM certificates trusted instead of the system's certificate store, so a
  // test can serve the manifest over TLS from the loopback interface.
  std::string test_trusted_pem;
};

// The settings of this build: its endpoint and the timeouts above.
CheckSettings build_check_settings();

}  // namespace bh::update
