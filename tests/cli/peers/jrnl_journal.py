#!/usr/bin/env python3
"""A jrnl journal file read by the rules jrnl 4 documents and follows for
its plain format, for the export tests (jrnl is not packaged by Debian):

- an entry begins where a line begins with "[", a time in the journal's
  time format (by default "%Y-%m-%d %I:%M:%S %p"), "] "; text before the
  first such line belongs to no entry;
- its text runs up to the line break before the next entry's "[";
- a first line that ends in "*" stars the entry and loses its stars and
  spaces at both ends;
- the first line is the title and the rest the body, each without spaces
  and line breaks at either end.

  jrnl_journal.py FILE > entries.json   (a list of {date, title, body, starred})
"""
import datetime
import json
import re
import sys

TIME_FORMAT = "%Y-%m-%d %I:%M:%S %p"


def entries(text):
    found = []
    start = None
    for match in re.finditer(r"(?:^|\n)\[([^\]]+)\] ", text):
        try:
            when = datetime.datetime.strptime(match.group(1), TIME_FORMAT)
        except ValueError:
            continue
        if found:
            found[-1]["text"] = text[start:match.start()]
        found.append({"date": when.strftime("%Y-%m-%d %H:%M:%S")})
        start = match.end()
    if found:
        found[-1]["text"] = text[start:]
    for entry in found:
        lines = entry.pop("text").split("\n")
        entry["starred"] = lines[0].strip().endswith("*")
        if entry["starred"]:
            lines[0] = lines[0].strip("\n *")
        head = "\n".join(lines).lstrip()
        cut = head.find("\n")
        whole = "\n".join(lines)
        if cut < 0:
            entry["title"], entry["body"] = whole.strip(), ""
        else:
            # The title ends at the first line break of the text without its
            # leading white space.
            offset = len(whole) - len(head)
            entry["title"] = whole[: offset + cut + 1].strip()
            entry["body"] = whole[offset + cut + 1 :].strip()
    return found


if __name__ == "__main__":
    with open(sys.argv[1], encoding="utf-8") as journal:
        json.dump(entries(journal.read()), sys.stdout, ensure_ascii=False)
