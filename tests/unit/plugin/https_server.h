// A small HTTPS server on 127.0.0.1 for the sender's tests: a certificate made at start (for
// the address 127.0.0.1, written to a PEM file that SSL_CERT_FILE can name), one request per
// connection, answered by a handler, every request recorded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httpstest {

// Filled by Answer from the raw bytes: header names keep the case they arrived in, and repeated
// headers stay separate, in order of arrival.
struct Request {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  bool Has(const std::string& name) const {
    for (const auto& [n, v] : headers) {
      if (strcasecmp(n.c_str(), name.c_str()) == 0) return true;
    }
    return false;
  }
};

struct Reply {
  int status = 200;
  std::string location;  // sent as Location when not empty
  std::string body;
};

// Accepts on one background thread, so connections are served one after another and the handler
// runs on that thread, not the test's. Both threads touch requests_, under mu_.
class HttpsServer {
 public:
  HttpsServer(std::string cert_path, std::function<Reply(const Request&)> handler)
      : cert_path_(std::move(cert_path)), handler_(std::move(handler)) {
    key_ = EVP_EC_gen("P-256");
    cert_ = X509_new();
    // The field counts from zero, so 2 means X.509 v3, the version that allows the extensions
    // added below.
    X509_set_version(cert_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert_), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert_), 86400);
    X509_set_pubkey(cert_, key_);
    X509_NAME* name = X509_get_subject_name(cert_);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("kx test"), -1, -1, 0);
    X509_set_issuer_name(cert_, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert_, cert_, nullptr, nullptr, 0);
    // Clients match an IP address against the subject alternative names, not the CN; CA:TRUE lets
    // this self-signed certificate stand as its own trust anchor.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      X509_add_ext(cert_, ext, -1);
      X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers the fields and extensions set above.
    X509_sign(cert_, key_, EVP_sha256());
    if (FILE* f = std::fopen(cert_path_.c_str(), "w")) {
      PEM_write_X509(f, cert_);
      std::fclose(f);
    }
    ssl_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ssl_, cert_);
    SSL_CTX_use_PrivateKey(ssl_, key_);

    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listen_fd_, 16);
    // The port was left at zero, so bind took a free one; getsockname reads it back for Url.
    socklen_t len = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Serve uses ssl_ and listen_fd_, so the thread starts once both are ready. The socket already
    // listens, so clients that connect before the first accept are queued.
    thread_ = std::thread([this] { Serve(); });
  }

  ~HttpsServer() {
    // Wakes a blocked accept4 with an error, which ends Serve and lets join return. Closing before
    // the join could hand the descriptor number to another socket while Serve still uses it.
    shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    close(listen_fd_);
    SSL_CTX_free(ssl_);
    X509_free(cert_);
    EVP_PKEY_free(key_);
    std::remove(cert_path_.c_str());
  }
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

  std::vector<Request> requests() {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }

 private:
  void Serve() {
    for (;;) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;  // shut down
      SSL* ssl = SSL_new(ssl_);
      SSL_set_fd(ssl, fd);
      // A failed handshake, such as with a client that rejects the certificate, is neither
      // recorded nor answered.
      if (SSL_accept(ssl) == 1) Answer(ssl);
      SSL_shutdown(ssl);
      SSL_free(ssl);
      close(fd);
    }
  }

  void Answer(SSL* ssl) {
    std::string in;
    char buffer[4096];
    size_t head_end = std::string::npos;
    // Searches all bytes so far, so a blank line split between two reads is still found.
    while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) return;
      in.append(buffer, static_cast<size_t>(n));
    }
    Request request;
    const size_t line_end = in.find("\r\n");
    const std::string line = in.substr(0, line_end);
    const size_t space = line.find(' ');
    request.method = line.substr(0, space);
    // Takes what lies between the first and the last space: in "GET /a HTTP/1.1" they are at 3 and
    // 6, giving 6 - 3 - 1 = 2 characters, "/a".
    request.target = line.substr(space + 1, line.rfind(' ') - space - 1);
    size_t length = 0;
    for (size_t at = line_end + 2; at < head_end;) {
      const size_t end = in.find("\r\n", at);
      const std::string header = in.substr(at, end - at);
      const size_t colon = header.find(':');
      std::string value = header.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      if (strcasecmp(header.substr(0, colon).c_str(), "Content-Length") == 0) length = std::stoul(value);
      request.headers.emplace_back(header.substr(0, colon), value);
      at = end + 2;
    }
    // Body bytes may have come with the head; the loop fetches the rest up to Content-Length.
    // Without that header length stays 0 and nothing more is read.
    request.body = in.substr(head_end + 4);
    while (request.body.size() < length) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) return;
      request.body.append(buffer, static_cast<size_t>(n));
    }
    {
      // Recorded before the reply goes out, so a client that has its answer finds its request in
      // requests(). The lock ends before the handler runs, so a handler may call requests()
      // itself.
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(request);
    }
    const Reply reply = handler_(request);
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Length: " +
                      std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
    if (!reply.location.empty()) out += "Location: " + reply.location + "\r\n";
    out += "\r\n" + reply.body;
    SSL_write(ssl, out.data(), static_cast<int>(out.size()));
  }

  std::string cert_path_;
  std::function<Reply(const Request&)> handler_;
  EVP_PKEY* key_ = nullptr;
  X509* cert_ = nullptr;
  SSL_CTX* ssl_ = nullptr;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<Request> requests_;
};

}  // namespace httpstest
