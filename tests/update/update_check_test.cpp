/*
 * Checks the updater end to end against the local HTTPS server. A typical case routes a raw
 * response, starts a check, polls until its result can be collected, then compares the result, the
 * log lines and the requests the server received. The certificate authorities are shared by the
 * whole suite, while the server, the log's home and the proxy variables are set up afresh for each
 * test. One test calls the fetch function directly to vary the library it opens, and the last
 * tests the offer decision without a server.
 */
#include "update/update_checker.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "io/log_fixtures.h"
#include "update/curl_library.h"
#include "update/fetch.h"
#include "support/wait.h"
#include "tls_server.h"

namespace bh::update {
namespace update_check_test {

using bh::test::wait_until;
using test::http_response;
using test::TestAuthority;
using test::TlsServer;

// Stands for the access token of the real endpoint; it must never reach the log.
constexpr std::string_view TOKEN = "tok-9f3a-not-for-logs";
// The server compares paths without decoding them, so "%2F" must be spelled the same way in the
// route and in the request.
const std::string MANIFEST_PATH = "/releases%2Flatest.json";

// Read before `main`, after the loader placed every library the program links: a program
// that linked libcurl would pay for loading it on every start.
const bool CURL_LOADED_AT_START = dlopen(CURL_SONAME, RTLD_LAZY | RTLD_NOLOAD) != nullptr;

// The version is pasted between JSON quotes unescaped, so a caller can pass JSON escapes or break
// the document on purpose. `linux_url` changes the linux entry alone; the other platforms have
// distinct values, so picking the wrong entry shows.
std::string manifest_json(const std::string& version, const std::string& linux_url = "https://example.invalid/dl") {
  return R"({"version": ")" + version + R"(", "released_at": "2024-05-01", "platforms": {)" +
         R"("macos": {"url": "https://example.invalid/mac", "sha256": "m"}, )" +
         R"("windows": {"url": "https://example.invalid/win", "sha256": "w"}, )" + R"("linux": {"url": ")" +
         linux_url + R"(", "sha256": "abc123"}}})";
}

std::string ok_response(const std::string& body) { return http_response("HTTP/1.1 200 OK", body); }

// The predicate itself collects the result and keeps it in `result`, because collecting empties
// the checker and a second call would find nothing. On a timeout the test is marked failed and a
// default result is returned, so the caller can carry on.
UpdateResult wait_for_result(UpdateChecker& checker) {
  std::optional<UpdateResult> result;
  EXPECT_TRUE(wait_until([&] { return (result = checker.collect_result()).has_value(); })) << "no result";
  return result.value_or(UpdateResult{});
}

class UpdateCheckTest : public ::testing::Test {
 protected:
  // Runs before the first fixture object is built, which m_server needs, as its initializer
  // dereferences s_authority. Sharing the authorities also saves generating keys for each test.
  static void SetUpTestSuite() {
    s_authority = std::make_unique<TestAuthority>("Brackenhall");
    s_stranger = std::make_unique<TestAuthority>("Stranger");
  }
  static void TearDownTestSuite() {
    s_authority.reset();
    s_stranger.reset();
  }

  void SetUp() override {
    io::open_log(io::system_io());
    // Without a working log, the searches in TearDown would find nothing and pass without testing
    // anything.
    ASSERT_TRUE(io::log_enabled());
  }

  // Whatever a case did, the log holds neither the token nor the address.
  void TearDown() override {
    // The fixture's members are still alive here, so the log can be read before m_home goes away.
    // Searching for "alt=media" as well catches a leaked query string even if its token was cut
    // out.
    const std::string log = io::test::slurp(m_home.log_file());
    EXPECT_EQ(log.find(TOKEN), std::string::npos) << log;
    EXPECT_EQ(log.find("127.0.0.1"), std::string::npos) << log;
    EXPECT_EQ(log.find("alt=media"), std::string::npos) << log;
  }

  // The query carries the token on every request, yet routes still match, since the server drops
  // everything from "?" on before its lookup.
  CheckSettings settings(const std::string& path = MANIFEST_PATH) {
    CheckSettings check;
    check.endpoint = m_server.url(path + "?alt=media&token=" + std::string(TOKEN));
    check.test_trusted_pem = s_authority->ca_pem();
    return check;
  }

