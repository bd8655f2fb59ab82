// The request sender on libcurl. Everything the network environment may steer is read here
// once per request and set explicitly on the handle, so that libcurl reads no variables of
// its own; redirects are followed by our own loop, because the shared headers (the access
// token among them) must not travel to wherever a redirect points.
#include "plugin/http_client.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/open_socket.h"
#include "platform/socket.h"
#include "platform/tls.h"
#include "platform/tls_trust.h"
#include "plugin/proxy_secrets.h"
#include "plugin/quote.h"
#include "plugin/system_ca.h"
#include "plugin/trace.h"
#include "plugin/version.h"

namespace plugin {

using common::Error;
using common::Result;
namespace {

constexpr int kMaxRedirects = 10;
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kKeepAliveSeconds = 30;
constexpr std::chrono::seconds kHandshakeTimeout{10};
// Once connected, a request ends when no byte of it or of its answer has moved for this
// long: a service that stops answering (or stops reading what is sent) must not hold the
// command for ever, while a large upload or a slow answer that keeps moving goes on.
constexpr std::chrono::seconds kStallTimeout{60};
// Lowers the bound for tests and for operators who want to give up sooner; read only here.
constexpr char kStallVariable[] = "KX_STALL_SECONDS";
constexpr char kUserAgent[] = "kx/" KX_VERSION_STRING;
constexpr char kNoMemory[] = "not enough memory to complete the request";
// What to do about a certificate that was not trusted, as the README's troubleshooting says.
constexpr char kOwnCaHint[] =
    "if its certificate comes from a CA of your own, such as a company proxy's, name that CA's file: "
    "export SSL_CERT_FILE=/path/company-ca.pem";
constexpr size_t kMaxAnswerBytes = size_t{256} << 20;
// A request head (request line and headers) larger than this is refused before sending:
// servers stop reading far below what libcurl would write, and libcurl then waits forever.
constexpr size_t kMaxHeadBytes = size_t{64} << 10;
// What libcurl adds to the head itself: Host, User-Agent, Accept-Encoding, Content-Length.
constexpr size_t kHeadReserve = 256;

std::string Getenv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The first non-empty of two variables, as proxy settings are usually read.
std::string EnvAny(const char* upper, const char* lower) {
  std::string value = Getenv(upper);
  return value.empty() ? Getenv(lower) : value;
}

struct Proxy {
  std::string variable;  // where the URL came from, for error texts
  std::string url;       // empty: none
};

Proxy ProxyFor(const std::string& scheme) {
  if (scheme == "https") {
    for (const char* name : {"HTTPS_PROXY", "https_proxy"}) {
      if (std::string url = Getenv(name); !url.empty()) return {name, url};
    }
  }
  for (const char* name : {"HTTP_PROXY", "http_proxy"}) {
    if (std::string url = Getenv(name); !url.empty()) return {name, url};
  }
  return {};
}

// The stall bound: kStallTimeout, or fewer seconds from kStallVariable.
Result<std::chrono::seconds> StallTimeout() {
  const std::string text = Getenv(kStallVariable);
  if (text.empty()) return kStallTimeout;
  long long seconds = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || (seconds = seconds * 10 + (c - '0')) > kStallTimeout.count()) {
      seconds = 0;
      break;
    }
  }
  if (seconds < 1) {
    return Error{std::string(kStallVariable) + " must be a whole number of seconds from 1 to " +
                 std::to_string(kStallTimeout.count()) + "; nothing was sent"};
  }
  return std::chrono::seconds{seconds};
}

