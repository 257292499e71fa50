#pragma once
// Asynchronous HTTP(S) requests on libcurl's multi interface, polled once per frame by a system:
// no thread of our own, never a blocking call in a frame.
//
// A request is an entity. Spawn it with an HttpRequest and attach its reply handlers to it; the
// plugin starts the transfer on the next frame and, when it ends, triggers on that entity either
// HttpResponse (any HTTP status) or HttpResponseError (no reply at all: name resolution,
// connection, TLS, time-out, a body over the limit), then despawns it.
//
//   Entity request = commands.spawn(HttpRequest{Request::get(url)}).id();
//   commands.entity(request)
//       .observe([client](Trigger<HttpResponse> reply, ...) { ... })
//       .observe([client](Trigger<HttpResponseError> failure, ...) { ... });
//
// TLS peers are always verified (certificate chain and host name); there is no switch to turn
// that off. Only http and https are spoken, redirects are not followed, and every transfer has a
// connection time-out and a total time-out. Despawning a request entity abandons its transfer.
//
// URLs may carry secrets (API keys in the query): this layer never logs them, and its error
// descriptions are libcurl's fixed texts, which never quote the URL.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/base/expected.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/time/duration.hpp"

namespace engine::http {

// Head asks for the status and headers only (no body is transferred); Delete sends no body.
enum class Method : uint8_t { Get, Post, Delete, Head };

struct Request {
  Method method = Method::Get;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // Post only
  Duration connect_timeout = Duration::from_secs(5);
  Duration timeout = Duration::from_secs(10);  // the whole transfer, connection included
  std::size_t max_body_bytes = 1024 * 1024;    // a longer reply body ends the transfer as an error

  static Request get(std::string url) {
    Request request;
    request.url = std::move(url);
    return request;
  }

  // A request of any method to a URL that can be requested (see url_error), or the text of the
  // URL's fault: a request that cannot be built never goes out.
  //
  //   auto request = Request::build(Method::Delete, base + "/matchmaking/leave?lobby_id=" + id);
  //   if (!request) logger.error("Failed to build cancel request: {}", request.error());
  static Expected<Request, std::string> build(Method method, std::string url);

  // Carries `body` as JSON: the body and the header Content-Type "application/json".
  Request& json(std::string body);
};

// Component: the request this entity stands for. The plugin starts it once.
struct HttpRequest {
  Request request;
};

// Trigger on the request's entity: the server's reply, whatever its status.
struct HttpResponse {
  uint16_t status = 0;
  std::string body;  // the bytes as received
  // The transfer's own time, from its start (name resolution and connection included) to its
  // last byte, as libcurl measured it: the round trip without the frames around it.
  Duration elapsed;
};

// Trigger on the request's entity: the transfer ended without a reply.
struct HttpResponseError {
  std::string description;  // libcurl's text for the failure, e.g. "Timeout was reached"
};

// "{code} {reason phrase}" ("200 OK", "429 Too Many Requests"), or "{code} <unknown status code>".
std::string status_text(uint16_t status);

// Why `url` cannot be requested, or none when it can: it must parse as an absolute http or https
// URL. The text is libcurl's for the fault ("Bad scheme", "Port number was not a decimal number
// between 0 and 65535", ...).
std::optional<std::string> url_error(std::string_view url);

// A query value with every byte but the unreserved ones (letters, digits, "-", ".", "_", "~")
// percent-encoded, so that an id from outside cannot add parameters or change the path.
std::string percent_encode(std::string_view value);

// Resource: the transfers in flight. Made by the plugin.
class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;

  std::size_t in_flight() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  friend void poll_http_requests(World& world);
};

// Each frame: starts the requests spawned since the last frame, lets libcurl move every transfer
// on without waiting, and delivers the finished ones to their entities.
void poll_http_requests(World& world);

// Inserts HttpClient and runs poll_http_requests in PreUpdate.
struct Plugin {
  void build(App& app) const;
};

}  // namespace engine::http
