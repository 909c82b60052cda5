"""The backup query page in a real browser: ranking order, sort toggle, filter, no wrapping in
the city and time cells, no console errors, and names from the file shown as text (the city
pages it links to have a test of their own, city_page_test.py).

Usage: ranking_page_test.py SERVICE_BINARY"""

import pathlib
import sys
import tempfile
import unittest

from selenium.webdriver.common.by import By

from page_in_browser import headless_chromium, running_service, wait_for

# AQI: 乙 107, 丙 50 (at 13:00), 甲 50, 丁 15, the long name 83; 无 has no index.
READINGS = """city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h
乙,2026-12-15 13:00:00,70,,,,,,
乙,2026-12-15 14:00:00,80,,,,,,
无,2026-12-15 14:00:00,,,,,,,50
丙,2026-12-15 13:00:00,35,,,,,,
甲,2026-12-15 14:00:00,35,,,,,,
丁,2026-12-15 14:00:00,10,,,,,,
"<b>&amp;</b>乌鲁木齐",2026-12-15 14:00:00,61,97,15,33,1.0,47,27
"""
ASCENDING = ["丁", "丙", "甲", "<b>&amp;</b>乌鲁木齐", "乙", "无"]
DESCENDING = ["乙", "<b>&amp;</b>乌鲁木齐", "丙", "甲", "丁", "无"]

# The lines of a cell's text (inside the city's link, whose own box would count again).
LINE_COUNT = """
const range = document.createRange();
range.selectNodeContents(arguments[0].querySelector('a') || arguments[0]);
return range.getClientRects().length;
"""


class RankingPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="hazeboard-page-test-")
        data = pathlib.Path(cls.tmp.name) / "readings.csv"
        data.write_text(READINGS, encoding="utf-8")
        cls.service = running_service(sys.argv[1], data)
        base = cls.service.__enter__()
        cls.browser = headless_chromium()
        cls.driver = cls.browser.__enter__()
        cls.driver.get(base + "/data/pm2.5/?qq=PM2.51.0.20150424")

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        cls.service.__exit__(None, None, None)
        cls.tmp.cleanup()

    def visible_cities(self):
        return [row.find_element(By.CSS_SELECTOR, "td.city").text
                for row in self.driver.find_elements(By.CSS_SELECTOR, "#cities tbody tr")
                if row.is_displayed()]

    def test_opens_as_a_ranking_and_the_button_turns_it_round_and_back(self):
        self.assertEqual(self.visible_cities(), ASCENDING)
        ranks = [cell.text for cell in self.driver.find_elements(By.CSS_SELECTOR, "td.rank")]
        self.assertEqual(ranks, ["1", "2", "2", "4", "5", "—"])
        button = self.driver.find_element(By.ID, "sort-aqi")
        button.click()
        self.assertEqual(self.visible_cities(), DESCENDING)
        button.click()
        self.assertEqual(self.visible_cities(), ASCENDING)

    def test_filter_keeps_the_rows_whose_city_contains_the_text(self):
        box = self.driver.find_element(By.ID, "filter")
        box.send_keys("乌鲁")
        wait_for(lambda: self.visible_cities() == ["<b>&amp;</b>乌鲁木齐"])
        for row in self.driver.find_elements(By.CSS_SELECTOR, "#cities tbody tr"):
            self.assertIsNotNone(row.get_attribute("data-aqi"))
        box.clear()
        box.send_keys("x")  # clear() sends no input event; a new one does
        wait_for(lambda: self.visible_cities() == [])
        self.driver.execute_script(
            "const f = document.getElementById('filter'); f.value = '';"
            "f.dispatchEvent(new Event('input'));")
        wait_for(lambda: len(self.visible_cities()) == len(ASCENDING))

    def test_city_and_time_cells_stay_on_one_line(self):
        self.assertEqual(self.driver.execute_script("return window.innerWidth"), 1280)
        cells = self.driver.find_elements(By.CSS_SELECTOR, "td.city, td.time")
        self.assertEqual(len(cells), 2 * len(ASCENDING))
        for cell in cells:
            self.assertEqual(self.driver.execute_script(LINE_COUNT, cell), 1, cell.text)

    def test_names_from_the_file_are_text(self):
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "#cities b"), [])
        row = self.driver.find_element(By.CSS_SELECTOR, 'tr[data-city^="<b>"]')
        self.assertEqual(row.get_attribute("data-aqi"), "83")

    def test_sparkline_points_name_their_hour_and_index(self):
        titles = [t.get_attribute("textContent") for t in self.driver.find_elements(
            By.CSS_SELECTOR, 'tr[data-city="乙"] circle title')]
        self.assertEqual(titles, ["13:00 AQI 94", "14:00 AQI 107"])

    def test_no_console_errors(self):
        errors = [entry for entry in self.driver.get_log("browser")
                  if entry["level"] in ("SEVERE", "ERROR")]
        self.assertEqual(errors, [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