// A header value must not smuggle a line break or another control into the request.
bool ValidHeaderValue(const std::string& value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
// CURLM and CURL are both void, so the multi handle needs a deleter of its own.
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using Easy = std::unique_ptr<CURL, CurlDeleter>;
using Url = std::unique_ptr<CURLU, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, CurlDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;

// Sets a handle's options and keeps the first one libcurl refuses: a request goes out only
// with every option in force, never with one silently missing.
class OptionSetter {
 public:
  explicit OptionSetter(CURL* handle) : handle_(handle) {}
  template <class T>
  void Set(CURLoption option, std::string_view name, T value, std::string_view needed_for = {}) {
    if (status_.ok()) status_ = CurlOptionStatus(curl_easy_setopt(handle_, option, value), name, needed_for);
  }
  const common::Status& status() const { return status_; }

 private:
  CURL* handle_;
  common::Status status_;
};
// The option's own name goes into the error text.
#define KX_SETOPT(setter, option, ...) (setter).Set(option, #option, __VA_ARGS__)

// The error for a request whose head would pass kMaxHeadBytes, naming its largest part (the
// URL or a header, by name: a header's value may be the access token), or nothing.
std::optional<std::string> HeadTooLarge(const std::string& url, const std::string& method,
                                        const std::vector<std::pair<std::string, std::string>>& headers) {
  // The URL stands in for the request line's target and the Host header together.
  size_t total = kHeadReserve + method.size() + url.size();
  size_t largest = url.size();
  std::string what = "the request URL";
  for (const auto& [name, value] : headers) {
    const size_t line = name.size() + value.size() + 4;  // ": " and CR LF
    total += line;
    if (line > largest) {
      largest = line;
      what = "the request header " + Quote(name);
    }
  }
  if (total <= kMaxHeadBytes) return std::nullopt;
  return what + " is too long (" + std::to_string(largest) +
         " bytes): a request's URL and headers may take at most 64 KiB";
}

// What one transfer collects, and what its callbacks need.
struct Transfer {
  std::string body;
  bool too_large = false;
  bool out_of_memory = false;  // the body could not grow: nothing may be thrown through libcurl
  bool body_started = false;  // the answer's headers are all in
  std::optional<std::chrono::steady_clock::time_point> handshake_started;
  bool connected = false;  // every handshake on the way is done
  // The stall clock: runs from the moment the request is about to go out, restarted by
  // every byte that moves either way.
  std::chrono::seconds stall_timeout = kStallTimeout;
  std::chrono::steady_clock::time_point last_moved;
  curl_off_t moved = -1;  // bytes moved when last looked at; -1: not yet looked
  std::string service;  // host[:port] of the request, for the stall and TLS errors
  std::string host;     // the host alone, to tell whether a TLS error names it
  std::string proxy_shown;      // the proxy's URL as texts may show it, or empty
  bool proxy_untrusted = false;  // the proxy's own certificate was refused
  // Why a socket could not be opened (too many open files, ...): libcurl keeps no reason.
  std::string socket_error;
  // Whether OnTlsStart marks the start of the handshake. TLS libraries without a context
  // callback (Schannel on Windows) start the clock once the socket is connected, which is the
  // same moment on a direct connection; through a proxy, the 30-second connection time-out,
  // which covers the TCP, tunnel and TLS handshakes together, is the bound.
  bool tls_hook = false;
  bool proxied = false;
  platform::TrustStore* trust_store = nullptr;  // installed into each TLS context, when set
  std::vector<curl_socket_t> sockets;  // those libcurl opened for this transfer

  void NoteHandshakeStart() {
    if (tls_hook || proxied || handshake_started) return;
    for (curl_socket_t s : sockets) {
      if (platform::IsConnectedSocket(static_cast<intptr_t>(s))) {
        handshake_started = std::chrono::steady_clock::now();
        return;
      }
    }
  }

  bool HandshakeOverdue() const {
    return handshake_started && !connected &&
           std::chrono::steady_clock::now() - *handshake_started >= kHandshakeTimeout;
  }

  // Whether nothing has moved for the stall time-out; `moved_now` counts what libcurl has moved
  // so far, `socket_ready` says whether a socket it waited on became ready since the last look.
  bool Stalled(curl_off_t moved_now, bool socket_ready) {
    if (!connected) return false;  // the connection and handshake time-outs bound that part
    const auto now = std::chrono::steady_clock::now();
    if (socket_ready) {
      last_moved = now;
      moved = moved_now;
      return false;
    }
    if (moved_now != moved) {
      if (moved >= 0) last_moved = now;  // the first look only takes the count
      moved = moved_now;
      return false;
    }
    return now - last_moved >= stall_timeout;
  }
};

// Every byte of the request and its answer that libcurl has counted so far, heads included:
// whole header lines and decoded body bytes only. Bytes that arrive inside a header line or a
// chunk's framing are seen as the socket becoming ready (Drive).
curl_off_t BytesMoved(CURL* h) {
  curl_off_t sent = 0;
  curl_off_t received = 0;
  long request_head = 0;
  long answer_head = 0;
  curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &sent);
  curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &received);
  curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &request_head);
  curl_easy_getinfo(h, CURLINFO_HEADER_SIZE, &answer_head);
  return sent + received + request_head + answer_head;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->body_started = true;
  // A service that never stops sending must not take all memory: the transfer is broken off.
  if (t->body.size() + size * count > kMaxAnswerBytes) {
    t->too_large = true;
    return 0;
  }
  try {
    t->body.append(data, size * count);
  } catch (const std::bad_alloc&) {
    t->out_of_memory = true;
    return 0;
  }
  return size * count;
}

