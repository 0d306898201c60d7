#!/usr/bin/env python3
"""RedNotebook's own storage code (Debian's rednotebook package) on a data
folder, for the import and export tests.

  rednotebook_months.py write FOLDER < months.json
  rednotebook_months.py read FOLDER > months.json

months.json maps "YYYY-MM" to {day: content}, content as RedNotebook keeps
a day: {"text": ..., "Category": {"entry": null} or null}.
"""
import json
import sys

sys.path.insert(0, "/usr/share/rednotebook")

from rednotebook import storage  # noqa: E402
from rednotebook.data import Month  # noqa: E402


def write(folder):
    months = {}
    for key, days in json.load(sys.stdin).items():
        year, month = (int(part) for part in key.split("-"))
        made = Month(year, month, {int(day): content for day, content in days.items()})
        made.edited = True
        months[key] = made
    storage.save_months_to_disk(months, folder)


def read(folder):
    out = {}
    for key, month in sorted(storage.load_all_months_from_disk(folder).items()):
        out[key] = {
            str(number): day.content
            for number, day in sorted(month.days.items())
            if not day.empty
        }
    json.dump(out, sys.stdout, ensure_ascii=False, sort_keys=True)


if __name__ == "__main__":
    {"write": write, "read": read}[sys.argv[1]](sys.argv[2])
