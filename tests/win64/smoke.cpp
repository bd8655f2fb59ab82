// The Windows smoke test: proves that the static libcurl and libyaml of scripts/win64-deps
// link into one .exe and work under Wine on loopback:
//   - libcurl's TLS is Schannel and nothing else, with only HTTP and HTTPS;
//   - a Winsock client reaches a Linux server on 127.0.0.1;
//   - Schannel verifies a server whose private CA comes from a PEM file (CURLOPT_CAINFO), and
//     refuses the same server when the file holds another CA;
//   - which options the product uses are not available with Schannel.
//
//   smoke.exe HTTPS_URL CA_PEM_FILE OTHER_CA_PEM_FILE ECHO_PORT
//
// Prints one line per check and exits 0 when all pass.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <curl/curl.h>
#include <yaml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

// Both counters are changed only by Check; the failures decide the exit status.
int passes = 0;
int failures = 0;

// A failed check is counted and the run goes on, so one run reports the state of all the checks.
void Check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  ++(ok ? passes : failures);
}

void CheckCurlBuild() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  // Either version pointer is null when libcurl was built without that library, and printf must
  // not get a null for %s.
  std::printf("info libcurl %s, TLS %s, zlib %s\n", info->version,
              info->ssl_version ? info->ssl_version : "(none)",
              info->libz_version ? info->libz_version : "(none)");
  std::string features;
  // The name arrays end with a null pointer instead of carrying a length.
  for (const char* const* f = info->feature_names; f && *f; ++f) features += std::string(" ") + *f;
  std::printf("info features:%s\n", features.c_str());
  // The whole string has to match: a libcurl with several TLS backends names the others here too,
  // and then the comparison fails.
  Check(info->ssl_version && std::strcmp(info->ssl_version, "Schannel") == 0,
        "the only TLS library is Schannel");
  std::set<std::string> protocols;
  for (const char* const* p = info->protocols; *p; ++p) protocols.insert(*p);
  // Comparing sets makes an extra protocol fail as well as a missing one, whatever their order.
  Check(protocols == std::set<std::string>{"http", "https"}, "the only protocols are http and https");
  const int wanted = CURL_VERSION_SSL | CURL_VERSION_LIBZ | CURL_VERSION_IPV6 |
                     CURL_VERSION_ASYNCHDNS | CURL_VERSION_HTTPS_PROXY;
  // All the wanted bits must be set here, while in the next check a single set bit is enough to
  // fail.
  Check((info->features & wanted) == wanted, "SSL, libz, IPv6, threaded resolver and HTTPS proxy");
  Check((info->features & (CURL_VERSION_NTLM | CURL_VERSION_HSTS | CURL_VERSION_ALTSVC)) == 0,
        "no NTLM, HSTS or Alt-Svc");
}

void CheckYaml() {
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  const char doc[] = "name: smoke\nitems: [1, 2]\n";
  // The length leaves out the terminating NUL, which is not part of the document. The parser reads
  // from doc itself, so the array has to live until parsing ends.
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(doc), sizeof doc - 1);
  int scalars = 0;
  bool done = false, error = false;
  while (!done && !error) {
    yaml_event_t event;
    // A failed parse yields no event to free, so the loop is left before the delete.
    if (!yaml_parser_parse(&parser, &event)) { error = true; break; }
    if (event.type == YAML_SCALAR_EVENT) ++scalars;
    // The type is read before yaml_event_delete, which clears the event.
    done = event.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&event);
  }
  yaml_parser_delete(&parser);
  // The five scalars are name, smoke, items, 1 and 2; keys count like values.
  Check(!error && scalars == 5, std::string("libyaml ") + yaml_get_version_string() + " parses a document");
}

void CheckWinsockEcho(int port) {
  WSADATA wsa;
  // Winsock calls work only after a successful WSAStartup, and only a successful one is paired
  // with WSACleanup. Winsock counts these pairs, so the cleanup below does not end the use libcurl
  // started in main.
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) { Check(false, "WSAStartup"); return; }
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  std::string reply;
  // The server is expected to answer with "echo " and the line, then close the connection: the
  // loop below gathers pieces of any size until recv returns 0 for the close or a negative value
  // for an error.
  if (s != INVALID_SOCKET && connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const char line[] = "winsock\n";
    send(s, line, sizeof line - 1, 0);
    char buf[64];
    int n;
    while ((n = recv(s, buf, sizeof buf, 0)) > 0) reply.append(buf, n);
  } else {
    // The error code is read before closesocket, which could replace it.
    std::printf("info connect failed: WSA error %d\n", WSAGetLastError());
  }
  if (s != INVALID_SOCKET) closesocket(s);
  WSACleanup();
  Check(reply == "echo winsock\n", "Winsock reaches the Linux echo server on 127.0.0.1");
}

