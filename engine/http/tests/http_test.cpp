#include "engine/http/http.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "engine/http/testing/loopback_server.hpp"

namespace engine::http {
namespace {

using testing::LoopbackServer;

// One request's outcome, as the observers on its entity saw it.
struct Outcome {
  std::optional<HttpResponse> response;
  std::optional<HttpResponseError> error;
  // Counts replies and errors together, so a second delivery of either kind shows up even though
  // it would overwrite the same optional.
  int deliveries = 0;
};

// An app with only the HTTP plugin added by the test, stepped by hand so that a test decides how
// many frames a request gets.
struct HttpApp {
  App app;
  HttpApp() { app.add_plugins(Plugin{}); }

  // Spawns straight into the world and attaches both observers before any frame runs, so the
  // outcome cannot be missed. The observers hold `outcome` by reference: it must outlive the
  // frames that may still deliver.
  Entity send(Request request, Outcome& outcome) {
    Entity e = app.world().spawn(HttpRequest{std::move(request)});
    app.world().add_entity_observer(e, make_observer([&outcome](Trigger<HttpResponse> reply) {
      outcome.response = *reply;
      ++outcome.deliveries;
    }));
    app.world().add_entity_observer(e, make_observer([&outcome](Trigger<HttpResponseError> failure) {
      outcome.error = *failure;
      ++outcome.deliveries;
    }));
    return e;
  }

