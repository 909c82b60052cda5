"""GET /metrics checked by the Prometheus client library's own parser of the text format:
every family the docs name, of its type, with samples that parse.

Usage: metrics_format_test.py SERVICE_BINARY SAMPLE_READINGS"""

import json
import pathlib
import shutil
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

from prometheus_client.parser import text_string_to_metric_families

sys.path.insert(0, str(pathlib.Path(__file__).parent / "browser"))
from page_in_browser import running_service  # noqa: E402

FAMILIES = {
    "hazeboard_requests": "counter",
    "hazeboard_request_duration_seconds": "histogram",
    "hazeboard_data_age_seconds": "gauge",
    "hazeboard_files_loaded": "gauge",
    "hazeboard_files_refused": "gauge",
    "hazeboard_city_hours": "gauge",
    "hazeboard_station_hours": "gauge",
    "hazeboard_load_duration_seconds": "gauge",
    "hazeboard_loads": "counter",
}


def fetch(url):
    try:
        with urllib.request.urlopen(url, timeout=5) as reply:
            return reply.status, reply.headers.get("Content-Type"), reply.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.headers.get("Content-Type"), error.read().decode()


class MetricsFormat(unittest.TestCase):
    def test_every_family_parses_with_its_type(self):
        with running_service(sys.argv[1], sys.argv[2]) as base:
            for path in ("/healthz", "/nope", "/microservice/aqi?city=%E5%8C%97%E4%BA%AC"):
                fetch(base + path)
            status, content_type, text = fetch(base + "/metrics")
        self.assertEqual(status, 200)
        self.assertEqual(content_type, "text/plain; version=0.0.4; charset=utf-8")
        families = {family.name: family for family in text_string_to_metric_families(text)}
        self.assertEqual({name: family.type for name, family in families.items()}, FAMILIES)
        codes = {(s.labels["route"], s.labels["code"]): s.value
                 for s in families["hazeboard_requests"].samples}
        self.assertEqual(codes, {("healthz", "200"): 1, ("other", "404"): 1, ("aqi", "200"): 1})
        buckets = [s for s in families["hazeboard_request_duration_seconds"].samples
                   if s.name.endswith("_bucket") and s.labels["route"] == "aqi"]
        self.assertEqual(buckets[-1].labels["le"], "+Inf")
        self.assertEqual(buckets[-1].value, 1)
        counts = [s.value for s in buckets]
        self.assertEqual(counts, sorted(counts))
        loaded = {s.labels["kind"]: s.value for s in families["hazeboard_files_loaded"].samples}
        self.assertEqual(loaded, {"cities": 1, "stations": 0, "station_list": 0})
        refused = {s.labels["kind"] for s in families["hazeboard_files_refused"].samples}
        self.assertEqual(refused, {"cities", "stations", "station_list", "unknown"})
        ages = {s.labels["kind"] for s in families["hazeboard_data_age_seconds"].samples}
        self.assertEqual(ages, {"cities"})
        self.assertEqual(families["hazeboard_city_hours"].samples[0].value, 9118)

    def test_the_feeds_families_parse_with_their_types(self):
        # An archive that refuses every connection: every fetch an error, no success yet.
        with tempfile.TemporaryDirectory(prefix="hazeboard-metrics-") as data:
            shutil.copy(sys.argv[2], data)
            with running_service(sys.argv[1], data, "--feed", "http://127.0.0.1:1/archive",
                                 "--feed-days", "0") as base:
                deadline = time.monotonic() + 20
                while time.monotonic() < deadline:
                    feed = json.loads(fetch(base + "/healthz")[2])["feed"]
                    if feed["cities"]["next_attempt"] and feed["stations"]["next_attempt"]:
                        break
                    time.sleep(0.05)
                status, _, text = fetch(base + "/metrics")
        self.assertEqual(status, 200)
        families = {family.name: family for family in text_string_to_metric_families(text)}
        self.assertEqual(families["hazeboard_feed_fetches"].type, "counter")
        self.assertEqual(families["hazeboard_feed_bytes"].type, "counter")
        self.assertEqual(families["hazeboard_feed_round_duration_seconds"].type, "gauge")
        self.assertEqual(families["hazeboard_feed_last_success_timestamp_seconds"].type, "gauge")
        self.assertEqual(families["hazeboard_feed_last_success_timestamp_seconds"].samples, [])
        fetches = {(s.labels["kind"], s.labels["result"]): s.value
                   for s in families["hazeboard_feed_fetches"].samples
                   if s.name == "hazeboard_feed_fetches_total"}
        self.assertEqual(len(fetches), 15)
        self.assertEqual(fetches[("cities", "error")], 2)
        self.assertEqual(fetches[("stations", "error")], 2)
        self.assertEqual(fetches[("cities", "updated")], 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
