/*
 * Runs HTTP requests beside the frame loop on libcurl's multi interface, so no frame waits for the
 * network. Each request is an entity: poll_http_requests starts a transfer for every one not yet
 * marked as started, moves all transfers on, and triggers the response or error on the entity
 * before despawning it. The transfers live in HttpClient::Impl and carry over from frame to frame;
 * despawning a request entity early abandons its transfer. Checking URLs, encoding and building
 * requests need no client and can be done beforehand.
 */
#include "engine/http/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <variant>

#include <fmt/format.h>

#include "engine/log/log.hpp"

namespace engine::http {

namespace {

inline constexpr log::Logger logger{"engine::http"};

// An empty result means the code is not listed, which status_text relies on. The views point at
// string literals, so they stay valid for good.
std::string_view reason_phrase(uint16_t status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 418: return "I'm a teapot";
    case 422: return "Unprocessable Entity";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 511: return "Network Authentication Required";
    default: return {};
  }
}

// libcurl's global setup must come before its other use. call_once lets several clients be
// created, even from different threads, with the setup done once.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Fits a duration into what libcurl accepts. It reads a timeout of 0 as "use the default" or "no
// limit", so anything under a millisecond becomes 1: 400,000 ns divides to 0 and is raised to 1.
// The upper bound is the largest 32-bit long, as long has 32 bits on some platforms.
long millis(Duration d) {
  const auto ms = d.as_nanos() / 1'000'000;
  return ms > 0x7fffffff ? 0x7fffffff : std::max<long>(1, static_cast<long>(ms));
}

}  // namespace

// Returns the reason a URL is refused, or nothing when it can be used.
std::optional<std::string> url_error(std::string_view url) {
  // Checked first because libcurl reads a C string: it would stop at the zero byte and judge only
  // the part before it.
  if (url.find('\0') != std::string_view::npos) return std::string("Malformed input to a URL function");
  CURLU* handle = curl_url();
  if (!handle) return std::string("Out of memory");
  const std::string text(url);
  std::optional<std::string> error;
  // With no flags set, libcurl neither guesses nor adds a scheme, so "example.com" alone is
  // refused here.
  if (CURLUcode rc = curl_url_set(handle, CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK) {
    error = curl_url_strerror(rc);
  } else {
    char* scheme = nullptr;
    if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme ||
        (std::string_view(scheme) != "http" && std::string_view(scheme) != "https")) {
      error = curl_url_strerror(CURLUE_BAD_SCHEME);
    }
    curl_free(scheme);
  }
  curl_url_cleanup(handle);
  return error;
}

// Encodes one URL component, not a whole URL: "/" and "?" are escaped too, and a space becomes
// "%20". Encoding twice changes the result, since "%" itself becomes "%25".
std::string percent_encode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  // The bytes must be unsigned: as a negative char, a byte above 0x7F would give a negative index
  // into kHex. For 0xE9 the high half is 14, "E", and the low half 9, giving "%E9".
  for (unsigned char c : value) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xf]);
    }
  }
  return out;
}

Expected<Request, std::string> Request::build(Method method, std::string url) {
  // The URL is checked before it is moved into the request, so a request built this way has one
  // that libcurl can parse.
  if (auto error = url_error(url)) return std::move(*error);
  Request request;
  request.method = method;
  request.url = std::move(url);
  return request;
}

// Leaves the method alone. Only a Post transfer sends the body, so the caller has to choose that
// method itself.
Request& Request::json(std::string text) {
  body = std::move(text);
  headers.emplace_back("Content-Type", "application/json");
  return *this;
}

// 404 gives "404 Not Found", while an unlisted code such as 299 gives "299 <unknown status code>".
std::string status_text(uint16_t status) {
  const std::string_view reason = reason_phrase(status);
  if (reason.empty()) return fmt::format("{} <unknown status code>", status);
  return fmt::format("{} {}", status, reason);
}

struct HttpClient::Impl {
  // Everything one transfer needs while libcurl works on it. libcurl holds raw pointers to this
  // object, its header list and its body, so it must keep its address until release().
  struct Transfer {
    Entity entity;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;       // the request body, kept alive for libcurl
    std::string received;   // the reply body so far
    std::size_t max_body_bytes = 0;
    // Tells a stop caused by the size limit from other write errors, which libcurl reports with
    // the same code.
    bool too_large = false;
  };
  using Outcome = std::variant<HttpResponse, HttpResponseError>;

