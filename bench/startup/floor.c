// The floor of the start-up benchmark: a static C program that replays what kx sends to the
// host (replay.h, written by `driver record`) on the same seven connections, waits for
// answers of the same length and prints the same text. Nothing is decoded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "replay.h"

static void die(const char* what) {
  perror(what);
  exit(1);
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  struct sockaddr_in addr = {0};
  addr.sin_family = AF_INET;
  addr.sin_port = htons((unsigned short)atoi(argv[1]));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  char buf[4096];
  for (int i = 0; i < CONNECTIONS; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, (struct sockaddr*)&addr, sizeof addr) != 0) die("connect");
    unsigned sent = 0;
    while (sent < kConns[i].request_len) {
      ssize_t n = write(fd, kConns[i].request + sent, kConns[i].request_len - sent);
      if (n <= 0) die("write");
      sent += (unsigned)n;
    }
    unsigned got = 0;
    while (got < kConns[i].reply_len) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) die("read");
      got += (unsigned)n;
    }
    close(fd);
  }
  if (write(1, kText, kTextLen) != (ssize_t)kTextLen) return 1;
  return 0;
}
