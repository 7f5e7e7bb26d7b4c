#!/usr/bin/python3
"""The Wi-Fi upload page in headless Chromium, against qvwifi over a fresh
home: uploads a PDF and a TXT through the page, checks the list's rows, the
files filed in the home and their shelf records, downloads one back through
the page's link byte for byte, and deletes one. Then one name uploaded twice,
a long unbroken name (its row stays on the card), a name with a quote (as
the browser escapes it) and an empty file (refused, and the page says so);
after each upload the first list the page draws already holds its books.

    upload_page_test.py QVWIFI RESOURCES

Prints "N passed, M failed" and exits non-zero on a failure.
"""
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import WebDriverWait

WAIT = 30  # seconds any one step may take

PDF = (b"%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
       b"2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n")
TXT = "关关雎鸠，在河之洲。窈窕淑女，君子好逑。\n".encode("utf-8") * 50


def wait_for(predicate, what, seconds=WAIT):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class Run:
    def __init__(self, qvwifi, resources):
        self.scratch = tempfile.mkdtemp(prefix="qvwifi-page-")
        self.home = os.path.join(self.scratch, "home")
        self.downloads = os.path.join(self.scratch, "downloads")
        os.makedirs(self.downloads)
        port_file = os.path.join(self.scratch, "port")
        env = dict(os.environ, QV_HOME=self.home, QV_RESOURCES=resources)
        self.server = subprocess.Popen([qvwifi, "--port-file", port_file], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wait_for(lambda: os.path.exists(port_file) or self.server.poll() is not None, "qvwifi to start", 120)
        if self.server.poll() is not None:
            raise AssertionError("qvwifi exited: " + self.server.stderr.read().decode(errors="replace"))
        with open(port_file) as f:
            self.url = "http://127.0.0.1:%d/" % int(f.read())
        options = webdriver.ChromeOptions()
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--no-proxy-server", "--window-size=1100,900"):
            options.add_argument(argument)
        options.add_experimental_option("prefs", {"download.default_directory": self.downloads,
                                                  "download.prompt_for_download": False})
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": self.downloads})

    def close(self):
        try:
            self.driver.quit()
        finally:
            self.server.send_signal(signal.SIGTERM)
            try:
                self.server.wait(60)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
            shutil.rmtree(self.scratch, ignore_errors=True)

    def rows(self):
        """The list's rows by book name, read whole between two redraws."""
        def read():
            try:
                return {row.get_attribute("data-name"): row
                        for row in self.driver.find_elements(By.CSS_SELECTOR, "#book-list tbody tr")}
            except StaleElementReferenceException:
                return None
        return wait_for(lambda: (lambda r: (r,) if r is not None else None)(read()), "a steady list")[0]

    def click_in_row(self, name, cls):
        """Clicks a row's control; the list is redrawn whenever the page
        refreshes it, so a row found a moment ago may be gone: look again."""
        def attempt():
            try:
                self.rows()[name].find_element(By.CLASS_NAME, cls).click()
                return True
            except (StaleElementReferenceException, KeyError):
                return False
        wait_for(attempt, "the %s control of %s" % (cls, name))

    def size_shown(self, name):
        try:
            return self.rows()[name].find_elements(By.TAG_NAME, "td")[1].text
        except (StaleElementReferenceException, KeyError, IndexError):
            return None

    def shelf(self):
        """Names and import paths of the Wi-Fi books on the shelf."""
        db = os.path.join(self.home, "Library", "qvre", "DataBase", "QVReader.db")
        found = [os.path.join(root, name) for root, _, names in os.walk(self.home)
                 for name in names if name == "QVReader.db"]
        connection = sqlite3.connect(found[0] if found else db)
        try:
            return sorted(connection.execute(
                "SELECT name, importPath, importType FROM BOOKS WHERE importMode = 0 AND imported = 1"))
        finally:
            connection.close()

    def upload(self, *paths):
        """Uploads the files through the page; the status line and the rows
        of the first list drawn after the uploads (read once, not waited for)."""
        driver = self.driver
        before = driver.find_element(By.TAG_NAME, "body").get_attribute("data-uploads-done")
        driver.find_element(By.ID, "file-input").send_keys("\n".join(paths))
        driver.find_element(By.ID, "upload-button").click()
        body = lambda: driver.find_element(By.TAG_NAME, "body")
        done = wait_for(lambda: (lambda v: v if v and v != before else None)(body().get_attribute("data-uploads-done")),
                        "the uploads to end")
        wait_for(lambda: int(body().get_attribute("data-list-loaded") or 0) >= int(done), "the list after them")
        return driver.find_element(By.ID, "status").text, set(self.rows())

    def row_fits_card(self, name):
        """Whether the row's last cell ends inside the page's card."""
        return self.driver.execute_script(
            "var rows = document.querySelectorAll('#book-list tbody tr'), row = null;"
            "for (var i = 0; i < rows.length; ++i) if (rows[i].getAttribute('data-name') === arguments[0]) row = rows[i];"
            "if (!row) return false;"
            "var card = document.querySelector('main').getBoundingClientRect();"
            "var cells = row.getElementsByTagName('td');"
            "var last = cells[cells.length - 1].getBoundingClientRect();"
            "return last.right <= card.right && last.left >= card.left;", name)

    def filed(self, folder, name):
        for root, _, names in os.walk(os.path.join(self.home, "Library")):
            if name in names and root.endswith(folder):
                return os.path.join(root, name)
        return None


def main():
    qvwifi, resources = sys.argv[1], sys.argv[2]
    passed, failed = 0, 0
    run = Run(qvwifi, resources)
    sources = tempfile.mkdtemp(prefix="qvwifi-files-")
    try:
        pdf = os.path.join(sources, "Paper.pdf")
        txt = os.path.join(sources, "诗经.txt")
        with open(pdf, "wb") as f:
            f.write(PDF)
        with open(txt, "wb") as f:
            f.write(TXT)
        driver = run.driver
        driver.get(run.url)
        WebDriverWait(driver, WAIT).until(
            expected_conditions.presence_of_element_located((By.CSS_SELECTOR, "body[data-list-loaded]")))
        assert run.rows() == {}, "a fresh home lists no book"

        # Both files chosen at once and uploaded one after the other.
        status, rows = run.upload(pdf, txt)
        assert rows == {"Paper", "诗经"}, rows
        assert "上传完成" in status, status
        pdf_path = run.filed(os.path.join("Import", "pdf"), "Paper.pdf")
        txt_path = run.filed(os.path.join("Import", "txt"), "诗经.txt")
        assert pdf_path and open(pdf_path, "rb").read() == PDF, "the PDF filed whole"
        assert txt_path and open(txt_path, "rb").read() == TXT, "the TXT filed whole"
        assert run.shelf() == [("Paper", "Paper.pdf", 2), ("诗经", "诗经.txt", 1)], run.shelf()
        size_cell = wait_for(lambda: run.size_shown("诗经"), "the size cell")
        assert size_cell == "%.1f KB" % (len(TXT) / 1024), size_cell
        passed += 1

        # Downloaded back through the row's link.
        run.click_in_row("诗经", "download")
        downloaded = os.path.join(run.downloads, "诗经.txt")
        wait_for(lambda: os.path.exists(downloaded) and not any(
            n.endswith(".crdownload") for n in os.listdir(run.downloads)), "the download")
        assert open(downloaded, "rb").read() == TXT, "the download is byte-equal"
        passed += 1

        # Deleted after the page's confirmation.
        run.click_in_row("Paper", "delete")
        WebDriverWait(driver, WAIT).until(expected_conditions.alert_is_present()).accept()
        wait_for(lambda: set(run.rows()) == {"诗经"}, "the row to go")
        assert not os.path.exists(pdf_path), "the deleted book's file is gone"
        assert run.shelf() == [("诗经", "诗经.txt", 1)], run.shelf()
        passed += 1

        # One name twice: the second is filed beside the first, each its own row.
        for folder, text in (("one", b"first"), ("two", b"second")):
            os.makedirs(os.path.join(sources, folder))
            with open(os.path.join(sources, folder, "Notes.txt"), "wb") as f:
                f.write(text)
        run.upload(os.path.join(sources, "one", "Notes.txt"))
        status, rows = run.upload(os.path.join(sources, "two", "Notes.txt"))
        assert rows == {"诗经", "Notes", "Notes-1"}, rows
        assert open(run.filed(os.path.join("Import", "txt"), "Notes.txt"), "rb").read() == b"first"
        assert open(run.filed(os.path.join("Import", "txt"), "Notes-1.txt"), "rb").read() == b"second"
        passed += 1

        # A long unbroken name and a name with a quote, as the browser sends them.
        long_name = "长" * 20 + "x" * 180
        quoted = 'Say "hi"'
        for name in (long_name, quoted):
            with open(os.path.join(sources, name + ".txt"), "wb") as f:
                f.write(b"words")
        status, rows = run.upload(os.path.join(sources, long_name + ".txt"), os.path.join(sources, quoted + ".txt"))
        assert "上传完成" in status, status
        assert {long_name, quoted} <= rows, rows
        assert run.filed(os.path.join("Import", "txt"), quoted + ".txt"), "the quote kept in the file name"
        assert run.row_fits_card(long_name), "the long name's row stays on the card"
        passed += 1

        # An empty file is refused, and the page says so.
        empty = os.path.join(sources, "Empty.txt")
        open(empty, "wb").close()
        status, rows = run.upload(empty)
        assert "上传失败" in status and "上传完成" not in status, status
        assert "Empty" not in rows, rows
        assert not run.filed(os.path.join("Import", "txt"), "Empty.txt"), "nothing filed"
        passed += 1
    except Exception as error:  # noqa: BLE001 - every failure is reported the same way
        failed += 1
        print("FAILED:", repr(error))
        try:
            run.driver.save_screenshot(os.path.join(tempfile.gettempdir(), "qvwifi-page-failure.png"))
        except Exception:  # noqa: BLE001
            pass
    finally:
        run.close()
        shutil.rmtree(sources, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
