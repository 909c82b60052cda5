"""Starts hazeboard-service on a loopback port of its own and Debian's headless Chromium
beside it, for the browser test and the page screenshot."""

import contextlib
import os
import re
import select
import subprocess
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

START_LINE = re.compile(r"serving http://127\.0\.0\.1:(\d+)/")
START_SECONDS = 15


@contextlib.contextmanager
def running_service(binary, data, *flags):
    """Yields the base address of a service on 127.0.0.1 at a free port; stops it after."""
    process = subprocess.Popen(
        [binary, "--listen", "127.0.0.1:0", "--data", str(data), *flags],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        # A feed's first lines may come before the start line, often in the same read, so
        # the lines are split here: a buffered readline would hide the rest from select.
        deadline = time.monotonic() + START_SECONDS
        pending, match, line = b"", None, ""
        while not match and time.monotonic() < deadline:
            if b"\n" not in pending:
                ready, _, _ = select.select([process.stderr], [], [],
                                             max(0, deadline - time.monotonic()))
                chunk = os.read(process.stderr.fileno(), 65536) if ready else b""
                if not chunk:
                    break
                pending += chunk
                continue
            raw, pending = pending.split(b"\n", 1)
            line = raw.decode(errors="replace")
            match = START_LINE.search(line)
        if not match:
            raise RuntimeError(f"the service did not start: {line!r}")
        yield f"http://127.0.0.1:{match.group(1)}"
    finally:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        process.stderr.close()


@contextlib.contextmanager
def headless_chromium(width=1280, height=900):
    """Yields a WebDriver for a fresh headless Chromium that only talks to what it is sent to."""
    with tempfile.TemporaryDirectory(prefix="hazeboard-chromium-") as profile:
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                     "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync",
                     f"--user-data-dir={profile}", f"--window-size={width},{height}"):
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        try:
            driver.set_page_load_timeout(20)
            driver.set_script_timeout(10)
            yield driver
        finally:
            driver.quit()


def wait_for(condition, seconds=10):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting")
        time.sleep(0.05)
