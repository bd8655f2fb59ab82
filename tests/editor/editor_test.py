#!/usr/bin/env python3
"""An editor sees kx's schema: yaml-language-server, started headless on standard input and
output, opens a profile that names the schema on its first line and holds one error of each
kind the schema can say; the diagnostics it publishes name each error at its line.

  editor_test.py NODE SERVER KX
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

# The profile, and for each error the line (0-based, as the protocol counts) and a piece of
# the message the server gives for that kind.
PROFILE = """\
# yaml-language-server: $schema={schema}
service_name: orders
space_name: [dev]
service_provider_project_id: 0F8FAD5B-D9CB-469F-A165-70867728950E
deploy_target: Dev
deploy_region: ""
endpoints:
  - public_dns: api
    target_urls:
      - url: https://backend
    rate_limit:
      second: -1
"""
EXPECTED = [
    (1, "Missing property \"org_name\""),      # required: reported on the mapping's first line
    (2, "Incorrect type"),                     # type
    (3, "does not match the pattern"),         # pattern (the uuid)
    (4, "Value is not accepted"),              # enum
    (5, "shorter than the minimum length"),    # minLength (required text)
    (11, "below the minimum"),                 # numeric bound
]


class Server:
    def __init__(self, node, server):
        self.proc = subprocess.Popen([node, server, "--stdio"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.next_id = 0
        self.diagnostics = None
        self.got = threading.Event()
        self.responses = {}
        threading.Thread(target=self.read, daemon=True).start()

    def send(self, message):
        body = json.dumps(message).encode()
        self.proc.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.proc.stdin.flush()

    def request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def read(self):
        out = self.proc.stdout
        while True:
            length = 0
            while True:
                line = out.readline()
                if not line:
                    return
                if line in (b"\r\n", b"\n"):
                    break
                if line.lower().startswith(b"content-length:"):
                    length = int(line.split(b":")[1])
            message = json.loads(out.read(length))
            method = message.get("method")
            if method == "workspace/configuration":
                # Validation on; the schema comes from the profile's first line.
                items = message["params"]["items"]
                self.send({"jsonrpc": "2.0", "id": message["id"],
                           "result": [{"validate": True, "schemaStore": {"enable": False}} for _ in items]})
            elif "id" in message and method is not None:
                self.send({"jsonrpc": "2.0", "id": message["id"], "result": None})
            elif method == "textDocument/publishDiagnostics" and message["params"]["diagnostics"]:
                self.diagnostics = message["params"]["diagnostics"]
                self.got.set()

    def close(self):
        self.proc.kill()
        self.proc.wait()


def main():
    node, server_js, kx = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="kx-editor-")
    try:
        return check(node, server_js, kx, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check(node, server_js, kx, work):
    schema_path = os.path.join(work, "kx-profile.schema.json")
    with open(schema_path, "w") as f:
        f.write(subprocess.run([kx, "profile", "schema"], check=True, capture_output=True, text=True).stdout)
    profile_path = os.path.join(work, "orders.kx-profile.yaml")
    # The README's form: a path relative to the profile.
    text = PROFILE.format(schema="./kx-profile.schema.json")
    with open(profile_path, "w") as f:
        f.write(text)

    server = Server(node, server_js)
    try:
        server.request("initialize", {"processId": os.getpid(), "rootUri": "file://" + work, "capabilities": {
            "workspace": {"configuration": True}, "textDocument": {"publishDiagnostics": {}}}})
        server.notify("initialized", {})
        server.notify("workspace/didChangeConfiguration", {"settings": {"yaml": {
            "validate": True, "schemaStore": {"enable": False}}}})
        server.notify("textDocument/didOpen", {"textDocument": {
            "uri": "file://" + profile_path, "languageId": "yaml", "version": 1, "text": text}})
        if not server.got.wait(60):
            print("no diagnostics within 60 s")
            return 1
    finally:
        server.close()

    found = [(d["range"]["start"]["line"], d["message"]) for d in server.diagnostics]
    missing = [(line, piece) for line, piece in EXPECTED
               if not any(l == line and piece in m for l, m in found)]
    for line, message in sorted(found):
        print("line %d: %s" % (line + 1, message.replace("\n", " ")))
    if missing:
        for line, piece in missing:
            print("MISSING at line %d: %s" % (line + 1, piece))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
