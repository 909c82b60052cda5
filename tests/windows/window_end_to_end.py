#!/usr/bin/env python3
"""The Windows window, driven from the keyboard as a user would, under Wine on an X server of
its own: it queries 北京 from the Windows hazeboard-service, run by the same Wine on the
program's built-in address, and must show that city's five-line report, drawn in real Chinese
glyphs, with the sample data's label.

  window_end_to_end.py WINE_RUN HAZEBOARD_EXE SERVICE_EXE DATA_FILE [--screenshot OUT.png]
  window_end_to_end.py --installed [--current] WINE HAZEBOARD_EXE

WINE_RUN runs Windows programs in a Wine prefix kept for this test alone, so its Wine server and
desktop process belong to this X server; nothing from Linux answers the window. With --screenshot the window is also written to
OUT.png once the report is there. With --installed the caller's X server (DISPLAY), Wine server
and running service are used instead, as the installer check has them; with --current as well, the
service feeds from an archive of today's files, and the report is of this hour in China (or the
one before, should the hour turn meanwhile), without the label. Only the standard library, xdotool, xclip, ImageMagick's
import and Xvfb are used; everything started is stopped again, on failure too.
"""

import argparse
import contextlib
import datetime
import http.client
import json
import os
import select
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

HOST, PORT = "127.0.0.1", 8765  # the window's built-in service address
CITY = "北京"
SAMPLE_LABEL = "样例数据"  # in the time of a reply over sample data
# The report's labels, in the order the window shows them, and the reply's member for each.
REPORT_LINES = [("城市", "city"), ("空气质量指数", "aqi"), ("空气等级", "level"),
                ("首要污染物", "core"), ("数据采集时间", "time")]
# Glyph shapes the report must show at least: its labels and values hold about twenty distinct
# Chinese characters and a dozen digits and letters, while boxes for missing glyphs all look
# alike, so such a report shows barely more shapes than its digits and letters give.
MIN_GLYPH_SHAPES = 25


# Straight to the loopback service, whatever proxy the environment names.
LOOPBACK = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class Failure(Exception):
    pass


def wait_for(what, seconds, probe, interval=0.25):
    deadline = time.monotonic() + seconds
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"{what} within {seconds} s")
        time.sleep(interval)


def run(args, env, timeout=20, check=True):
    result = subprocess.run(args, env=env, timeout=timeout, capture_output=True, check=False)
    if check and result.returncode != 0:
        raise Failure(f"{args[0]} failed ({result.returncode}): "
                      f"{result.stderr.decode(errors='replace').strip()}")
    return result


def service_health():
    """The /healthz reply as JSON, None when nothing listens; Failure when another program does."""
    try:
        with LOOPBACK.open(f"http://{HOST}:{PORT}/healthz", timeout=2) as reply:
            health = json.loads(reply.read())
    except urllib.error.URLError as error:
        if isinstance(error.reason, ConnectionRefusedError):
            return None
        raise Failure(f"port {PORT} on {HOST} is taken by another program") from error
    except (ValueError, OSError, http.client.HTTPException) as error:
        raise Failure(f"port {PORT} on {HOST} is taken by another program") from error
    if not isinstance(health, dict) or health.get("service") != "hazeboard-service":
        raise Failure(f"port {PORT} on {HOST} is taken by another program")
    return health


def expected_report():
    """The five lines the window must show, from the service's own reply for the city."""
    query = urllib.parse.urlencode({"city": CITY})
    with LOOPBACK.open(f"http://{HOST}:{PORT}/microservice/aqi?{query}", timeout=5) as reply:
        data = json.loads(reply.read())["retData"]
    return "\n".join(f"{label} :{data[member]}" for label, member in REPORT_LINES)


def check_current(expected):
    """Failure unless the report is of this hour in China, or the one before, unlabelled."""
    if SAMPLE_LABEL in expected:
        raise Failure(f"the reply over the archive's files has {SAMPLE_LABEL}: {expected}")
    now = datetime.datetime.now(datetime.timezone(datetime.timedelta(hours=8)))
    hours = [(now - datetime.timedelta(hours=back)).strftime("%Y-%m-%d %H:00:00")
             for back in (0, 1)]
    if not any(expected.endswith(f"数据采集时间 :{hour}") for hour in hours):
        raise Failure(f"the reply is not of this hour in China ({hours[0]}): {expected}")