// The answer's head for the trace: only the last one is kept (a proxy's answer to CONNECT
// and interim answers come first), and only so much of it. Out of memory, the trace shows
// less; nothing may be thrown back through libcurl.
size_t OnTraceHead(char* data, size_t size, size_t count, void* user) {
  constexpr size_t kMaxTracedHead = size_t{64} << 10;
  auto* head = static_cast<std::string*>(user);
  const std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) head->clear();
  try {
    if (head->size() + line.size() <= kMaxTracedHead) head->append(line);
  } catch (const std::bad_alloc&) {
  }
  return size * count;
}

// libcurl prepares the TLS context just as the handshake begins (after a proxy's tunnel).
CURLcode OnTlsStart(CURL*, void* tls_context, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->handshake_started) t->handshake_started = std::chrono::steady_clock::now();
  if (t->trust_store != nullptr && !t->trust_store->Install(tls_context)) return CURLE_OUT_OF_MEMORY;
  return CURLE_OK;
}

// Called for each socket libcurl opens, before it connects.
int OnSocket(void* user, curl_socket_t socket, curlsocktype) {
  try {
    static_cast<Transfer*>(user)->sockets.push_back(socket);
  } catch (const std::bad_alloc&) {
    return CURL_SOCKOPT_ERROR;
  }
  return CURL_SOCKOPT_OK;
}

// Called once the connection is ready and the request is about to go out.
int OnConnected(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  t->connected = true;
  t->last_moved = std::chrono::steady_clock::now();
  return CURL_PREREQFUNC_OK;
}

// Opens the sockets for libcurl, which would keep no reason for a failure.
curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  Result<intptr_t> socket = platform::OpenSocket(address->family, address->socktype, address->protocol);
  if (!socket) {
    static_cast<Transfer*>(user)->socket_error = socket.error().text;
    return CURL_SOCKET_BAD;
  }
  return static_cast<curl_socket_t>(*socket);
}

common::Status GlobalInit() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (code != CURLE_OK) return Error{std::string("cannot start libcurl: ") + curl_easy_strerror(code)};
  return {};
}

std::string UrlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  const CURLUcode rc = curl_url_get(url, part, &text, 0);
  // A part that could not be copied is not an absent one (an empty scheme, host or port).
  if (rc == CURLUE_OUT_OF_MEMORY) throw std::bad_alloc();
  if (rc != CURLUE_OK || text == nullptr) return "";
  std::string copy = text;
  curl_free(text);
  return copy;
}

// Nothing when libcurl will read the proxy URL as the user meant it; else an error that names
// the variable and shows the URL without its user-info. libcurl parses the URL with the same
// call and flags (lib/url.c, parse_proxy); where it fails it quotes the whole URL, password
// included. A password with an unencoded '#', '/' or '?' may also parse, wrongly: the
// user-info then ends early and the rest, '@' and all, becomes a path or fragment. And where
// the user name or password does not decode (an encoded control byte, %00 to %1F), libcurl
// drops the proxy without an error and the request goes out directly.
common::Status CheckProxyUrl(const Proxy& proxy) {
  if (proxy.url.empty()) return {};
  const bool has_user_info = proxy.url.find('@') != std::string::npos;
  auto refuse = [&](const std::string& why, bool encoding_advice = true) {
    std::string text =
        proxy.variable + " is not a proxy URL that kx can use (" + HiddenProxyUrl(proxy.url) + "): " + why;
    if (has_user_info && encoding_advice) {
      text += "; a '#', '/', '?', '@' or space in the user name or password must be written as "
              "%23, %2F, %3F, %40 or %20";
    }
    return Error{text};
  };
  Url url(curl_url());
  if (!url) return Error{kNoMemory};
  const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, proxy.url.c_str(),
                                    CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME);
  if (rc != CURLUE_OK) return refuse(curl_url_strerror(rc));
  if (has_user_info) {
    for (CURLUPart part : {CURLUPART_PATH, CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
      if (UrlPart(url.get(), part).find('@') != std::string::npos) return refuse("an '@' follows its host");
    }
    // Decoded as libcurl decodes them for the proxy's login.
    for (CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD}) {
      char* text = nullptr;
      const CURLUcode got = curl_url_get(url.get(), part, &text, CURLU_URLDECODE);
      curl_free(text);
      if (got == CURLUE_OUT_OF_MEMORY) return Error{kNoMemory};
      if (got != CURLUE_OK && got != CURLUE_NO_USER && got != CURLUE_NO_PASSWORD) {
        return refuse("its user name or password holds an encoded control character (%00 to %1F)", false);
      }
    }
  }
  return {};
}