  // The lines of scope "updates" without their timestamps: "[warning] [updates] …".
  std::vector<std::string> update_lines() {
    std::vector<std::string> lines;
    for (const std::string& line : io::test::split_lines(io::test::slurp(m_home.log_file()))) {
      // The closing bracket in front makes this match the scope field rather than the word inside
      // a message.
      if (line.find("] [updates] ") == std::string::npos) continue;
      // Cuts after the first "] ", which ends the timestamp: "[T] [info] [updates] x" becomes
      // "[info] [updates] x".
      lines.push_back(line.substr(line.find("] ") + 2));
    }
    return lines;
  }

  // Gives an empty string when nothing was logged, so a comparison fails with a readable message
  // instead of reading past an empty vector.
  std::string last_update_line() {
    const std::vector<std::string> lines = update_lines();
    return lines.empty() ? std::string() : lines.back();
  }

  // Each call uses a new checker, so no state passes from one case to the next. The checker is
  // gone by the time the caller looks at the log.
  UpdateResult run_check(const CheckSettings& check) {
    UpdateChecker checker(check);
    checker.start_update_check();
    return wait_for_result(checker);
  }

  static inline std::unique_ptr<TestAuthority> s_authority;
  static inline std::unique_ptr<TestAuthority> s_stranger;  // an authority the checker does not trust

  // libcurl takes a proxy for https from these four variables, so values from the surrounding
  // environment must not reach the checks.
  io::test::ScopedEnv m_https_proxy{"https_proxy", std::nullopt};
  io::test::ScopedEnv m_https_proxy_upper{"HTTPS_PROXY", std::nullopt};
  io::test::ScopedEnv m_all_proxy{"all_proxy", std::nullopt};
  io::test::ScopedEnv m_all_proxy_upper{"ALL_PROXY", std::nullopt};
  io::test::ConfigHome m_home;
  // Declared last, so it is destroyed first: the server thread has ended before the log's home and
  // the environment are restored.
  TlsServer m_server{*s_authority};
};

TEST_F(UpdateCheckTest, TheManifestVersionDecidesTheResultAndTheLogLine) {
  struct Case {
    const char* version;
    UpdateResultKind kind;
    const char* line;
  };
  // The expected lines spell out the running version, 0.0.3, so they must change together with
  // APP_VERSION. An older manifest version counts as up to date, not as an error.
  const Case cases[] = {
      {"0.0.4", UpdateResultKind::available, "[info] [updates] update available: running 0.0.3, latest 0.0.4"},
      {"0.0.3", UpdateResultKind::up_to_date, "[info] [updates] up to date: running 0.0.3, latest 0.0.3"},
      {"0.0.2", UpdateResultKind::up_to_date, "[info] [updates] up to date: running 0.0.3, latest 0.0.2"},
      {"1.2.0-rc1", UpdateResultKind::available, "[info] [updates] update available: running 0.0.3, latest 1.2.0-rc1"},
  };
  // One checker for every case: each collected check leaves it ready for the next.
  UpdateChecker checker(settings());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    m_server.route(MANIFEST_PATH, ok_response(manifest_json(c.version)));
    checker.start_update_check();
    const UpdateResult result = wait_for_result(checker);
    EXPECT_EQ(result.kind, c.kind);
    // Read right after the result is collected, so this relies on the checker writing its line
    // before it makes the result available.
    EXPECT_EQ(last_update_line(), c.line);
    if (c.kind == UpdateResultKind::available) {
      EXPECT_EQ(result.info.released_at, "2024-05-01");
      EXPECT_EQ(result.info.url, "https://example.invalid/dl") << "the linux entry";
      EXPECT_EQ(result.info.sha256, "abc123");
    } else {
      // The info stays empty although the manifest was read in full; the latest version appears in
      // the log line alone.
      EXPECT_EQ(result.info, UpdateInfo{});
    }
    EXPECT_EQ(checker.state(), UpdateWorkerState::idle);
  }
  // Four cases must leave exactly four lines, so a check may not log anything extra in this scope.
  EXPECT_EQ(update_lines().size(), std::size(cases));

  // One plain GET of the endpoint per check, over HTTP/1.1.
  const std::vector<std::string> requests = m_server.request_lines();
  ASSERT_EQ(requests.size(), std::size(cases));
  EXPECT_EQ(requests[0], "GET " + MANIFEST_PATH + "?alt=media&token=" + std::string(TOKEN) + " HTTP/1.1");
}

