"""A release server on 127.0.0.1 for the updater's window test: a manifest and a bundle signed with
a key pair made for the test (libsodium through ctypes), served only to the right access token."""

import ctypes
import ctypes.util
import base64
import hashlib
import http.server
import io
import json
import tarfile
import threading

_sodium = ctypes.CDLL(ctypes.util.find_library("sodium") or "libsodium.so.23")
if _sodium.sodium_init() < 0:
    raise RuntimeError("libsodium cannot start")


class SigningKey:
    def __init__(self):
        self.public = ctypes.create_string_buffer(32)
        self.secret = ctypes.create_string_buffer(64)
        _sodium.crypto_sign_keypair(self.public, self.secret)

    def sign(self, data):
        sig = ctypes.create_string_buffer(64)
        _sodium.crypto_sign_detached(sig, None, data, ctypes.c_ulonglong(len(data)), self.secret)
        return base64.b64encode(sig.raw).decode()

    def public_b64(self):
        return base64.b64encode(self.public.raw).decode()


def bundle(program):
    """A whole application tree whose bin/plivon is the given shell script. A window installs only
    a tree with a window, so the window's module and view are there too: stand-ins, which the
    script's answer to `--version --window` vouches for."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for name, data, mode in (("bin/plivon", program.encode(), 0o755),
                                 ("lib/plivon/plivon-desktop.so", b"a window module, never loaded\n", 0o644),
                                 ("share/plivon/ui/index.html", b"<!doctype html>\n", 0o644)):
            info = tarfile.TarInfo(name)
            info.size, info.mode = len(data), mode
            tar.addfile(info, io.BytesIO(data))
    return out.getvalue()


class ReleaseServer:
    """Serves /latest.json and /bundle.tar; anything without the token gets 401."""

    def __init__(self, token):
        self.token = token
        self.key = SigningKey()
        self.files = {}
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests.append((self.path, self.headers.get("Authorization"), self.headers.get("Accept")))
                if self.headers.get("Authorization") != "Bearer " + server.token:
                    self.send_error(401)
                    return
                body = server.files.get(self.path)
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def settings(self):
        port = self.httpd.server_address[1]
        return {"update_endpoint": f"http://127.0.0.1:{port}/latest.json",
                "update_public_key": self.key.public_b64(), "update_token": self.token}

    def publish(self, version, data, signed_data=None):
        """Offers `data` as the bundle of `version`, signed as a release statement (version and the
        bundle's SHA-256); `signed_data` makes the signature vouch for other bytes (a tampered bundle)."""
        signed = hashlib.sha256(signed_data if signed_data is not None else data).hexdigest()
        statement = f"plivon-release\nversion: {version}\nsha256: {signed}\n".encode()
        self.files["/bundle.tar"] = data
        self.files["/latest.json"] = json.dumps({
            "version": version, "notes": "Test release", "url": "bundle.tar",
            "sha256": hashlib.sha256(data).hexdigest(), "signature": self.key.sign(statement)}).encode()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