// Runs the transfer to its end. The multi interface lets us look at the clock while the
// TLS handshake runs, which libcurl's own time-outs cannot bound separately from the
// 30-second connection time-out.
Result<CURLcode> Drive(CURL* h, Transfer& transfer) {
  Multi multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), h) != CURLM_OK) {
    return Error{"cannot create an HTTP client"};
  }
  struct Detach {
    CURLM* m;
    CURL* e;
    ~Detach() { curl_multi_remove_handle(m, e); }
  } detach{multi.get(), h};
  // Whether the last wait ended because a socket became ready: bytes arrived, or room to send
  // more opened up (libcurl waits only for what it needs). Either is a byte moving, even one
  // that libcurl does not count yet.
  bool socket_ready = false;
  for (;;) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi.get(), &running);
    if (mc != CURLM_OK) return Error{curl_multi_strerror(mc)};
    if (running == 0) break;
    transfer.NoteHandshakeStart();
    if (transfer.HandshakeOverdue()) return Error{"TLS handshake timeout"};
    if (transfer.Stalled(BytesMoved(h), socket_ready)) {
      return Error{"the service at " + transfer.service + " stopped answering: nothing was sent or received for " +
                   std::to_string(transfer.stall_timeout.count()) + " seconds"};
    }
    int ready = 0;
    mc = curl_multi_poll(multi.get(), nullptr, 0, 1000, &ready);  // at least once a second
    if (mc != CURLM_OK) return Error{curl_multi_strerror(mc)};
    socket_ready = ready > 0;
  }
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) return msg->data.result;
  }
  return Error{"the transfer ended without a result"};
}

// The CA certificates to trust, checked, with the bundle's bytes.
struct Trust {
  std::string file;       // the bundle, or empty
  std::string file_from;  // the variable that named it; empty for the system's
  std::string bytes;      // the bundle's content, for libcurl when there is no store
  std::string dir;        // a directory list, or empty
  std::string dir_from;
  // The bundle's certificates and the directories, handed to the TLS library as it asks for
  // them, where it is the OpenSSL kx is built with; else libcurl is given the bundle and path.
  std::shared_ptr<platform::TrustStore> store;
};

bool MemoryShort();

// The variables' when either is set, else the system's, found by FindSystemCa (the release
// build's libcurl has no compiled-in path). An https request with none found fails before
// anything is sent, and so does one whose bundle or directory cannot be used.
Result<Trust> TrustedCa(const std::string& scheme) {
  Trust trust;
  trust.file = Getenv("SSL_CERT_FILE");
  trust.dir = Getenv("SSL_CERT_DIR");
  if (!trust.file.empty()) trust.file_from = "SSL_CERT_FILE";
  if (!trust.dir.empty()) trust.dir_from = "SSL_CERT_DIR";
  if (trust.file.empty() && trust.dir.empty()) {
    if (platform::kTlsReadsSystemStore) return trust;
    Result<CaLocation> found = FindSystemCa();
    if (!found) {
      if (scheme != "https") return trust;
      return found.error();
    }
    trust.file = found->file;
    trust.dir = found->dir;
  }
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  if (curl->ssl_version != nullptr && platform::TrustStore::Usable(curl->ssl_version)) {
    trust.store = std::make_shared<platform::TrustStore>();
  }
  if (!trust.file.empty()) {
    Result<std::string> bytes = ReadCaFile(trust.file, trust.file_from);
    if (!bytes) return bytes.error();
    // The store keeps the certificates it decoded; the text is needed only by libcurl.
    if (!trust.store) {
      trust.bytes = std::move(*bytes);
    } else if (!trust.store->AddBundle(*bytes).ok()) {
      return Error{CaFileRefused(trust.file, trust.file_from, MemoryShort())};
    }
  }
  if (!trust.dir.empty()) {
    if (common::Status unusable = CheckCaDirs(trust.dir, trust.dir_from, trust.file.empty()); !unusable.ok()) {
      return unusable.error();
    }
    if (trust.store) trust.store->AddDirs(trust.dir);
  }
  return trust;
}

// What the environment says for one request and the redirects it leads to, read and
// checked once, before anything is sent.
struct Settings {
  Trust trust;
  Proxy proxy;
  std::string no_proxy;
  std::chrono::seconds stall_timeout = kStallTimeout;
};

Result<Settings> ReadSettings(const std::string& scheme, const Proxy& proxy) {
  Settings settings;
  Result<std::chrono::seconds> stall = StallTimeout();
  if (!stall) return stall.error();
  settings.stall_timeout = *stall;
  settings.proxy = proxy;
  if (common::Status bad = CheckProxyUrl(proxy); !bad.ok()) return bad.error();
  settings.no_proxy = EnvAny("NO_PROXY", "no_proxy");
  Result<Trust> trust = TrustedCa(scheme);
  if (!trust) return trust.error();
  settings.trust = std::move(*trust);
  return settings;
}

// Whether the process is short of memory: a block of this size cannot be had now. libcurl
// and the TLS library report a failed allocation with texts that do not all say so.
bool MemoryShort() {
  constexpr size_t kProbeBytes = size_t{1} << 20;
  std::unique_ptr<char[]> probe(new (std::nothrow) char[kProbeBytes]);
  return probe == nullptr;
}

