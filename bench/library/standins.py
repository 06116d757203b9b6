"""Stand-ins on 127.0.0.1 for MusicBrainz, the Cover Art Archive and Deezer, as the library
benchmark's fill meets them: every request waits a fixed latency before its answer, MusicBrainz
answers "busy" (503) to a request that comes sooner than a second after the one before ended, as
the service does, and every album of the collection is known to both services with the same
cover (1200 pixels at the archive, 1000 at Deezer)."""
import json
import re
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from collection import release_id

# MusicBrainz's rule: one request a second. A little slack for the clocks of two processes.
MUSICBRAINZ_GAP = 1.0
GAP_SLACK = 0.02


class StandIns:
    def __init__(self, latency, cover_1200, cover_1000):
        self.latency = latency
        self.covers = {"caa": cover_1200, "dz": cover_1000}
        self.lock = threading.Lock()
        self.counts = {"musicbrainz": 0, "coverartarchive": 0, "deezer": 0, "covers": 0, "too_soon": 0}
        self.last_musicbrainz_end = None
        stand_ins = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                stand_ins.answer(self)

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    def count(self, what):
        with self.lock:
            self.counts[what] += 1

    def answer(self, request):
        url = urllib.parse.urlsplit(request.path)
        query = urllib.parse.parse_qs(url.query)
        started = time.monotonic()
        if url.path == "/ws/2/release":
            with self.lock:
                self.counts["musicbrainz"] += 1
                too_soon = (self.last_musicbrainz_end is not None and
                            started - self.last_musicbrainz_end < MUSICBRAINZ_GAP - GAP_SLACK)
                if too_soon:
                    self.counts["too_soon"] += 1
            time.sleep(self.latency)
            if too_soon:
                self.send(request, 503, b"", "text/plain")
            else:
                self.send(request, 200, self.release_search(query.get("query", [""])[0]), "application/json")
            with self.lock:
                self.last_musicbrainz_end = time.monotonic()
            return
        time.sleep(self.latency)
        if match := re.fullmatch(r"/release/([0-9a-f-]{36})", url.path):
            self.count("coverartarchive")
            listing = {"images": [{"front": True, "types": ["Front"],
                                   "image": f"{self.base}/art/caa/{match[1]}.jpg",
                                   "thumbnails": {"1200": f"{self.base}/art/caa/{match[1]}.jpg"}}]}
            self.send(request, 200, json.dumps(listing).encode(), "application/json")
        elif url.path == "/search/album":
            self.count("deezer")
            self.send(request, 200, self.album_search(query.get("q", [""])[0]), "application/json")
        elif match := re.fullmatch(r"/art/(caa|dz)/[\w.-]+", url.path):
            self.count("covers")
            self.send(request, 200, self.covers[match[1]], "image/jpeg")
        else:
            self.send(request, 404, b"", "text/plain")

    @staticmethod
    def send(request, status, body, kind):
        request.send_response(status)
        request.send_header("Content-Type", kind)
        request.send_header("Content-Length", str(len(body)))
        request.end_headers()
        request.wfile.write(body)

    @staticmethod
    def field(query, name):
        match = re.search(name + r":\((.*?)\)", query)
        return match[1].replace("\\", "") if match else ""

    def release_search(self, query):
        album, artist = self.field(query, "release"), self.field(query, "artist")
        release = {"id": release_id(artist, album), "title": album,
                   "artist-credit": [{"name": artist or "Various Artists"}]}
        return json.dumps({"count": 1, "offset": 0, "releases": [release]}).encode()

    def album_search(self, query):
        fields = dict(re.findall(r'(\w+):"(.*?)"', query))
        album, artist = fields.get("album", ""), fields.get("artist", "Various Artists")
        number = int(release_id(artist, album)[:8], 16)
        found = {"id": number, "title": album, "artist": {"name": artist},
                 "cover_xl": f"{self.base}/art/dz/{number}.jpg"}
        return json.dumps({"data": [found], "total": 1}).encode()