  CURLM* multi = nullptr;
  // Held by pointer so that growing or erasing from the vector moves only the pointers, never a
  // Transfer libcurl is writing to.
  std::vector<std::unique_ptr<Transfer>> transfers;

  Impl() {
    global_init();
    multi = curl_multi_init();
  }
  ~Impl() {
    // The easy handles have to leave the multi handle before it is cleaned up, so the transfers go
    // first.
    for (auto& t : transfers) release(*t);
    if (multi) curl_multi_cleanup(multi);
  }

  // Frees the libcurl side of a transfer; Transfer has no destructor that would. The header list
  // goes last because the easy handle refers to it. The pointers are cleared, so a second call
  // does nothing.
  void release(Transfer& t) {
    if (t.easy) {
      curl_multi_remove_handle(multi, t.easy);
      curl_easy_cleanup(t.easy);
      t.easy = nullptr;
    }
    if (t.headers) {
      curl_slist_free_all(t.headers);
      t.headers = nullptr;
    }
  }

  // libcurl calls this for each piece of the reply, so the limit applies to the running total and
  // is tested before appending. With a limit of 10 and 8 bytes held, a piece of 2 is taken and a
  // piece of 5 ends the transfer.
  static std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (t.received.size() + n > t.max_body_bytes) {
      t.too_large = true;
      return 0;  // ends the transfer with a write error
    }
    t.received.append(data, n);
    return n;
  }

  // Starts one transfer; an error outcome when libcurl refuses it at once.
  std::optional<HttpResponseError> start(Entity entity, const Request& request) {
    auto t = std::make_unique<Transfer>();
    t->entity = entity;
    t->max_body_bytes = request.max_body_bytes;
    t->easy = curl_easy_init();
    if (!t->easy) return HttpResponseError{"Out of memory"};
    CURL* e = t->easy;
    CURLcode code = CURLE_OK;
    // Remembers the first failure and skips every later option, so one check at the end covers
    // them all.
    auto set = [&](CURLoption option, auto value) {
      if (code == CURLE_OK) code = curl_easy_setopt(e, option, value);
    };
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, millis(request.connect_timeout));
    set(CURLOPT_TIMEOUT_MS, millis(request.timeout));
    set(CURLOPT_WRITEFUNCTION, &Impl::on_data);
    set(CURLOPT_WRITEDATA, static_cast<void*>(t.get()));
    for (const auto& [name, value] : request.headers) {
      // libcurl copies the string into the list, so the temporary may go away at once.
      t->headers = curl_slist_append(t->headers, fmt::format("{}: {}", name, value).c_str());
    }
    if (t->headers) set(CURLOPT_HTTPHEADER, t->headers);
    switch (request.method) {
      case Method::Get:
        break;
      case Method::Post:
        // libcurl does not copy the post data, so the transfer keeps its own copy, independent of
        // the request component. The size is passed explicitly, which lets the body contain zero
        // bytes.
        t->body = request.body;
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
        set(CURLOPT_POSTFIELDS, t->body.c_str());
        break;
      case Method::Delete:
        set(CURLOPT_CUSTOMREQUEST, "DELETE");
        break;
      case Method::Head:
        set(CURLOPT_NOBODY, 1L);
        break;
    }
    // Joins the multi handle only once every option is set. Its errors are of another type, so
    // they are mapped to a CURLcode and share the failure path below.
    if (code == CURLE_OK && curl_multi_add_handle(multi, e) != CURLM_OK) code = CURLE_FAILED_INIT;
    if (code != CURLE_OK) {
      release(*t);
      return HttpResponseError{curl_easy_strerror(code)};
    }
    // Moving the unique_ptr leaves the Transfer where it is, so the address given to the write
    // callback stays valid.
    transfers.push_back(std::move(t));
    return std::nullopt;
  }

  // Lets every transfer move on; returns the finished ones with their outcome.
  std::vector<std::pair<Entity, Outcome>> perform() {
    std::vector<std::pair<Entity, Outcome>> done;
    if (transfers.empty()) return done;
    int running = 0;
    // Does what can be done now and returns without waiting. The running count is not used;
    // finished transfers are found through the messages below.
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      auto it = std::find_if(transfers.begin(), transfers.end(),
                             [&](const auto& t) { return t->easy == message->easy_handle; });
      if (it == transfers.end()) continue;
      Transfer& t = **it;
      // Copied out now because the message is no longer valid once release() removes its handle.
      const CURLcode result = message->data.result;
      // This covers the exchange, not the status: a 404 or 500 reply is still an HttpResponse.
      // HttpResponseError is for transfers that did not complete.
      if (result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t micros = 0;
        curl_easy_getinfo(t.easy, CURLINFO_TOTAL_TIME_T, &micros);
        done.emplace_back(t.entity, HttpResponse{static_cast<uint16_t>(status), std::move(t.received),
                                                 Duration::from_micros(static_cast<uint64_t>(std::max<curl_off_t>(0, micros)))});
      } else if (t.too_large) {
        done.emplace_back(t.entity, HttpResponseError{fmt::format("the reply body exceeds {} bytes", t.max_body_bytes)});
      } else {
        done.emplace_back(t.entity, HttpResponseError{curl_easy_strerror(result)});
      }
      // Comes after the outcome is stored, since the status and time are read from the easy
      // handle. The erase then ends the life of t.
      release(t);
      transfers.erase(it);
    }
    return done;
  }

  // Abandons the transfers whose entity is gone.
  void drop_orphans(const World& world) {
    std::erase_if(transfers, [&](auto& t) {
      if (world.contains(t->entity)) return false;
      release(*t);
      return true;
    });
  }
};