struct Answer {
  long status = 0;
  std::string body;
  std::optional<std::string> location;
};

// host[:port] of the request, as the stall error names the service.
std::string ServiceOf(CURLU* url) {
  std::string service = UrlPart(url, CURLUPART_HOST);
  if (std::string port = UrlPart(url, CURLUPART_PORT); !port.empty()) service += ":" + port;
  return service;
}

// The header lines of a request: the caller's, checked, and the empty ones that keep libcurl
// from adding headers of its own.
Result<HeaderList> HeaderLines(const std::vector<std::pair<std::string, std::string>>& headers) {
  HeaderList list;
  auto add = [&list](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)list.release();
    list.reset(grown);
    return true;
  };
  bool has_content_type = false;
  for (const auto& [name, value] : headers) {
    if (!ValidHeaderValue(value)) return Error{"invalid header field value for " + Quote(name)};
    if (curl_strequal(name.c_str(), "Content-Type")) has_content_type = true;
    // "Name;" is libcurl's way of sending a header with an empty value.
    if (!add(value.empty() ? name + ";" : name + ": " + value)) {
      return Error{kNoMemory};
    }
  }
  // No headers beyond the caller's, the host, the user agent, the encoding and the length.
  for (const char* suppressed : {"Accept:", "Expect:"}) {
    if (!add(suppressed)) return Error{kNoMemory};
  }
  if (!has_content_type && !add("Content-Type:")) return Error{kNoMemory};
  return list;
}

