"""A city's page in a real browser, reached from the ranking page by its link: the charts with
their hover titles, the table of the last hours, names from the file shown as text on both
pages, and no console errors.

Usage: city_page_test.py SERVICE_BINARY"""

import pathlib
import re
import sys
import tempfile
import unittest
from datetime import datetime, timedelta

from selenium.webdriver.common.by import By

from page_in_browser import headless_chromium, running_service, wait_for

MARKUP_CITY = "<b>&amp;</b>乌鲁木齐"
LAST_HOUR = datetime(2026, 12, 15, 14)
HOURS = 63  # from 2026-12-13 00:00: one whole day, and two days on the daily chart


def readings():
    lines = ["city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h"]
    for city, base in ((MARKUP_CITY, 40), ("乙", 90)):
        for back in range(HOURS):
            at = LAST_HOUR - timedelta(hours=back)
            wave = (at.hour * 7) % 30
            lines.append(f'"{city}",{at:%Y-%m-%d %H:%M:%S},{base + wave},{base + 40},8,30,'
                         f'0.8,{20 + wave},{25 + wave}')
    return "\n".join(lines) + "\n"


POINT_TITLE = re.compile(r"^\d\d-\d\d \d\d:00 AQI \d+ \S+$")
DAY_TITLE = re.compile(r"^2026-\d\d-\d\d (AQI \d+ \S+|无日均值)$")


class CityPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="hazeboard-city-page-test-")
        data = pathlib.Path(cls.tmp.name) / "readings.csv"
        data.write_text(readings(), encoding="utf-8")
        cls.service = running_service(sys.argv[1], data)
        base = cls.service.__enter__()
        cls.browser = headless_chromium()
        cls.driver = cls.browser.__enter__()
        cls.driver.get(base + "/data/pm2.5/?qq=PM2.51.0.20150424")
        row = cls.driver.find_element(By.CSS_SELECTOR, f'tr[data-city="{MARKUP_CITY}"]')
        cls.ranking_aqi = row.get_attribute("data-aqi")
        cls.ranking_errors = cls.console_errors()
        cls.link = row.find_element(By.CSS_SELECTOR, "td.city a")
        cls.link_text = cls.link.text
        cls.ranking_markup = cls.driver.find_elements(By.CSS_SELECTOR, "#cities b")
        cls.link.click()
        wait_for(lambda: "/data/pm2.5/city?" in cls.driver.current_url)

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        cls.service.__exit__(None, None, None)
        cls.tmp.cleanup()

    @classmethod
    def console_errors(cls):
        return [entry for entry in cls.driver.get_log("browser")
                if entry["level"] in ("SEVERE", "ERROR")]

    def titles(self, selector):
        return [t.get_attribute("textContent")
                for t in self.driver.find_elements(By.CSS_SELECTOR, selector)]

    def test_the_ranking_links_the_name_as_text_to_its_page(self):
        self.assertEqual(self.link_text, MARKUP_CITY)
        self.assertEqual(self.ranking_markup, [])
        self.assertIn("city=%3Cb%3E%26amp%3B%3C%2Fb%3E", self.driver.current_url)
        heading = self.driver.find_element(By.TAG_NAME, "h1").text
        self.assertEqual(heading, MARKUP_CITY + " 空气质量")
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "body b"), [])
        self.assertEqual(self.driver.title, MARKUP_CITY + " 空气质量")

    def test_the_hourly_chart_names_each_point(self):
        titles = self.titles("#aqi-72h circle title")
        self.assertEqual(len(titles), HOURS)
        for title in titles:
            self.assertRegex(title, POINT_TITLE)
        self.assertTrue(titles[-1].startswith(f"12-15 14:00 AQI {self.ranking_aqi} "), titles[-1])

    def test_each_pollutant_has_a_chart_of_its_own(self):
        charts = self.driver.find_elements(By.CSS_SELECTOR, "#pollutants-72h svg")
        self.assertEqual(len(charts), 7)
        for chart in charts:
            points = chart.find_elements(By.CSS_SELECTOR, "circle title")
            self.assertEqual(len(points), HOURS)
        self.assertEqual(self.titles("#pollutants-72h circle title")[-1],
                         "12-15 14:00 O3_8h 33 µg/m³")  # 25 + (14 * 7) % 30

    def test_the_daily_chart_has_a_bar_for_each_of_30_days(self):
        titles = self.titles("#daily-30d rect title")
        self.assertEqual(len(titles), 30)
        for title in titles:
            self.assertRegex(title, DAY_TITLE)
        self.assertRegex(titles[-2], r"^2026-12-14 AQI \d+")  # the one whole day
        self.assertEqual(titles[-1], "2026-12-15 无日均值")

    def test_the_table_lists_the_last_24_hours_newest_first(self):
        times = [cell.text for cell in
                 self.driver.find_elements(By.CSS_SELECTOR, "#hours tbody td.time")]
        self.assertEqual(len(times), 24)
        self.assertEqual(times[0], "2026-12-15 14:00:00")
        self.assertEqual(times[-1], "2026-12-14 15:00:00")

    def test_the_page_fits_a_phone_and_logs_no_errors(self):
        viewport = self.driver.find_element(By.CSS_SELECTOR, 'meta[name="viewport"]')
        self.assertEqual(viewport.get_attribute("content"), "width=device-width, initial-scale=1")
        self.assertEqual(self.ranking_errors, [])
        self.assertEqual(self.console_errors(), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