  // Runs frames until `done` holds (at most about five seconds of them).
  bool until(const std::function<bool()>& done) {
    for (int i = 0; i < 5000; ++i) {
      // The frame comes before the check, so at least one runs even if `done` already holds.
      app.update();
      if (done()) return true;
      // Polling never waits, so without this pause the 5000 frames could be used up before the
      // server's thread has answered.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

TEST(Http, RepliesOfEveryStatusReachTheRequestEntityOnceAndTheEntityGoes) {
  LoopbackServer mock;
  mock.server().Get("/status/(\\d+)", [](const httplib::Request& request, httplib::Response& response) {
    response.status = std::stoi(request.matches[1]);
    if (response.status == 302) response.set_header("Location", "/status/200");
    // Echoes the decoded query value: "q=a%20b" on the wire comes back as "a b", which shows the
    // URL's escapes arrive intact and are not encoded twice.
    response.set_content("body of " + std::string(request.matches[1]) + " for " + request.get_param_value("q"),
                         "text/plain");
  });
  mock.start();

  for (int status : {200, 302, 401, 404, 429, 503}) {
    HttpApp http;
    Outcome outcome;
    const Entity e = http.send(Request::get(mock.base() + "/status/" + std::to_string(status) + "?q=a%20b&x=1"), outcome);
    ASSERT_TRUE(http.until([&] { return outcome.deliveries > 0; })) << status;
    // Three frames beyond the first delivery give a repeated one the chance to appear before the
    // count is checked.
    http.app.update(3);
    EXPECT_EQ(outcome.deliveries, 1) << status;
    ASSERT_TRUE(outcome.response) << status;
    EXPECT_EQ(outcome.response->status, status);
    EXPECT_EQ(outcome.response->body, "body of " + std::to_string(status) + " for a b");
    EXPECT_FALSE(http.app.world().contains(e));
    EXPECT_EQ(http.app.world().resource<HttpClient>().in_flight(), 0u);
  }
  // The redirect was delivered as it came, never followed.
  const auto targets = mock.targets();
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/status/200?q=a%20b&x=1"), 1);
  // A followed 302 would ask for "/status/200" without the query, which the exact match above does
  // not count; it would show here as a seventh target.
  EXPECT_EQ(targets.size(), 6u);
}

TEST(Http, EachMethodReachesTheServerAsBuilt) {
  LoopbackServer mock;
  auto echo = [](const httplib::Request& request, httplib::Response& response) {
    // 202 is not the server's default status, so seeing it proves that this handler answered.
    response.status = 202;
    response.set_content(request.method + " " + request.get_header_value("Content-Type") + " " + request.body,
                         "text/plain");
  };
  mock.server().Get("/thing", echo);
  mock.server().Post("/thing", echo);
  mock.server().Delete("/thing", echo);
  mock.server().Options("/thing", echo);
  mock.start();

  struct Case {
    Method method;
    std::optional<std::string> json;
    std::string body;  // as the reply delivers it
  };
  // The expected text is method, Content-Type and body joined by spaces; with the last two empty,
  // "GET" keeps two trailing spaces. httplib routes HEAD to the Get handler.
  const Case cases[] = {
      {Method::Get, std::nullopt, "GET  "},
      {Method::Post, R"({"a":1})", R"(POST application/json {"a":1})"},
      {Method::Delete, std::nullopt, "DELETE  "},
      {Method::Head, std::nullopt, ""},  // the status alone: no body is transferred
  };
  for (const Case& c : cases) {
    auto request = Request::build(c.method, mock.base() + "/thing?lobby_id=7");
    ASSERT_TRUE(request);
    if (c.json) request->json(*c.json);
    HttpApp http;
    Outcome outcome;
    http.send(*request, outcome);
    ASSERT_TRUE(http.until([&] { return outcome.deliveries > 0; }));
    // The message is evaluated only when the assertion fails; a delivery without a response means
    // the error is set, so the dereference holds.
    ASSERT_TRUE(outcome.response) << outcome.error->description;
    EXPECT_EQ(outcome.response->status, 202);
    EXPECT_EQ(outcome.response->body, c.body);
  }
  EXPECT_EQ(mock.targets(), std::vector<std::string>(4, "/thing?lobby_id=7"));
}

TEST(Http, ARequestToAUrlThatDoesNotParseIsNeverBuilt) {
  // In turn: empty, no scheme, a scheme other than http and https, and a port above 65535.
  for (const char* bad : {"", "not a url/server/regions", "ftp://example.com/x", "http://host:99999/"}) {
    auto request = Request::build(Method::Get, bad);
    ASSERT_FALSE(request) << bad;
    EXPECT_EQ(request.error(), *url_error(bad)) << bad;
  }
  // Building sends nothing, so no listener is needed on port 1; the URL, negative query value
  // included, must be kept unchanged.
  auto request = Request::build(Method::Head, "http://127.0.0.1:1/ping?cache_buster=-5");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, Method::Head);
  EXPECT_EQ(request->url, "http://127.0.0.1:1/ping?cache_buster=-5");
  EXPECT_TRUE(request->headers.empty());
}

TEST(Http, AReplyCarriesTheTransfersOwnTime) {
  LoopbackServer mock;
  mock.server().Get("/wait", [](const httplib::Request&, httplib::Response& response) {
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    response.set_content("done", "text/plain");
  });
  mock.start();
  HttpApp http;
  Outcome outcome;
  // Taken before the spawn, so the measured span encloses the whole transfer and can serve as its
  // upper bound.
  const auto before = std::chrono::steady_clock::now();
  http.send(Request::get(mock.base() + "/wait"), outcome);
  ASSERT_TRUE(http.until([&] { return outcome.deliveries > 0; }));
  const auto waited = std::chrono::steady_clock::now() - before;
  ASSERT_TRUE(outcome.response);
  // The server's wait is inside the transfer, and the transfer inside the frames that ran it.
  EXPECT_GE(outcome.response->elapsed, Duration::from_millis(120));
  EXPECT_LE(outcome.response->elapsed.as_nanos(),
            static_cast<u128>(std::chrono::duration_cast<std::chrono::nanoseconds>(waited).count()));
}

TEST(Http, TransfersWithoutAReplyEndAsErrors) {
  // A port nobody listens on: bound once, then closed.
  int closed_port = 0;
  {
    // Leaving the scope stops the server and joins its thread, so the port is closed before the
    // request to it is made.
    LoopbackServer gone;
    gone.start();
    closed_port = gone.port();
  }
  LoopbackServer slow;
  slow.server().Get("/slow", [](const httplib::Request&, httplib::Response& response) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    response.set_content("late", "text/plain");
  });
  slow.server().Get("/big", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(100, 'x'), "text/plain");
  });
  slow.start();