// Where the request goes and how: its URL and head, one fresh HTTP/1.1 connection, no
// redirect followed by libcurl, and the connection's time-outs. `error_text` must outlive the
// transfer.
void SetRequestHead(OptionSetter& set, CURLU* url, curl_slist* header_lines, char* error_text) {
  KX_SETOPT(set, CURLOPT_ERRORBUFFER, error_text);
  KX_SETOPT(set, CURLOPT_CURLU, url);
  // The shared headers carry the access token: never over a connection without TLS.
  KX_SETOPT(set, CURLOPT_PROTOCOLS_STR, "https");
  KX_SETOPT(set, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  KX_SETOPT(set, CURLOPT_FOLLOWLOCATION, 0L);
  KX_SETOPT(set, CURLOPT_PATH_AS_IS, 1L);
  KX_SETOPT(set, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  KX_SETOPT(set, CURLOPT_NOSIGNAL, 1L);
  KX_SETOPT(set, CURLOPT_USERAGENT, kUserAgent);
  KX_SETOPT(set, CURLOPT_HTTPHEADER, header_lines);
  KX_SETOPT(set, CURLOPT_ACCEPT_ENCODING, "gzip");
  KX_SETOPT(set, CURLOPT_FRESH_CONNECT, 1L);
  KX_SETOPT(set, CURLOPT_FORBID_REUSE, 1L);
  KX_SETOPT(set, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  KX_SETOPT(set, CURLOPT_TCP_KEEPALIVE, 1L);
  KX_SETOPT(set, CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
  KX_SETOPT(set, CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds);
}

// The callbacks that fill `transfer`: the clocks of the handshake and of the stall bound, the
// sockets and the answer's body.
void SetTransferHooks(OptionSetter& set, CURL* h, Transfer& transfer) {
  // Only libcurl on OpenSSL, wolfSSL, mbedTLS or BearSSL calls this as the handshake starts.
  // Where the TLS library has no such hook (Schannel), the handshake clock starts once
  // libcurl's socket is connected instead (OnSocket); any other refusal is an error.
  const CURLcode hooked = curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, OnTlsStart);
  transfer.tls_hook = hooked == CURLE_OK;
  if (transfer.tls_hook) {
    KX_SETOPT(set, CURLOPT_SSL_CTX_DATA, &transfer);
  } else if (hooked == CURLE_NOT_BUILT_IN || hooked == CURLE_UNKNOWN_OPTION) {
    KX_SETOPT(set, CURLOPT_SOCKOPTFUNCTION, OnSocket);
    KX_SETOPT(set, CURLOPT_SOCKOPTDATA, &transfer);
  } else {
    KX_SETOPT(set, CURLOPT_SSL_CTX_FUNCTION, OnTlsStart, "to bound the TLS handshake");
  }
  KX_SETOPT(set, CURLOPT_PREREQFUNCTION, OnConnected);
  KX_SETOPT(set, CURLOPT_PREREQDATA, &transfer);
  KX_SETOPT(set, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
  KX_SETOPT(set, CURLOPT_OPENSOCKETDATA, &transfer);
  KX_SETOPT(set, CURLOPT_WRITEFUNCTION, OnBody);
  KX_SETOPT(set, CURLOPT_WRITEDATA, &transfer);
}

// TLS: verify the peer and its name; trust what SSL_CERT_FILE / SSL_CERT_DIR name, which
// libcurl would not read itself, else the system's roots. `blob` describes trust.bytes; both
// must outlive the transfer.
void SetTrust(OptionSetter& set, CURL* h, const Trust& trust, curl_blob& blob) {
  KX_SETOPT(set, CURLOPT_SSL_VERIFYPEER, 1L);
  KX_SETOPT(set, CURLOPT_SSL_VERIFYHOST, 2L);
  if (trust.store) {
    // Every certificate comes from the store (OnTlsStart); none from libcurl's compiled-in
    // places, and no file is opened by the TLS library.
    static constexpr const char* kNone = nullptr;
    KX_SETOPT(set, CURLOPT_CAINFO, kNone);
    KX_SETOPT(set, CURLOPT_PROXY_CAINFO, kNone);
    KX_SETOPT(set, CURLOPT_CAPATH, kNone);
    KX_SETOPT(set, CURLOPT_PROXY_CAPATH, kNone);
    return;
  }
  // The bundle goes to the TLS library as the bytes kx has read (so that the library opens
  // no file, and kx knows why a file could not be read); a libcurl without that option is
  // given the path. A blob set, the path is cleared, so no compiled-in bundle comes along.
  auto trust_file = [&](CURLoption blob_option, std::string_view blob_name, CURLoption path_option,
                        std::string_view path_name) {
    const CURLcode rc = curl_easy_setopt(h, blob_option, &blob);
    if (rc == CURLE_OK) {
      set.Set(path_option, path_name, static_cast<const char*>(nullptr));
    } else if (rc == CURLE_NOT_BUILT_IN || rc == CURLE_UNKNOWN_OPTION) {
      set.Set(path_option, path_name, trust.file.c_str());
    } else {
      set.Set(blob_option, blob_name, &blob);
    }
  };
  if (!trust.file.empty()) {
    trust_file(CURLOPT_CAINFO_BLOB, "CURLOPT_CAINFO_BLOB", CURLOPT_CAINFO, "CURLOPT_CAINFO");
    trust_file(CURLOPT_PROXY_CAINFO_BLOB, "CURLOPT_PROXY_CAINFO_BLOB", CURLOPT_PROXY_CAINFO, "CURLOPT_PROXY_CAINFO");
  }
  if (!trust.dir.empty()) {
    KX_SETOPT(set, CURLOPT_CAPATH, trust.dir.c_str());
    KX_SETOPT(set, CURLOPT_PROXY_CAPATH, trust.dir.c_str());
  }
}

// Proxies: an empty proxy and an empty exclusion list are set explicitly, so that libcurl
// does not consult the environment on its own (ALL_PROXY and the like).
void SetProxy(OptionSetter& set, const Settings& settings, const std::string& scheme, Transfer& transfer) {
  KX_SETOPT(set, CURLOPT_PROXY, settings.proxy.url.c_str());
  transfer.proxied = !settings.proxy.url.empty();
  if (transfer.proxied) transfer.proxy_shown = HiddenProxyUrl(settings.proxy.url);
  KX_SETOPT(set, CURLOPT_NOPROXY, settings.no_proxy.c_str());
  KX_SETOPT(set, CURLOPT_HTTPPROXYTUNNEL, scheme == "https" ? 1L : 0L);
}

// The method, and the body (none: nullptr) for those that send one. `body` must outlive the
// transfer.
void SetBody(OptionSetter& set, const std::string& method, const std::string* body) {
  static const std::string kNoBytes;
  const bool sends_body = body != nullptr || method == "POST" || method == "PUT";
  if (sends_body) {
    // Exact bytes with their length, an empty body too (Content-Length: 0). libcurl reads
    // them during the transfer, so they must outlive it: the caller's string or kNoBytes.
    const std::string& bytes = body ? *body : kNoBytes;
    KX_SETOPT(set, CURLOPT_POST, 1L);
    KX_SETOPT(set, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
    KX_SETOPT(set, CURLOPT_POSTFIELDS, bytes.data());
    if (method != "POST") KX_SETOPT(set, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else {
    KX_SETOPT(set, CURLOPT_HTTPGET, 1L);
    if (method != "GET") KX_SETOPT(set, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
}

// Success when the transfer that ended with `done` brought a whole answer; else the error to
// show, in words the user can act on where libcurl's would mislead.
common::Status TransferOutcome(CURLcode done, const Transfer& transfer, const Trust& trust, const char* error_text) {
  if (transfer.too_large) return Error{"the service's answer is larger than 256 MiB"};
  if (transfer.out_of_memory) return Error{kNoMemory};
  if (done == CURLE_OUT_OF_MEMORY && MemoryShort()) return Error{kNoMemory};
  // libcurl gives up with "Out of memory" when a header line of the answer passes its buffer
  // (CURL_MAX_HTTP_HEADER); that says nothing true to the user. Newer versions have a code
  // of their own for it.
  bool header_overflow = done == CURLE_OUT_OF_MEMORY;
#if LIBCURL_VERSION_NUM >= 0x080600
  header_overflow = header_overflow || done == CURLE_TOO_LARGE;
#endif
  if (header_overflow && !transfer.body_started) {
    return Error{"the service's answer has a header line larger than " +
                 std::to_string(CURL_MAX_HTTP_HEADER / 1024) + " KiB"};
  }
  // A certificate the TLS library asked the store for could not be given to it.
  if (done == CURLE_PEER_FAILED_VERIFICATION && trust.store) {
    if (const platform::TrustStore::Problem* problem = trust.store->problem()) {
      return Error{problem->in_bundle ? CaFileRefused(trust.file, trust.file_from, MemoryShort())
                                      : CaDirRefused(problem->dir, trust.dir_from, problem->reason)};
    }
  }
  // The TLS library refused the bundle that kx read and found fit ("error importing CA
  // certificate blob", which names no file); a refused directory keeps libcurl's text.
  if (done == CURLE_SSL_CACERT_BADFILE && !trust.file.empty() &&
      std::string_view(error_text).find("certificate path") == std::string_view::npos) {
    return Error{CaFileRefused(trust.file, trust.file_from, MemoryShort())};
  }
  if (done != CURLE_OK) {
    std::string text = OneLine(error_text[0] != '\0' ? error_text : curl_easy_strerror(done));
    // The TLS library says what it did not trust, not whose certificate it was, nor what to do
    // (a name mismatch names the host itself and wants no other CA).
    if (done == CURLE_PEER_FAILED_VERIFICATION && transfer.proxy_untrusted) {
      text += " (the proxy " + transfer.proxy_shown + "); " + kOwnCaHint;
    } else if (done == CURLE_PEER_FAILED_VERIFICATION && text.find(transfer.host) == std::string::npos) {
      text += " (the service at " + transfer.service + "); " + kOwnCaHint;
    }
    if (!transfer.socket_error.empty()) {
      text += " (no socket could be opened: " + transfer.socket_error + ")";
    } else if (MemoryShort()) {
      text += " (not enough memory)";
    }
    return Error{text};
  }
  return {};
}

// The answer of a transfer that ended well: its status, its body (taken from `transfer`) and
// where it redirects to.
Result<Answer> TakeAnswer(CURL* h, Transfer& transfer) {
  Answer answer;
  if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status) != CURLE_OK) {
    return Error{"cannot read the status of the service's answer"};
  }
  answer.body = std::move(transfer.body);
  // Appending doubles the buffer; a large answer should not keep up to twice its size while
  // its values are read.
  if (answer.body.capacity() > answer.body.size() + answer.body.size() / 4) {
    answer.body.shrink_to_fit();
  }
  curl_header* location = nullptr;
  const CURLHcode found = curl_easy_header(h, "Location", 0, CURLH_HEADER, -1, &location);
  // Out of memory is no missing Location: the redirect would be reported as a broken answer.
  if (found == CURLHE_OUT_OF_MEMORY) return Error{kNoMemory};
  if (found == CURLHE_OK && location != nullptr && location->value != nullptr && location->value[0] != '\0') {
    answer.location = location->value;
  }
  return answer;
}

// One request on a new connection; no redirect is followed.
// `trace_head`, when given, receives the answer's head for the trace.
Result<Answer> Perform(CURLU* url, const std::string& method, const std::string* body,
                       const std::vector<std::pair<std::string, std::string>>& headers, const Settings& settings,
                       std::string* trace_head) {
  Easy easy(curl_easy_init());
  if (!easy) return Error{"cannot create an HTTP client"};
  CURL* h = easy.get();
  Transfer transfer;
  transfer.stall_timeout = settings.stall_timeout;
  transfer.service = ServiceOf(url);
  transfer.host = UrlPart(url, CURLUPART_HOST);
  transfer.trust_store = settings.trust.store.get();
  const std::string scheme = UrlPart(url, CURLUPART_SCHEME);
  if (std::optional<std::string> too_long = HeadTooLarge(UrlPart(url, CURLUPART_URL), method, headers)) {
    return Error{*too_long};
  }
  Result<HeaderList> lines = HeaderLines(headers);
  if (!lines) return lines.error();

  // The options, in this order: the first that libcurl refuses is the one reported.
  char error_text[CURL_ERROR_SIZE] = "";
  const Trust& trust = settings.trust;
  curl_blob blob{const_cast<char*>(trust.bytes.data()), trust.bytes.size(), CURL_BLOB_NOCOPY};
  OptionSetter set(h);
  SetRequestHead(set, url, lines->get(), error_text);
  SetTransferHooks(set, h, transfer);
  SetTrust(set, h, trust, blob);
  SetProxy(set, settings, scheme, transfer);
  SetBody(set, method, body);
  if (trace_head != nullptr) {
    KX_SETOPT(set, CURLOPT_HEADERFUNCTION, OnTraceHead);
    KX_SETOPT(set, CURLOPT_HEADERDATA, trace_head);
  }
  if (!set.status().ok()) return set.status().error();

  Result<CURLcode> done = Drive(h, transfer);
  if (!done) return done.error();
  long proxy_verified = 0;  // X509_V_OK, or why an HTTPS proxy's certificate was refused
  transfer.proxy_untrusted = transfer.proxied &&
                             curl_easy_getinfo(h, CURLINFO_PROXY_SSL_VERIFYRESULT, &proxy_verified) == CURLE_OK &&
                             proxy_verified != 0;
  if (common::Status failed = TransferOutcome(*done, transfer, trust, error_text); !failed.ok()) {
    return failed.error();
  }
  return TakeAnswer(h, transfer);
}

bool Follows(const std::string& method, long status) {
  if (method == "GET") return status == 301 || status == 302 || status == 303 || status == 307;
  if (method == "POST" || method == "PUT") return status == 302 || status == 303;
  return false;
}

}  // namespace

common::Status CurlOptionStatus(int code, std::string_view option, std::string_view needed_for) {
  const auto rc = static_cast<CURLcode>(code);
  if (rc == CURLE_OK) return {};
  std::string text;
  if (rc == CURLE_UNKNOWN_OPTION || rc == CURLE_NOT_BUILT_IN) {
    text = "this libcurl does not support " + std::string(option);
  } else {
    text = "libcurl refused " + std::string(option) + ": " + curl_easy_strerror(rc);
  }
  if (!needed_for.empty()) text += ", needed " + std::string(needed_for);
  return Error{text};
}

Result<HttpResponse> CurlSender::Send(const HttpRequest& request) {
  if (common::Status started = GlobalInit(); !started.ok()) return started.error();
  Url url(curl_url());
  if (!url) return Error{kNoMemory};
  if (CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0); rc != CURLUE_OK) {
    return Error{std::string("invalid URL: ") + curl_url_strerror(rc)};
  }
  const std::string scheme = UrlPart(url.get(), CURLUPART_SCHEME);
  const Proxy proxy = ProxyFor(scheme);
  // No text of libcurl's, nor of kx's, may show the proxy's user name or password.
  Result<Settings> settings = ReadSettings(scheme, proxy);
  if (!settings) return Error{WithoutProxySecrets(settings.error().text, proxy.url)};
  std::string method = request.method;
  // The caller's bytes are sent as they are: a copy would hold a large upload twice.
  const std::string* body = request.body ? &*request.body : nullptr;
  std::vector<std::pair<std::string, std::string>> headers = request.headers;
  for (int redirects = 0;;) {
    // The trace, when asked for, sees each request and its answer; it hides the secrets.
    std::string head;
    if (trace_ != nullptr) trace_->Request(method, UrlPart(url.get(), CURLUPART_URL), headers, body);
    Result<Answer> answer = Perform(url.get(), method, body, headers, *settings, trace_ != nullptr ? &head : nullptr);
    if (!answer) {
      Error failure{WithoutProxySecrets(answer.error().text, proxy.url)};
      if (trace_ != nullptr) trace_->Failure(failure.text);
      return failure;
    }
    if (trace_ != nullptr) trace_->Response(answer->status, head, answer->body);
    if (!Follows(method, answer->status)) return HttpResponse{answer->status, std::move(answer->body)};
    if (!answer->location) {
      return Error{std::to_string(answer->status) + " response missing Location header"};
    }
    if (++redirects >= kMaxRedirects) return Error{"stopped after 10 redirects"};
    // Resolved against the current URL; the followed request is a bare GET: none of the
    // caller's headers, no body.
    if (CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, answer->location->c_str(), 0);
        rc != CURLUE_OK) {
      return Error{std::string("invalid redirect location: ") + curl_url_strerror(rc)};
    }
    method = "GET";
    body = nullptr;
    headers.clear();
  }
}

std::string PathSegment(const std::string& word) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // "." and ".." would be read as dot segments and address a parent resource.
  const bool dots = word == "." || word == "..";
  std::string out;
  for (unsigned char c : word) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || (c == '.' && !dots) || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace plugin