// The constructor, destructor and moves are defined here because unique_ptr needs the complete
// Impl to destroy it.
HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
// A client that was moved from has no Impl and counts as having nothing in flight.
std::size_t HttpClient::in_flight() const { return impl_ ? impl_->transfers.size() : 0; }

namespace {
// Marks a request entity whose transfer has been started.
struct HttpRequestStarted {};
}  // namespace

void poll_http_requests(World& world) {
  HttpClient* client = world.resource_ptr<HttpClient>();
  if (!client || !client->impl_) return;
  HttpClient::Impl& impl = *client->impl_;
  // Nothing asked and nothing under way: most frames of a program that seldom asks anything.
  const Storage<HttpRequest>* requests = world.find_storage<HttpRequest>();
  // Running transfers need polling even when no request is left, so that those whose entity is
  // gone get dropped.
  if (impl.transfers.empty() && (!requests || requests->empty())) return;

  // Changes to the world wait until the query loop is over: adding the marker or despawning inside
  // it would alter the storage being walked.
  std::vector<std::pair<Entity, HttpResponseError>> refused;
  std::vector<Entity> started;
  for (auto [entity, request] : Query<Entity, const HttpRequest&, Without<HttpRequestStarted>>(world)) {
    started.push_back(entity);
    if (auto error = impl.start(entity, request.request)) refused.emplace_back(entity, std::move(*error));
  }
  for (Entity entity : started) world.insert(entity, HttpRequestStarted{});
  // Runs before perform() so that a reply for an entity despawned since the last poll is never
  // delivered.
  impl.drop_orphans(world);

  // Triggers first and despawns after, so observers still find the entity and its components. Its
  // children go with it.
  auto deliver = [&](Entity entity, auto outcome) {
    world.trigger_targets(std::move(outcome), entity);
    world.despawn_recursive(entity);
  };
  for (auto& [entity, error] : refused) {
    logger.debug("HTTP request refused before sending: {}", error.description);
    deliver(entity, std::move(error));
  }
  for (auto& [entity, outcome] : impl.perform()) {
    // Unpacks the variant so that observers receive an HttpResponse or an HttpResponseError as its
    // own event type.
    std::visit([&, e = entity](auto& value) { deliver(e, std::move(value)); }, outcome);
  }
}

void Plugin::build(App& app) const {
  // The client has to exist as a resource, because the polling system does nothing without it.
  app.init_resource<HttpClient>();
  app.add_systems(PreUpdate, poll_http_requests);
}

}  // namespace engine::http