def start(stack, args, env=None):
    """A process whose error output goes to a file (a pipe nobody reads could stall it)."""
    log = stack.enter_context(tempfile.TemporaryFile())
    process = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=log)
    stack.callback(stop_process, process)
    return process, log


def error_output(log):
    log.seek(0)
    return log.read().decode(errors="replace").strip()


def stop_process(process, grace=10):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start_x_server(stack):
    """Xvfb on the first free display; returns the environment for its clients."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=[write_end],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    stack.callback(stop_process, xvfb)
    with os.fdopen(read_end) as display_pipe:
        if not select.select([display_pipe], [], [], 10)[0]:
            raise Failure("Xvfb gave no display number within 10 s")
        display = display_pipe.readline().strip()
    if not display:
        raise Failure("Xvfb did not start")
    return dict(os.environ, DISPLAY=f":{display}")


def start_wine_server(stack, wine_run, env):
    # The Wine server comes up with this display, so the desktop process it starts draws here.
    stack.callback(run, [wine_run, "--server-stop"], env, 30, False)
    run([wine_run, "--server-start"], env, timeout=40)  # the first makes the prefix


def start_service(stack, wine_run, service, data, env):
    if service_health() is not None:
        raise Failure(f"a hazeboard-service already runs on {HOST}:{PORT}; this test needs its own"
                      " over the sample data, so stop that one first")
    # Wine's drive Z: is the Linux root.
    process, errors = start(stack, [wine_run, service, "--listen", f"{HOST}:{PORT}",
                                    "--data", "Z:" + os.path.abspath(data)], env)

    def answers():
        if process.poll() is not None:
            raise Failure(f"hazeboard-service did not start: {error_output(errors)}")
        return service_health() is not None

    wait_for(f"hazeboard-service did not answer on {HOST}:{PORT}", 20, answers)


def start_window(stack, wine_run, exe, env):
    window, errors = start(stack, [wine_run, exe], dict(env, QT_QPA_PLATFORM="windows"))

    def window_id():
        if window.poll() is not None:
            raise Failure(f"hazeboard.exe ended early ({window.returncode}): "
                          f"{error_output(errors)}")
        found = run(["xdotool", "search", "--onlyvisible", "--name", "^Hazeboard"], env,
                    check=False).stdout.split()
        return found[0].decode() if found else None

    return window, wait_for("no window titled Hazeboard appeared", 20, window_id)


def keys(env, *names):
    run(["xdotool", "key", "--delay", "80", *names], env)


def clipboard(env):
    result = run(["xclip", "-o", "-selection", "clipboard"], env, check=False)
    return result.stdout.decode("utf-8", errors="replace") if result.returncode == 0 else ""


def query_city_from_the_keyboard(window_id, env):
    run(["xdotool", "windowfocus", "--sync", window_id], env)
    # Focus starts on 退出; the city box is the third stop. Its list holds 北京 at the start:
    # empty the box, step to the next city and back, so the choice is made by the keys.
    keys(env, "Tab", "Tab", "Tab", "ctrl+a", "BackSpace", "Down", "Up")
    keys(env, "Tab", "Return")  # 查询


def read_report(env, expected):
    # The report area follows 查询; a copy made before the reply arrives is only tried again.
    keys(env, "Tab")
    last = []

    def copied():
        keys(env, "ctrl+a", "ctrl+c")
        last[:] = [clipboard(env).replace("\r\n", "\n").rstrip("\n")]
        return last[0] == expected

    try:
        wait_for("the report did not arrive", 15, copied, interval=0.5)
    except Failure as failure:
        raise Failure(f"{failure}: the report area holds {last[0]!r}, not {expected!r}") from None
    # No selection left for the picture, and the focus back on 查询.
    keys(env, "ctrl+End", "shift+Tab")


def window_picture(window_id, env):
    """The window's pixels as rows of (r, g, b), read from a binary PPM."""
    ppm = run(["import", "-window", window_id, "-depth", "8", "ppm:-"], env).stdout
    fields, offset = [], 0
    while len(fields) < 4:
        while ppm[offset:offset + 1].isspace():
            offset += 1
        end = offset
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[offset:end])
        offset = end
    offset += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failure("import gave no 8-bit PPM")
    width, height = int(fields[1]), int(fields[2])
    return [[tuple(ppm[offset + 3 * (y * width + x):offset + 3 * (y * width + x) + 3])
             for x in range(width)] for y in range(height)]