// The version is shown in the update dialog, stored in the settings when skipped and
// logged: one that is not a plain version makes the manifest malformed, and the log says
// so in a short line of its own without repeating the served text.
TEST_F(UpdateCheckTest, AVersionThatIsNotPlainIsAMalformedManifest) {
  struct Case {
    const char* name;
    std::string version;  // as written inside the JSON string
    std::size_t bytes;
  };
  const Case cases[] = {
      {"a line feed", "0.1\\n[error] [app] forged", 24},
      {"an escape code", "\\u001b[2J0.0.9", 9},
      {"5,000 characters", std::string(5000, '9'), 5000},
      {"a blank", "0.0.9 beta", 10},
      {"empty", "", 0},
  };
  UpdateChecker checker(settings());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log grows over the whole loop, so each case looks only at what comes after this count.
    // Two lines per case make it 0, 2, 4 and so on.
    const std::size_t before = update_lines().size();
    m_server.route(MANIFEST_PATH, ok_response(manifest_json(c.version)));
    checker.start_update_check();
    const UpdateResult result = wait_for_result(checker);
    EXPECT_EQ(result.kind, UpdateResultKind::failed);
    EXPECT_EQ(error_name(result.error), error_name(Error::UnexpectedToken));
    EXPECT_EQ(result.info, UpdateInfo{});
    const std::vector<std::string> lines = update_lines();
    // An assertion that stops the test, because the two lines are indexed right below.
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_EQ(lines[before], "[warning] [updates] latest.json is malformed: \"version\" is not a plain version (" +
                                 std::to_string(c.bytes) + " bytes)");
    EXPECT_EQ(lines[before + 1], "[warning] [updates] update check failed: UnexpectedToken");
  }
  EXPECT_EQ(io::test::slurp(m_home.log_file()).find("forged"), std::string::npos);
}

TEST_F(UpdateCheckTest, AResultLeftUncollectedMakesWayForTheNextCheck) {
  UpdateChecker checker(settings());
  m_server.route(MANIFEST_PATH, ok_response(manifest_json("0.0.4")));
  checker.start_update_check();
  // Waits on the state instead of collecting, which leaves the first result in place for the
  // second start to discard.
  ASSERT_TRUE(wait_until([&] { return checker.state() == UpdateWorkerState::finished; }));

  m_server.route(MANIFEST_PATH, ok_response(manifest_json("0.0.2")));
  checker.start_update_check();
  // The two manifests lead to different kinds, so a leftover first result would show up here as
  // available.
  EXPECT_EQ(wait_for_result(checker).kind, UpdateResultKind::up_to_date);
  EXPECT_FALSE(checker.collect_result()) << "the first result was discarded, not queued";
  EXPECT_EQ(m_server.request_lines().size(), 2u);
}

TEST_F(UpdateCheckTest, ANotFoundStatusLogsTheStatusThenTheFailure) {
  // No route is set for this path, so the server's built-in 404 answers.
  const UpdateResult result = run_check(settings("/releases%2Fmissing.json"));
  EXPECT_EQ(result.kind, UpdateResultKind::failed);
  EXPECT_EQ(result.error, Error::HttpStatus);
  EXPECT_EQ(update_lines(), (std::vector<std::string>{"[warning] [updates] latest.json returned HTTP 404",
                                                      "[warning] [updates] update check failed: HttpStatus"}));
}