  struct Case {
    std::string name;
    Request request;
    std::string description;
  };
  Request refused = Request::get("http://127.0.0.1:" + std::to_string(closed_port) + "/");
  Request timed_out = Request::get(slow.base() + "/slow");
  // 200 ms against a handler that sleeps 1500 ms: the total time-out ends the transfer well before
  // the reply.
  timed_out.timeout = Duration::from_millis(200);
  Request big = Request::get(slow.base() + "/big");
  // The body is 100 bytes, one over this limit.
  big.max_body_bytes = 99;
  // Request::get does not check the URL as Request::build does, so the bad scheme gets as far as
  // the transfer and is refused there.
  Request other_scheme = Request::get("file:///etc/hostname");
  const Case cases[] = {
      {"connection refused", refused, "Couldn't connect to server"},
      {"time-out", timed_out, "Timeout was reached"},
      {"body over the limit", big, "the reply body exceeds 99 bytes"},
      {"a scheme other than http and https", other_scheme, "Unsupported protocol"},
  };
  for (const Case& c : cases) {
    HttpApp http;
    Outcome outcome;
    const Entity e = http.send(c.request, outcome);
    ASSERT_TRUE(http.until([&] { return outcome.deliveries > 0; })) << c.name;
    EXPECT_FALSE(outcome.response) << c.name;
    ASSERT_TRUE(outcome.error) << c.name;
    EXPECT_EQ(outcome.error->description, c.description) << c.name;
    EXPECT_FALSE(http.app.world().contains(e)) << c.name;
  }
}

// A certificate for 127.0.0.1 that no authority signed.
struct SelfSigned {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  SelfSigned() {
    // X.509 versions count from zero: 2 means version 3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from now for 3600 seconds, so the dates are not what makes the peer unacceptable.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer equal to subject, signed with its own key, is what makes the certificate self-signed.
    X509_set_issuer_name(cert, name);
    // Signing comes last because the signature covers the fields set above; a later change would
    // invalidate it.
    X509_sign(cert, key, EVP_sha256());
  }
  ~SelfSigned() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

TEST(Http, AnHttpsPeerWhoseCertificateNoAuthoritySignedGetsNoRequest) {
  SelfSigned identity;
  // `identity` is declared first and so outlives the server that uses its certificate and key.
  LoopbackServer tls(std::make_unique<httplib::SSLServer>(identity.cert, identity.key));
  tls.server().Get("/secret", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("should never be read", "text/plain");
  });
  tls.start();

  HttpApp http;
  Outcome outcome;
  http.send(Request::get(tls.base("https") + "/secret?key=not-for-them"), outcome);
  ASSERT_TRUE(http.until([&] { return outcome.deliveries > 0; }));
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->description, "SSL peer certificate or SSH remote key was not OK");
  // Targets are recorded before routing, so an empty list means the handshake failed before the
  // path and its key were sent.
  EXPECT_TRUE(tls.targets().empty());
}

TEST(Http, ARequestWhoseEntityIsGoneIsAbandoned) {
  LoopbackServer slow;
  slow.server().Get("/slow", [](const httplib::Request&, httplib::Response& response) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    response.set_content("late", "text/plain");
  });
  slow.start();
  HttpApp http;
  Outcome outcome;
  const Entity e = http.send(Request::get(slow.base() + "/slow"), outcome);
  // One frame starts the transfer; despawning earlier would leave nothing in flight to abandon.
  http.app.update();
  EXPECT_EQ(http.app.world().resource<HttpClient>().in_flight(), 1u);
  http.app.world().despawn(e);
  http.app.update();
  EXPECT_EQ(http.app.world().resource<HttpClient>().in_flight(), 0u);
  // Outlasts the handler's 300 ms, so a late reply would be there for the next three frames to
  // deliver wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  http.app.update(3);
  EXPECT_EQ(outcome.deliveries, 0);
}

TEST(Http, OnlyAbsoluteHttpUrlsCanBeRequested) {
  for (const char* ok : {"http://127.0.0.1:8000/matchmaking/find?steamid=1", "https://api.example.com//x",
                         "http://localhost"}) {
    EXPECT_EQ(url_error(ok), std::nullopt) << ok;
  }
  for (const char* bad : {"", "127.0.0.1:8000/x", "ftp://example.com/", "http://host:99999/", "http://exa mple.com/",
                          "/matchmaking/find"}) {
    auto error = url_error(bad);
    ASSERT_TRUE(error) << bad;
    EXPECT_FALSE(error->empty());
  }
  EXPECT_TRUE(url_error(std::string_view("http://a\0b", 10)));
}

TEST(Http, QueryValuesArePercentEncoded) {
  EXPECT_EQ(percent_encode("76561198000000001"), "76561198000000001");
  EXPECT_EQ(percent_encode("m-1._~Z"), "m-1._~Z");
  EXPECT_EQ(percent_encode("a&b=c/d?e f#"), "a%26b%3Dc%2Fd%3Fe%20f%23");
  // Encoding works on bytes, not characters: this one letter is two bytes in UTF-8 and becomes two
  // escapes, with upper-case hex digits.
  EXPECT_EQ(percent_encode("\xc3\xa1"), "%C3%A1");
}

TEST(Http, StatusTextsCarryTheirReasonPhrase) {
  EXPECT_EQ(status_text(200), "200 OK");
  EXPECT_EQ(status_text(401), "401 Unauthorized");
  EXPECT_EQ(status_text(429), "429 Too Many Requests");
  EXPECT_EQ(status_text(503), "503 Service Unavailable");
  // 299 has no registered reason phrase, so it takes the fallback text.
  EXPECT_EQ(status_text(299), "299 <unknown status code>");
}

}  // namespace
}  // namespace engine::http
