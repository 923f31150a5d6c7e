# Serves one folder over HTTP on 127.0.0.1 at a free port for a download test.
# Prints the port, then answers requests until it has answered the given number
# of them or its lifetime (seconds) has passed, whichever comes first.
# "/redirect?to=<location>" answers 302 with that (percent-encoded) location.
# It also serves as an HTTP proxy: a request for "http://<host>/<path>" is answered from the folder
# as "/<path>", and the host asked for is printed on a line of its own ("host <host>"), followed by
# the user name and password of its Basic authorization, when it has one ("user <name>:<password>").
import base64
import functools
import http.server
import sys
import time
import urllib.parse

folder, requests, lifetime = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
answered = 0


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        global answered
        answered += 1
        if self.path.startswith("http://"):
            url = urllib.parse.urlsplit(self.path)
            print("host", url.netloc, flush=True)
            authorization = self.headers.get("Authorization", "")
            if authorization.startswith("Basic "):
                user = base64.b64decode(authorization[len("Basic "):]).decode("utf-8", "replace")
                print("user " + user, flush=True)
            self.path = urllib.parse.urlunsplit(("", "", url.path, url.query, ""))
        if self.path.startswith("/redirect?to="):
            self.send_response(302)
            self.send_header("Location", urllib.parse.unquote(self.path[len("/redirect?to="):]))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        super().do_GET()

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
print(server.server_address[1], flush=True)
end = time.monotonic() + lifetime
while answered < requests and time.monotonic() < end:
    server.timeout = max(0.1, end - time.monotonic())
    server.handle_request()
server.server_close()
