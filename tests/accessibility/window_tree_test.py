"""The window as a screen reader sees it: its AT-SPI tree under Xvfb, read with pyatspi. Names
and relations of the controls, what is showing, the keyboard's tab order, and the report of a
query (answered by a loopback server of the test's own) through the text interface.

Usage, in a D-Bus session of its own: dbus-run-session -- window_tree_test.py WINDOW_PROGRAM
(WINDOW_PROGRAM HOST starts the window with its queries sent to HOST)."""

import http.server
import json
import os
import subprocess
import sys
import threading
import time
import unittest

REPLY = {"errNum": 0, "errMsg": "success",
         "retData": {"city": "北京", "time": "2026-12-15 14:00:00", "aqi": 85, "level": "良",
                     "core": "PM10"}}
REPORT = ("城市 :北京\n空气质量指数 :85\n空气等级 :良\n首要污染物 :PM10\n"
          "数据采集时间 :2026-12-15 14:00:00\n")
STATUS_TEXT = "空气质量指数能提供实时空气质量情况，目前支持全国161个城市"
# Focus after each Tab from the Exit button, as (role, name): round to the Exit button again.
TAB_ORDER = [("push button", "软件更新"), ("page tab list", "Hazeboard"),
             ("combo box", "北京"), ("push button", "查询"), ("text", "查询结果"),
             ("push button", "清空"), ("push button", "备用查询"), ("push button", "退出")]
# Containers: focusable only as a stand-in for the control they hold (a tab widget for its tab
# bar), never focused or announced themselves.
CONTAINER_ROLES = {"filler", "panel", "layered pane"}
TAB_KEYCODE = 23  # X keycode of Tab
GIVE_UP_SECONDS = 20


def wait_for(condition, what, seconds=GIVE_UP_SECONDS):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class AqiService(http.server.BaseHTTPRequestHandler):
    paths = []

    def do_GET(self):
        AqiService.paths.append(self.path)
        body = json.dumps(REPLY, ensure_ascii=False).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                             "-screen", "0", "1024x768x24"], pass_fds=[write_end])
    os.close(write_end)
    with os.fdopen(read_end) as display:
        os.environ["DISPLAY"] = ":" + display.readline().strip()
    return xvfb


def wait_for_accessibility_bus():
    from gi.repository import Gio, GLib
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    ask = lambda: session.call_sync(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        GLib.Variant("(s)", ("org.a11y.Bus",)), None, Gio.DBusCallFlags.NONE, -1, None)[0]
    wait_for(ask, "the accessibility bus")


def dispatch_events():
    """Hands the AT-SPI events that have arrived to their listeners; always false."""
    from gi.repository import GLib
    while GLib.MainContext.default().iteration(False):
        pass
    return False


def walk(accessible, showing_only=True):
    """The accessible and its descendants, depth first; below a hidden one only if asked."""
    yield accessible
    for child in accessible:
        if child is not None and (not showing_only or has_state(child, "SHOWING")):
            yield from walk(child, showing_only)


def has_state(accessible, state):
    import pyatspi
    return accessible.getState().contains(getattr(pyatspi, "STATE_" + state))


def described(accessible):
    return (accessible.getRoleName(), accessible.name)


def relation_targets(accessible, relation):
    return [described(r.getTarget(i)) for r in accessible.getRelationSet()
            if r.getRelationType() == relation for i in range(r.getNTargets())]


class WindowTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.processes = []
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), AqiService)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        try:
            cls.processes.append(start_xvfb())
            cls.processes.append(subprocess.Popen(
                ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"]))
            wait_for_accessibility_bus()
            host = "127.0.0.1:%d" % cls.server.server_address[1]
            env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
            cls.processes.append(subprocess.Popen([sys.argv[1], host], env=env))
            import pyatspi
            cls.pyatspi = pyatspi
            cls.name = name = os.path.basename(sys.argv[1])
            cls.window = wait_for(lambda: next(
                (app[0] for app in pyatspi.Registry.getDesktop(0)
                 if app is not None and app.name == name and app.childCount), None),
                "the window in the AT-SPI tree")
            wait_for(lambda: cls.find_in(cls.window, "push button", "退出"), "its controls")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for process in reversed(cls.processes):
            process.terminate()
            process.wait(timeout=10)
        cls.server.shutdown()
        cls.server.server_close()

    @staticmethod
    def find_in(root, role, name, showing_only=True):
        return next((a for a in walk(root, showing_only) if described(a) == (role, name)), None)

    def find(self, role, name, showing_only=True):
        accessible = self.find_in(self.window, role, name, showing_only)
        self.assertIsNotNone(accessible, "no %s named %r" % (role, name))
        return accessible

    def showing_focusable_controls(self):
        return [a for a in walk(self.window)
                if has_state(a, "FOCUSABLE") and a.getRoleName() not in CONTAINER_ROLES]

    def test_every_showing_focusable_control_has_a_name(self):
        controls = self.showing_focusable_controls()
        self.assertGreaterEqual(len(controls), len(TAB_ORDER))
        self.assertEqual([described(a) for a in controls if not a.name], [])

    def test_city_box_and_its_edit_field_are_announced_with_the_label(self):
        box = self.find("combo box", "北京")
        label = self.find("label", "省份城市")
        self.assertEqual(relation_targets(box, self.pyatspi.RELATION_LABELLED_BY),
                         [described(label)])
        self.assertEqual(relation_targets(label, self.pyatspi.RELATION_LABEL_FOR),
                         [described(box)])
        self.assertIn(("text", "省份城市"), [described(child) for child in box])

    def test_report_area_is_a_named_text(self):
        report = self.find("text", "查询结果")
        self.assertTrue(has_state(report, "EDITABLE"))
        self.assertTrue(has_state(report, "MULTI_LINE"))

    def test_status_text_and_button_captions_are_readable(self):
        self.find("label", STATUS_TEXT)
        for caption in ["退出", "软件更新", "查询", "清空", "备用查询"]:
            self.find("push button", caption)

    def test_hidden_controls_are_not_showing(self):
        everything = list(walk(self.window, showing_only=False))
        version = [a for a in everything
                   if a.getRoleName() == "text" and a.queryText().getText(0, -1) == "1.0.20150424"]
        hidden = [self.find("push button", "本机IP", showing_only=False)] + version
        self.assertEqual(len(hidden), 2)
        self.assertEqual([described(a) for a in hidden if has_state(a, "SHOWING")], [])

    def test_tab_visits_every_control_in_order(self):
        exit_button = self.find("push button", "退出")
        self.assertTrue(exit_button.queryComponent().grabFocus())
        wait_for(lambda: has_state(exit_button, "FOCUSED"), "the Exit button's focus")
        focused = []

        def on_focus(event):
            if event.detail1 == 1 and event.host_application.name == self.name:
                focused.append(event.source)

        registry = self.pyatspi.Registry
        registry.registerEventListener(on_focus, "object:state-changed:focused")
        try:
            # The window learns of a new listener over the bus and sends nothing before: focus
            # moves away and back until the Exit button's own event arrives, then Tab counts.
            clear_button = self.find("push button", "清空")

            def exit_focus_announced():
                clear_button.queryComponent().grabFocus()
                exit_button.queryComponent().grabFocus()
                end = time.monotonic() + 0.5
                while time.monotonic() < end:
                    dispatch_events()
                    if focused and described(focused[-1]) == ("push button", "退出"):
                        return True
                    time.sleep(0.02)
                return False

            wait_for(exit_focus_announced, "the focus events")
            wait_for(lambda: has_state(exit_button, "FOCUSED"), "the Exit button's focus")
            focused.clear()
            for step in range(len(TAB_ORDER)):
                registry.generateKeyboardEvent(TAB_KEYCODE, None, self.pyatspi.KEY_PRESSRELEASE)
                wait_for(lambda: dispatch_events() or len(focused) > step,
                         "the focus after Tab %d" % (step + 1))
            deadline = time.monotonic() + 0.3  # any late or doubled focus event shows too
            while time.monotonic() < deadline:
                dispatch_events()
        finally:
            registry.deregisterEventListener(on_focus, "object:state-changed:focused")
        self.assertEqual([described(a) for a in focused], TAB_ORDER)
        found = [described(a) for a in self.showing_focusable_controls()]
        self.assertEqual([described(a) for a in focused if described(a) not in found], [])

    def test_report_of_a_query_is_read_through_the_text_interface(self):
        query = self.find("push button", "查询").queryAction()
        self.assertEqual(query.getName(0), "Press")
        report = self.find("text", "查询结果").queryText()
        AqiService.paths.clear()
        query.doAction(0)
        wait_for(lambda: report.getText(0, -1) == REPORT, "the report")
        self.assertEqual(AqiService.paths, ["/microservice/aqi?city=%E5%8C%97%E4%BA%AC"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2, warnings="ignore")  # pyatspi's own deprecations
