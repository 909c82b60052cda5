"""The stations in a real browser over the sample data directory: the map page (a dot for
every station with a position, a dot's title and link, the legend, reached from the ranking
page), a city's station table and a station's page, and no console errors.

Usage: map_page_test.py SERVICE_BINARY DATA_DIRECTORY"""

import csv
import pathlib
import re
import sys
import unittest

from selenium.webdriver.common.by import By

from page_in_browser import headless_chromium, running_service, wait_for

DOT_TITLE = re.compile(r"^\S+ \S+ (AQI \d+ \S+|无指数) 12-\d\d \d\d:00$")


def station_list(directory):
    """The sample list's rows: code, name, city, lon, lat, control."""
    text = (directory / "sample-station-list.csv").read_text(encoding="utf-8-sig")
    rows = [line for line in text.splitlines() if line and not line.startswith("#")]
    return list(csv.reader(rows))[1:]


class Stations(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        directory = pathlib.Path(sys.argv[2])
        cls.listed = station_list(directory)
        cls.service = running_service(sys.argv[1], directory)
        cls.base = cls.service.__enter__()
        cls.browser = headless_chromium()
        cls.driver = cls.browser.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        cls.service.__exit__(None, None, None)

    def console_errors(self):
        return [entry for entry in self.driver.get_log("browser")
                if entry["level"] in ("SEVERE", "ERROR")]

    def open_map(self):
        self.driver.get(self.base + "/data/pm2.5/")
        self.driver.find_element(By.CSS_SELECTOR, 'a[href="/data/pm2.5/map"]').click()
        wait_for(lambda: self.driver.current_url.endswith("/data/pm2.5/map"))

    def test_the_map_draws_a_dot_for_every_station_with_a_position(self):
        self.open_map()
        dots = self.driver.find_elements(By.CSS_SELECTOR, "#map circle")
        placed = [row for row in self.listed if row[3] and row[4]]
        self.assertEqual(len(dots), len(placed))
        self.assertLess(len(placed), len(self.listed))  # one sample station has no position
        codes = {dot.get_attribute("data-code") for dot in dots}
        self.assertEqual(codes, {row[0] for row in placed})
        # Every dot is drawn inside the drawing and takes the grade colour, not black.
        box = self.driver.find_element(By.ID, "map").rect
        for dot in dots[:40]:
            self.assertTrue(box["x"] <= dot.rect["x"] <= box["x"] + box["width"])
            self.assertNotEqual(dot.value_of_css_property("fill"), "rgb(0, 0, 0)")
        self.assertEqual(self.console_errors(), [])

    def test_a_dot_names_its_station_and_links_its_city(self):
        self.open_map()
        beijing = next(row for row in self.listed if row[2] == "北京" and row[3])
        dot = self.driver.find_element(By.CSS_SELECTOR, f'circle[data-code="{beijing[0]}"]')
        title = dot.find_element(By.TAG_NAME, "title").get_attribute("textContent")
        self.assertRegex(title, DOT_TITLE)
        self.assertTrue(title.startswith(f"{beijing[1]} 北京 AQI "), title)
        self.assertIn(f" AQI {dot.get_attribute('data-aqi')} ", title)
        link = dot.find_element(By.XPATH, "..")
        self.assertEqual(link.tag_name, "a")
        self.assertEqual(link.get_dom_attribute("href"), "/data/pm2.5/city?city=%E5%8C%97%E4%BA%AC")

    def test_the_legend_names_the_grades_and_the_page_fits_a_phone(self):
        self.open_map()
        items = [li.text for li in self.driver.find_elements(By.CSS_SELECTOR, "#legend li")]
        self.assertEqual(items, ["优 0–50", "良 51–100", "轻度污染 101–150", "中度污染 151–200",
                                 "重度污染 201–300", "严重污染 301–500", "无指数", "已过时"])
        viewport = self.driver.find_element(By.CSS_SELECTOR, 'meta[name="viewport"]')
        self.assertEqual(viewport.get_attribute("content"), "width=device-width, initial-scale=1")
        self.assertEqual(self.driver.find_elements(By.TAG_NAME, "script"), [])

    def test_a_city_lists_its_stations_and_each_has_a_page(self):
        self.driver.get(self.base + "/data/pm2.5/city?city=%E5%8C%97%E4%BA%AC")
        rows = self.driver.find_elements(By.CSS_SELECTOR, "#stations tbody tr")
        expected = sorted(row[0] for row in self.listed if row[2] == "北京")
        self.assertEqual([row.get_attribute("data-code") for row in rows], expected)
        link = rows[0].find_element(By.CSS_SELECTOR, "a")
        name = link.text
        link.click()
        wait_for(lambda: "/data/pm2.5/station?code=" in self.driver.current_url)
        self.assertEqual(self.driver.find_element(By.TAG_NAME, "h1").text, name + " 监测点空气质量")
        self.assertGreater(len(self.driver.find_elements(By.CSS_SELECTOR, "#aqi-72h circle")), 24)
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#hours tbody tr")), 24)
        self.assertEqual(self.console_errors(), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