def report_area(rows):
    """Bounds (left, top, right, bottom) of the largest near-white patch: the report's page."""
    height, width = len(rows), len(rows[0])
    seen = [[False] * width for _ in range(height)]
    best, best_size = None, 0
    for y0 in range(height):
        for x0 in range(width):
            if seen[y0][x0] or min(rows[y0][x0]) < 245:
                continue
            seen[y0][x0] = True
            stack, size, bounds = [(x0, y0)], 0, [x0, y0, x0, y0]
            while stack:
                x, y = stack.pop()
                size += 1
                bounds = [min(bounds[0], x), min(bounds[1], y),
                          max(bounds[2], x), max(bounds[3], y)]
                for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                    if (0 <= nx < width and 0 <= ny < height and not seen[ny][nx]
                            and min(rows[ny][nx]) >= 245):
                        seen[ny][nx] = True
                        stack.append((nx, ny))
            if size > best_size:
                best, best_size = bounds, size
    if best is None:
        raise Failure("the window shows no report area")
    return best


def glyph_shapes(rows):
    """Text lines and distinct glyph shapes of the dark text on the report's page."""
    left, top, right, bottom = report_area(rows)
    ink = [[max(pixel) < 160 for pixel in row[left:right + 1]] for row in rows[top:bottom + 1]]
    lines, start = [], None
    for y, row in enumerate(ink + [[False]]):
        if any(row) and start is None:
            start = y
        elif not any(row) and start is not None:
            lines.append((start, y))
            start = None
    shapes = set()
    for first, last in lines:
        band = ink[first:last]
        shape = []
        for x in range(len(band[0]) + 1):
            column = tuple(row[x] for row in band) if x < len(band[0]) else ()
            if any(column):
                shape.append(column)
            elif shape:
                shapes.add(tuple(shape))
                shape = []
    return len(lines), len(shapes)


def check_glyphs(window_id, env):
    lines, shapes = glyph_shapes(window_picture(window_id, env))
    if lines != len(REPORT_LINES) or shapes < MIN_GLYPH_SHAPES:
        raise Failure(f"the report area shows {lines} lines of text in {shapes} glyph shapes, not"
                      f" {len(REPORT_LINES)} lines in at least {MIN_GLYPH_SHAPES}: its Chinese"
                      " characters are not drawn")
    return shapes


def close_window(window, env):
    keys(env, "alt+F4")
    try:
        code = window.wait(10)
    except subprocess.TimeoutExpired:
        raise Failure("the window did not close on Alt+F4 within 10 s") from None
    if code != 0:
        raise Failure(f"hazeboard.exe ended with {code} after Alt+F4")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("wine_run")
    parser.add_argument("exe")
    parser.add_argument("service", nargs="?")
    parser.add_argument("data", nargs="?")
    parser.add_argument("--screenshot", metavar="OUT.png")
    parser.add_argument("--installed", action="store_true")
    parser.add_argument("--current", action="store_true")
    args = parser.parse_args()
    if args.current and not args.installed:
        parser.error("--current goes with --installed")
    if not args.installed and not (args.service and args.data):
        parser.error("SERVICE_EXE and DATA_FILE are needed unless --installed")
    # A test runner's stop still ends what was started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    started = time.monotonic()
    try:
        with contextlib.ExitStack() as stack:
            if args.installed:
                env = dict(os.environ)
                if service_health() is None:
                    raise Failure(f"no hazeboard-service answers on {HOST}:{PORT}")
            else:
                env = start_x_server(stack)
                start_wine_server(stack, args.wine_run, env)
                start_service(stack, args.wine_run, args.service, args.data, env)
            expected = expected_report()
            if args.current:
                check_current(expected)
            elif SAMPLE_LABEL not in expected:
                raise Failure(f"the reply over the sample data lacks {SAMPLE_LABEL}: {expected}")
            window, window_id = start_window(stack, args.wine_run, args.exe, env)
            query_city_from_the_keyboard(window_id, env)
            read_report(env, expected)
            shapes = check_glyphs(window_id, env)
            if args.screenshot:
                run(["import", "-window", window_id, args.screenshot], env)
            close_window(window, env)
    except (Failure, subprocess.TimeoutExpired, OSError) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    print(f"{CITY}'s report arrived and shows {shapes} glyph shapes; "
          f"{time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
