"""What the program's files must hold, built independently of the program."""

import os
import re

CRLF = b"\r\n"
# The page's declaration of its code page, in its head.
CHARSET_META = b'<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=Shift_JIS">'
ENTRY_NAME = re.compile(r"^\d{14}\.drf$")


def cp932(text):
    return text.encode("cp932")


def entry_bytes(title, body):
    """An entry file as the program writes it: title, CR LF, body, CR LF.
    The body is given with "\n" line breaks, as typed."""
    return cp932(title) + CRLF + cp932(body.replace("\n", "\r\n")) + CRLF


def entry_names(folder):
    return sorted(n for n in os.listdir(folder) if n.endswith(".drf"))


def read_lines(blob):
    """Lines as the program reads them: split at CR LF; the end of the file
    ends the last line."""
    if not blob:
        return []
    lines = blob.split(CRLF)
    if lines[-1] == b"":
        lines.pop()
    return lines


def entry_lines(folder, name):
    """The lines of the entry file, title first, read as CP932."""
    with open(os.path.join(folder, name), "rb") as f:
        return [line.decode("cp932") for line in read_lines(f.read())]


def html_page(folder, names, page_title):
    """The page for the listing names (oldest first), read from the entry files
    themselves. The footer holds a web address the build chooses, so this gives
    the expected bytes before the footer and those after it."""
    blocks = []
    for name in reversed(names):
        with open(os.path.join(folder, name), "rb") as f:
            lines = read_lines(f.read())
        title = lines[0] if lines else b""
        body = b"".join(line + CRLF for line in lines[1:])
        date = f"{name[0:4]}/{name[4:6]}/{name[6:8]}".encode("ascii")
        blocks.append(
            b"<TABLE BORDER=0 CELLSPACING=0 WIDTH=80%><TR><TD BGCOLOR=#888888>"
            b"<FONT COLOR=#FFFFFF><B>" + cp932("\u25a0") + title
            + b"</B> <FONT SIZE=2>(" + date + b")</FONT></FONT></TD></TR><TR><TD>"
            + body + b"</TD></TR></TABLE><BR>")
    head = (b"<HTML><HEAD>" + CHARSET_META + b"<TITLE>" + CRLF + cp932(page_title) + CRLF
            + b"</TITLE></HEAD><BODY><CENTER><H1>" + CRLF + cp932(page_title) + CRLF
            + b"</H1><HR>" + CRLF + b"".join(blocks) + CRLF)
    tail = b"</CENTER></BODY></HTML>" + CRLF
    return head, tail


FOOTER = re.compile(rb'^<HR>Made with <A HREF="[^"\r\n]+">Penlark</A>\.\r\n$')


def check_html_page(path, folder, names, page_title):
    """Gives a list of problems with the page file; empty when it is right."""
    with open(path, "rb") as f:
        page = f.read()
    head, tail = html_page(folder, names, page_title)
    problems = []
    if page.startswith(b"\xef\xbb\xbf"):
        problems.append("the page starts with a byte-order mark")
    if not page.startswith(head):
        at = next((i for i, (a, b) in enumerate(zip(page, head)) if a != b),
                  min(len(page), len(head)))
        problems.append(f"the page differs from the expected text at byte {at}: "
                        f"got {page[max(0, at - 40):at + 40]!r}, "
                        f"expected {head[max(0, at - 40):at + 40]!r}")
    elif not page.endswith(tail):
        problems.append(f"the page does not end with {tail!r}: {page[-60:]!r}")
    else:
        footer = page[len(head):len(page) - len(tail)]
        if not FOOTER.match(footer):
            problems.append(f"unexpected footer {footer!r}")
    return problems


def read_ini_value(path, section, key):
    """A value from the per-user INI file, or None when it is absent."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        return None
    current = None
    for raw in text.splitlines():
        line = raw.strip()
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1]
        elif current == section and "=" in line:
            k, v = line.split("=", 1)
            if k.strip() == key:
                v = v.strip()
                if len(v) >= 2 and v[0] == v[-1] == '"':
                    v = v[1:-1]
                return v
    return None
