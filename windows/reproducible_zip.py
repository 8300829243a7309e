"""Writes a ZIP archive whose bytes depend only on the files' names and
contents: every entry has the same time, from SOURCE_DATE_EPOCH or else the
source's last commit, fixed permissions and no extra fields, so that two
builds of the same commit give the same archive.

Usage: reproducible_zip.py SOURCE_DIRECTORY ARCHIVE FOLDER FILE...
stores each FILE of FOLDER at the archive's root, under its name in FOLDER;
a FILE may be in a folder of FOLDER's, written with /.
"""

import os
import subprocess
import sys
import time
import zipfile

ZIP_EARLIEST = 315532800  # 1980-01-01, the earliest time a ZIP entry can hold


def entry_time(source_directory):
    if "SOURCE_DATE_EPOCH" in os.environ:
        return int(os.environ["SOURCE_DATE_EPOCH"])
    try:
        commit_time = subprocess.run(
            ["git", "-C", source_directory, "log", "-1", "--format=%ct"],
            capture_output=True, text=True, check=True).stdout.strip()
        return int(commit_time)
    except (OSError, subprocess.CalledProcessError, ValueError):
        return ZIP_EARLIEST  # not a git checkout: still the same for every build


def main(source_directory, archive, folder, *files):
    stamp = time.gmtime(max(entry_time(source_directory), ZIP_EARLIEST))[:6]
    with zipfile.ZipFile(archive + ".part", "w") as output:
        for name in files:
            entry = zipfile.ZipInfo(name, stamp)
            entry.create_system = 3  # Unix, so that the permissions below are read
            mode = 0o755 if name.endswith(".exe") else 0o644
            entry.external_attr = (0o100000 | mode) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(folder, name), "rb") as data:
                output.writestr(entry, data.read(), compresslevel=9)
    os.replace(archive + ".part", archive)


if __name__ == "__main__":
    main(*sys.argv[1:])
