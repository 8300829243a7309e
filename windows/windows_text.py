"""Writes a text file the way Windows tools read it: CR LF line ends, and
with utf-16 as UTF-16 little-endian behind its byte-order mark, the one
encoding that both Notepad and the console's `type` show as written at any
code page.

Usage: windows_text.py {bytes|utf-16} SOURCE DESTINATION
SOURCE is UTF-8 (any bytes with `bytes`, which keeps them as they are).
"""

import os
import sys


def main(encoding, source, destination):
    with open(source, "rb") as text:
        data = text.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    if encoding == "utf-16":
        data = "\ufeff".encode("utf-16-le") + data.decode("utf-8").encode("utf-16-le")
    elif encoding != "bytes":
        sys.exit(f"windows_text.py: unknown encoding {encoding!r}")
    os.makedirs(os.path.dirname(os.path.abspath(destination)), exist_ok=True)
    with open(destination, "wb") as text:
        text.write(data)


if __name__ == "__main__":
    main(*sys.argv[1:])