TEST_F(UpdateCheckTest, ManifestsThatFailAndTheBodyCap) {
  std::string padded = manifest_json("0.0.4");
  // Fills the body to exactly the cap, the largest size that must still be accepted.
  padded.resize(MAX_MANIFEST_BYTES, ' ');  // trailing blanks are still JSON
  const std::string two_mib(2 * MAX_MANIFEST_BYTES, 'x');
  struct Case {
    const char* name;
    std::string response;
    std::optional<Error> error;  // none: an update is found
  };
  // In "two versions", substr(1) drops the opening brace of a full manifest, so the object holds
  // "version" twice, 0.0.9 and then 0.0.4. The last two cases serve the same oversized body: one
  // announces its size in a header, the other shows it only as the bytes arrive, and both must end
  // in the same error.
  const Case cases[] = {
      {"no released_at",
       ok_response(R"({"version": "0.0.4", "platforms": {"macos": {"url": "https://a", "sha256": ""}, )"
                   R"("windows": {"url": "https://a", "sha256": ""}, "linux": {"url": "https://a", "sha256": ""}}})"),
       Error::MissingField},
      {"two versions", ok_response(R"({"version": "0.0.9", )" + manifest_json("0.0.4").substr(1)),
       Error::DuplicateField},
      {"plain http download", ok_response(manifest_json("0.0.4", "http://example.invalid/dl")), Error::InsecureUrl},
      {"exactly at the cap", ok_response(padded), std::nullopt},
      {"2 MiB with its length", ok_response(two_mib), Error::ValueTooLong},
      {"2 MiB until the connection closes", http_response("HTTP/1.1 200 OK", two_mib, false), Error::ValueTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_server.route(MANIFEST_PATH, c.response);
    const UpdateResult result = run_check(settings());
    if (!c.error) {
      EXPECT_EQ(result.kind, UpdateResultKind::available);
      continue;
    }
    EXPECT_EQ(result.kind, UpdateResultKind::failed);
    EXPECT_EQ(error_name(result.error), error_name(*c.error));
    EXPECT_EQ(result.info, UpdateInfo{}) << "a failed check leaves nothing behind";
    EXPECT_EQ(last_update_line(), "[warning] [updates] update check failed: " + std::string(error_name(*c.error)));
  }
}

TEST_F(UpdateCheckTest, RedirectsAreFollowedOnlyToHttpsAndAtMostThrice) {
  auto redirect_to = [](const std::string& location) {
    // The header value ends in "\r\n" because http_response adds none after the extra headers.
    return http_response("HTTP/1.1 302 Found", "", true, "Location: " + location + "\r\n");
  };
  const std::string target = MANIFEST_PATH + "?alt=media";
  m_server.route(MANIFEST_PATH, ok_response(manifest_json("0.0.4")));
  // The hops form one chain, hop1 to hop2 to hop3 to the manifest, which is three redirects.
  // Entering at hop0 adds a fourth without needing a second chain.
  m_server.route("/hop1", redirect_to("/hop2"));
  m_server.route("/hop2", redirect_to("/hop3"));
  m_server.route("/hop3", redirect_to(m_server.url(target)));
  m_server.route("/hop0", redirect_to("/hop1"));
  // Same host, port and path as the working address, so the scheme is the one thing that can cause
  // the refusal.
  m_server.route("/downgrade", redirect_to("http://127.0.0.1:" + std::to_string(m_server.port()) + target));
  struct Case {
    const char* path;
    std::optional<Error> error;
  };
  const Case cases[] = {
      {"/hop1", std::nullopt},             // three redirects
      {"/hop0", Error::NetworkError},      // four
      {"/downgrade", Error::InsecureUrl},  // to plain http
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const UpdateResult result = run_check(settings(c.path));
    if (!c.error) {
      EXPECT_EQ(result.kind, UpdateResultKind::available);
      continue;
    }
    EXPECT_EQ(result.kind, UpdateResultKind::failed);
    EXPECT_EQ(error_name(result.error), error_name(*c.error));
  }
}

TEST_F(UpdateCheckTest, OnlyAVerifiedHttpsServerIsAsked) {
  m_server.route(MANIFEST_PATH, ok_response(manifest_json("0.0.4")));
  CheckSettings untrusted = settings();
  untrusted.test_trusted_pem = s_stranger->ca_pem();
  CheckSettings plain = settings();
  // Replaces the five characters of "https" with "http" and keeps the rest of the address. The
  // assertion below guards this edit.
  plain.endpoint.replace(0, 5, "http");
  ASSERT_TRUE(plain.endpoint.starts_with("http://"));
  struct Case {
    const char* name;
    CheckSettings check;
    Error error;
  };
  const Case cases[] = {
      {"certificate of an untrusted authority", untrusted, Error::NetworkError},
      {"plain http endpoint", plain, Error::InsecureUrl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UpdateResult result = run_check(c.check);
    EXPECT_EQ(result.kind, UpdateResultKind::failed);
    EXPECT_EQ(error_name(result.error), error_name(c.error));
    EXPECT_EQ(last_update_line(), "[warning] [updates] update check failed: " + std::string(error_name(c.error)));
  }
  // The server records a line after the handshake and the complete headers, so a client that
  // rejects the certificate leaves none.
  EXPECT_TRUE(m_server.request_lines().empty()) << "no request reached the server";
}

TEST_F(UpdateCheckTest, ASilentServerIsAbandonedAtTheTimeout) {
  m_server.route_silent(MANIFEST_PATH);
  CheckSettings check = settings();
  // The server keeps a silent connection open, so the client's own limit has to end the check, not
  // a disconnect.
  check.total_timeout_ms = 300;
  const UpdateResult result = run_check(check);
  EXPECT_EQ(result.kind, UpdateResultKind::failed);
  EXPECT_EQ(result.error, Error::Timeout);
  EXPECT_EQ(last_update_line(), "[warning] [updates] update check failed: Timeout");
  EXPECT_EQ(m_server.request_lines().size(), 1u) << "the request was sent; only the answer never came";
}

TEST_F(UpdateCheckTest, ShutdownEndsARunningCheckAtOnce) {
  m_server.route_silent(MANIFEST_PATH);
  UpdateChecker checker(settings());  // the default time limits, far beyond the bound below
  checker.start_update_check();
  // Once the request line is recorded, the check is surely in flight, and it cannot finish because
  // the route never answers. The state checks below therefore do not race with a result.
  ASSERT_TRUE(wait_until([&] { return !m_server.request_lines().empty(); }));

  checker.start_update_check();  // ignored while one runs
  EXPECT_EQ(checker.state(), UpdateWorkerState::running);
  EXPECT_FALSE(checker.collect_result());

  // The default time limit lies far ahead: a shutdown that waited for it would report a
  // timeout, not the cancel below.
  checker.shutdown();

  EXPECT_EQ(checker.state(), UpdateWorkerState::idle);
  EXPECT_FALSE(checker.collect_result()) << "shutdown frees the result";
  checker.start_update_check();
  EXPECT_EQ(checker.state(), UpdateWorkerState::idle) << "no check starts after shutdown";
  // One request in total shows that neither the start during the running check nor the one after
  // shutdown reached the server.
  EXPECT_EQ(m_server.request_lines().size(), 1u);
  // The canceled check is still logged, although its result can no longer be collected.
  EXPECT_EQ(last_update_line(), "[warning] [updates] update check failed: Canceled");
}

TEST_F(UpdateCheckTest, TheFetchGoesThroughTheLibraryItOpensAndFailsAsOfflineWithoutOne) {
  // The value was read before main, so it holds whichever tests ran and loaded libcurl earlier in
  // this process.
  EXPECT_FALSE(CURL_LOADED_AT_START) << "libcurl was loaded before the first fetch";
  m_server.route(MANIFEST_PATH, ok_response(manifest_json("0.0.4")));
  struct Case {
    const char* soname;
    std::optional<Error> error;  // none: the manifest arrives
  };
  const Case cases[] = {
      {CURL_SONAME, std::nullopt},
      {"libbh-no-such-curl.so.4", Error::NetworkError},
      {"libm.so.6", Error::NetworkError},  // a library without curl's functions
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soname);
    const CurlLibrary library(c.soname);
    FetchCancel cancel(io::system_io());
    // The second fetch finds the library as the first one left it.
    for (int fetch = 0; fetch < 2; ++fetch) {
      // Calls the fetch directly, because the library to open is a parameter here.
      const Result<HttpResponse> response = https_get(library, settings(), cancel);
      if (!c.error) {
        ASSERT_TRUE(response) << error_name(response.error());
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, manifest_json("0.0.4"));
        continue;
      }
      ASSERT_FALSE(response);
      EXPECT_EQ(error_name(response.error()), error_name(*c.error));
    }
  }
  // Two fetches through the real library give two requests; the four attempts through the other
  // names add none.
  EXPECT_EQ(m_server.request_lines().size(), 2u) << "only the loaded library reached the server";
}

TEST_F(UpdateCheckTest, ABuildWithoutAnEndpointMakesNoChecksAndSaysSoOnce) {
  UpdateChecker checker(CheckSettings{});
  checker.start_update_check();
  checker.start_update_check();
  EXPECT_EQ(checker.state(), UpdateWorkerState::idle);
  EXPECT_FALSE(checker.collect_result());
  // Comparing the whole list shows that two starts log the notice once and that no failure line
  // follows it.
  EXPECT_EQ(update_lines(),
            std::vector<std::string>{"[info] [updates] update checks are off: this build has no update address"});
}

TEST(UpdateOffer, ASkippedVersionIsNotOffered) {
  UpdateResult available;
  available.kind = UpdateResultKind::available;
  available.info.version = "0.0.4";
  UpdateResult up_to_date;
  up_to_date.kind = UpdateResultKind::up_to_date;
  EXPECT_TRUE(should_offer_update(available, ""));
  // Skipping covers the exact version: a skipped 0.0.5 does not hold back 0.0.4.
  EXPECT_TRUE(should_offer_update(available, "0.0.5"));
  EXPECT_FALSE(should_offer_update(available, "0.0.4"));
  EXPECT_FALSE(should_offer_update(up_to_date, ""));
}

}  // namespace update_check_test
}  // namespace bh::update
