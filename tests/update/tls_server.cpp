/*
 * Runs an HTTPS server on a loopback port for tests, presenting a certificate signed by an
 * authority generated in memory. TestAuthority builds both certificates with OpenSSL, and
 * TlsServer loads the signed one into its TLS context, binds a port and starts one thread. That
 * thread accepts a connection, completes the handshake, reads one request, looks its path up in
 * the route table and writes the stored bytes. Test threads change routes and read request lines
 * while it runs, so these are shared under one mutex.
 */
#include "tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

namespace bh::update::test {
namespace {

// How long the server waits on a client before giving the connection up, so a test that
// fails half-way cannot hang the server thread.
constexpr int CLIENT_WAIT_S = 10;
// Tested before each read, so a request can pass it by almost one buffer: 16,383 bytes plus a
// 4,096-byte read gives 20,479.
constexpr std::size_t MAX_REQUEST_BYTES = 16 * 1024;

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test TLS setup failed: ") + what);
}

EVP_PKEY* make_key() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  require(key != nullptr, "key");
  return key;
}

// X509_add_ext stores a copy, so the extension made here is still ours to free. Position -1
// appends it.
void add_extension(X509* cert, X509V3_CTX& context, int nid, const char* value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  require(extension != nullptr, "extension");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for `key` named `common_name`; self-signed when `issuer` is null.
X509* make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, long serial) {
  X509* cert = X509_new();
  require(cert != nullptr, "certificate");
  // Versions are numbered from zero, so 2 means X.509 v3, the version that allows the extensions
  // added below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86'400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);

  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The key identifiers are computed from this context: "hash" from the subject's public key,
  // "keyid" from the issuer's own subject key identifier. The public key must therefore be set
  // first, and the authority must carry its identifier before it issues anything.
  X509V3_set_ctx(&context, issuer != nullptr ? issuer : cert, cert, nullptr, nullptr, 0);
  add_extension(cert, context, NID_subject_key_identifier, "hash");
  if (issuer == nullptr) {
    add_extension(cert, context, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, context, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert, context, NID_authority_key_identifier, "keyid:always");
    add_extension(cert, context, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert, context, NID_key_usage, "critical,digitalSignature");
    add_extension(cert, context, NID_ext_key_usage, "serverAuth");
    // Clients connect to the address that url() builds, so the IP entry is the one they match; the
    // common name does not cover it.
    add_extension(cert, context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  // Signing comes last because the signature covers every field and extension set above. X509_sign
  // returns the signature's size, hence the test for more than 0.
  require(X509_sign(cert, issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0, "signature");
  return cert;
}

std::string to_pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  require(bio != nullptr && PEM_write_bio_X509(bio, cert) == 1, "PEM");
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  // The data pointer leads into the BIO's own buffer, so the text is copied before the BIO is
  // freed.
  std::string pem(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  return pem;
}

}  // namespace

// Owns the four OpenSSL objects. The free functions accept null, so a set left half filled by a
// throwing constructor is still released.
struct TestAuthority::Keys {
  EVP_PKEY* ca_key = nullptr;
  X509* ca_cert = nullptr;
  EVP_PKEY* server_key = nullptr;
  X509* server_cert = nullptr;
  ~Keys() {
    X509_free(server_cert);
    EVP_PKEY_free(server_key);
    X509_free(ca_cert);
    EVP_PKEY_free(ca_key);
  }
};

TestAuthority::TestAuthority(std::string_view name) : m_keys(std::make_unique<Keys>()) {
  const std::string ca_name = std::string(name) + " Test CA";
  m_keys->ca_key = make_key();
  m_keys->ca_cert = make_certificate(m_keys->ca_key, ca_name.c_str(), nullptr, nullptr, 1);
  m_keys->server_key = make_key();
  m_keys->server_cert = make_certificate(m_keys->server_key, "localhost", m_keys->ca_cert, m_keys->ca_key, 2);
  m_ca_pem = to_pem(m_keys->ca_cert);
}

TestAuthority::~TestAuthority() = default;

struct TlsServer::Context {
  SSL_CTX* ssl = nullptr;
  ~Context() { SSL_CTX_free(ssl); }
};

// Owns an accepted socket and its TLS session. SSL_set_fd does not hand over the descriptor, so it
// is closed here, after the session that uses it is freed.
struct TlsServer::Connection {
  int socket = -1;
  SSL* ssl = nullptr;
  ~Connection() {
    SSL_free(ssl);
    if (socket >= 0) ::close(socket);
  }
};

TlsServer::TlsServer(const TestAuthority& authority) : m_context(std::make_unique<Context>()) {
  // A client that gives up mid-response must not end the test program.
  std::signal(SIGPIPE, SIG_IGN);
  m_context->ssl = SSL_CTX_new(TLS_server_method());
  require(m_context->ssl != nullptr, "context");
  // The context takes its own references to the certificate and the key, so the authority need not
  // outlive the server.
  require(SSL_CTX_use_certificate(m_context->ssl, authority.m_keys->server_cert) == 1, "server certificate");
  require(SSL_CTX_use_PrivateKey(m_context->ssl, authority.m_keys->server_key) == 1, "server key");

  m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
  require(m_listener >= 0, "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below.
  address.sin_port = 0;
  require(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
  require(::listen(m_listener, 16) == 0, "listen");
  socklen_t length = sizeof address;
  require(::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0, "port");
  m_port = ntohs(address.sin_port);
  // Started last, since serve() uses the context and the listener at once. Clients may connect
  // even before it runs, because the listening socket already queues them.
  m_thread = std::thread([this] { serve(); });
}

TlsServer::~TlsServer() {
  // The thread sees the flag after its current poll or connection. Joining it first lets the held
  // connections be dropped without the lock and keeps the listener open while it is still polled.
  m_stop.store(true);
  m_thread.join();
  m_held.clear();
  ::close(m_listener);
}

std::string TlsServer::url(std::string_view target) const {
  return "https://127.0.0.1:" + std::to_string(m_port) + std::string(target);
}

void TlsServer::route(const std::string& path, std::string raw_response) {
  std::lock_guard lock(m_mutex);
  m_routes[path] = Route{std::move(raw_response), false};
}

void TlsServer::route_silent(const std::string& path) {
  std::lock_guard lock(m_mutex);
  m_routes[path] = Route{{}, true};
}

std::vector<std::string> TlsServer::request_lines() {
  std::lock_guard lock(m_mutex);
  return m_request_lines;
}

void TlsServer::serve() {
  while (!m_stop.load()) {
    pollfd waiting{m_listener, POLLIN, 0};
    // A timeout and an error both lead back to the stop flag, so an idle server notices it within
    // about 20 ms.
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int socket = ::accept(m_listener, nullptr, nullptr);
    if (socket >= 0) handle(socket);
  }
}

void TlsServer::handle(int socket) {
  auto connection = std::make_unique<Connection>();
  connection->socket = socket;
  timeval wait{CLIENT_WAIT_S, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  connection->ssl = SSL_new(m_context->ssl);
  if (connection->ssl == nullptr) return;
  SSL_set_fd(connection->ssl, socket);
  if (SSL_accept(connection->ssl) != 1) {
    ERR_clear_error();  // e.g. a client that refused the certificate
    return;
  }

  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < MAX_REQUEST_BYTES) {
    const int got = SSL_read(connection->ssl, buffer, sizeof buffer);
    if (got <= 0) return;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  const std::string line = request.substr(0, request.find("\r\n"));
  // For "GET /a?b HTTP/1.1" the first space is at 3, so the target starts at 4 and ends before the
  // space at 8: "/a?b", whose path is "/a".
  const std::size_t target_start = line.find(' ') + 1;
  const std::string target = line.substr(target_start, line.find(' ', target_start) - target_start);
  const std::string path = target.substr(0, target.find('?'));

  Route route{http_response("HTTP/1.1 404 Not Found", "not found"), false};
  {
    std::lock_guard lock(m_mutex);
    // Recorded before any answer is sent, so a client that has its response can count on finding
    // its line in request_lines().
    m_request_lines.push_back(line);
    if (auto it = m_routes.find(path); it != m_routes.end()) route = it->second;
    if (route.silent) {
      m_held.push_back(std::move(connection));
      return;
    }
  }
  std::string_view rest = route.response;
  while (!rest.empty()) {
    // Chunks of at most 65,536 bytes keep the length within the int that SSL_write takes.
    const int sent = SSL_write(connection->ssl, rest.data(), static_cast<int>(std::min<std::size_t>(rest.size(), 1 << 16)));
    if (sent <= 0) break;  // the client stopped reading
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  // Sends the TLS closing alert after a complete response, which marks a clean end for a body sent
  // without a length.
  if (rest.empty()) SSL_shutdown(connection->ssl);
  ERR_clear_error();
}

// Each line in `extra_headers` must bring its own "\r\n", because the blank line that ends the
// headers is appended straight after them.
std::string http_response(std::string_view status_line, std::string_view body, bool with_length,
                          std::string_view extra_headers) {
  std::string response(status_line);
  response += "\r\nConnection: close\r\n";
  if (with_length) response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  response += extra_headers;
  response += "\r\n";
  response += body;
  return response;
}

}  // namespace bh::update::test
