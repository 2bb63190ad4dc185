#pragma once
// A small HTTPS server on the loopback interface for the update tests, with a certificate
// authority made when the test runs. Each connection carries one request; the server
// answers it with the raw HTTP response routed to the request's path (404 for any other),
// or, for a silent route, reads the request and never answers, holding the connection
// open until the server stops.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bh::update::test {

// A certificate authority and a server certificate it signed for 127.0.0.1 and
// localhost, both on fresh P-256 keys.
class TestAuthority {
 public:
  explicit TestAuthority(std::string_view name);
  ~TestAuthority();
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;

  // The authority's certificate, the one a client has to trust.
  const std::string& ca_pem() const { return m_ca_pem; }

 private:
  friend class TlsServer;
  struct Keys;
  std::unique_ptr<Keys> m_keys;
  std::string m_ca_pem;
};

class TlsServer {
 public:
  explicit TlsServer(const TestAuthority& authority);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  std::uint16_t port() const { return m_port; }
  // "https://127.0.0.1:<port>" followed by `target`.
  std::string url(std::string_view target) const;

  // Answers requests for `path` (the target before any "?") with these bytes as they are.
  void route(const std::string& path, std::string raw_response);
  void route_silent(const std::string& path);

  // The request lines received so far, e.g. "GET /a?b HTTP/1.1".
  std::vector<std::string> request_lines();

 private:
  struct Route {
    std::string response;
    bool silent = false;
  };
  struct Connection;

  void serve();
  void handle(int socket);

  struct Context;
  std::unique_ptr<Context> m_context;
  int m_listener = -1;
  std::uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;  // guards the routes, the request lines and the held connections
  std::map<std::string, Route> m_routes;
  std::vector<std::string> m_request_lines;
  std::vector<std::unique_ptr<Connection>> m_held;
  std::thread m_thread;
};

// A complete HTTP/1.1 response with a Content-Length header (or, with
// `with_length` false, a body that ends when the connection closes).
std::string http_response(std::string_view status_line, std::string_view body, bool with_length = true,
                          std::string_view extra_headers = {});

}  // namespace bh::update::test