// libcurl may deliver a body in several pieces, none of them NUL-terminated, so each is appended
// by length. Returning any other count than the one received would make libcurl abort the
// transfer.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// One GET; returns libcurl's result and fills body and the error text.
CURLcode Get(const std::string& url, const char* ca_file, long ssl_options, std::string& body,
             std::string& error) {
  CURL* h = curl_easy_init();
  char errbuf[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_USERAGENT, "kx-win64-smoke");
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to name the host in the URL, besides the chain check
  // above.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
  // With a null ca_file the option stays unset, and the trust decision falls to Schannel's own
  // store.
  if (ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, ca_file);
  if (ssl_options) curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, ssl_options);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  CURLcode rc = curl_easy_perform(h);
  // The detailed text is preferred, with the general text for the code as fallback. It is copied
  // into error because errbuf ends with this function.
  error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
  curl_easy_cleanup(h);
  return rc;
}

void CheckHttps(const std::string& url, const char* ca_file, const char* other_ca_file) {
  struct Case {
    const char* name;
    long options;
  };
  // The same server has to pass under each setting, so a failure in one row alone points to
  // revocation handling rather than to the CA file.
  const Case cases[] = {{"default revocation checks", 0},
                        {"CURLSSLOPT_REVOKE_BEST_EFFORT", CURLSSLOPT_REVOKE_BEST_EFFORT},
                        {"CURLSSLOPT_NO_REVOKE", CURLSSLOPT_NO_REVOKE}};
  for (const Case& c : cases) {
    // Collect only appends, so each request starts with a fresh body.
    std::string body, error;
    CURLcode rc = Get(url, ca_file, c.options, body, error);
    std::printf("info CAINFO from PEM, %s: %d %s; body %s", c.name, static_cast<int>(rc),
                rc == CURLE_OK ? "" : error.c_str(), body.empty() ? "(none)\n" : body.c_str());
    // rfind with position 0 tests just the start of the body; whatever the server adds after the
    // greeting is accepted.
    Check(rc == CURLE_OK && body.rfind("hello over TLS", 0) == 0,
          std::string("HTTPS verified against the PEM CA, ") + c.name);
  }
  std::string body, error;
  CURLcode rc = Get(url, other_ca_file, 0, body, error);
  std::printf("info CAINFO naming another CA: %d %s\n", static_cast<int>(rc), error.c_str());
  // The exact code matters: a server that cannot be reached also fails the request, but does not
  // count as a refusal. The empty body shows that no content arrived first.
  Check(rc == CURLE_PEER_FAILED_VERIFICATION && body.empty(),
        "a PEM bundle without the server's CA gets the server refused");
  // Without CAINFO the check is Schannel's own, against Windows' root store: Windows refuses
  // this server; Wine 8's Schannel accepts any certificate, so this is only reported.
  body.clear();
  rc = Get(url, nullptr, 0, body, error);
  std::printf("info no CAINFO (Windows' store; Windows refuses, Wine accepts): %d %s\n",
              static_cast<int>(rc), rc == CURLE_OK ? "accepted" : error.c_str());
}

CURLcode NoCallback(CURL*, void*, void*) { return CURLE_OK; }

// No transfer is needed, because curl_easy_setopt itself reports an option the build lacks.
void CheckUnsupportedOptions() {
  CURL* h = curl_easy_init();
  CURLcode ctx = curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, NoCallback);
  CURLcode capath = curl_easy_setopt(h, CURLOPT_CAPATH, ".");
  // A null callback is enough to learn whether the option is known.
  CURLcode prereq = curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, nullptr);
  curl_easy_cleanup(h);
  Check(ctx == CURLE_NOT_BUILT_IN, "CURLOPT_SSL_CTX_FUNCTION is not available with Schannel");
  Check(capath == CURLE_NOT_BUILT_IN, "CURLOPT_CAPATH is not available with Schannel");
  Check(prereq == CURLE_OK, "CURLOPT_PREREQFUNCTION is available");
}

}  // namespace

// Exits with 2 for a wrong argument count, and with 1 when libcurl cannot start or a check failed.
int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: smoke.exe HTTPS_URL CA_PEM_FILE OTHER_CA_PEM_FILE ECHO_PORT\n");
    return 2;
  }
  // This comes before the other libcurl calls, and its cleanup after the last of them.
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    std::fprintf(stderr, "curl_global_init failed\n");
    return 1;
  }
  CheckCurlBuild();
  CheckYaml();
  CheckWinsockEcho(std::atoi(argv[4]));
  CheckHttps(argv[1], argv[2], argv[3]);
  CheckUnsupportedOptions();
  curl_global_cleanup();
  std::printf("%d passed, %d failed\n", passes, failures);
  return failures == 0 ? 0 : 1;
}
