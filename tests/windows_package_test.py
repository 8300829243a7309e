"""The Windows package as a user unpacks it: the files it must hold at its
root, its texts as Windows tools read them and naming the folder they land
in, and programs for the processor it is named after, stripped of
debugging data, that carry the version resource Explorer's Properties show.

Usage: windows_package_test.py SOURCE_DIRECTORY ARCHIVE VERSION
Exit status: 0 when everything holds, 1 otherwise (what failed is printed).
"""

import os
import re
import struct
import sys
import zipfile

RESOURCE_DIRECTORY = 2  # the optional header's data directory of resources
RT_VERSION = 16
# Where the optional header's data directories begin, by its magic number:
# PE32, as 32-bit programs have it, or PE32+, as 64-bit ones.
DATA_DIRECTORIES = {0x10B: 96, 0x20B: 112}
# The processor that the package is named after, by the PE header's machine.
PROCESSORS = {0x14C: "i686", 0x8664: "x86_64", 0xAA64: "aarch64"}


def windows_lines(data):
    return data.replace(b"\n", b"\r\n")


def text_faults(name, data):
    """What is wrong with a text that Notepad and `type` must show at any code
    page: UTF-16 LE behind its mark, CR LF line ends, every placeholder
    filled in."""
    if not data.startswith(b"\xff\xfe"):
        return [f"{name} does not begin with UTF-16 LE's byte-order mark"]
    text = data[2:].decode("utf-16-le")
    faults = []
    if re.search(r"(?<!\r)\n", text):
        faults.append(f"{name} has a line end that is not CR LF")
    placeholder = re.search(r"@\w+@", text)
    if placeholder:
        faults.append(f"{name} holds a placeholder: {placeholder.group()}")
    return faults


class Image:
    """A PE image's sections, and its bytes at an address."""

    def __init__(self, data):
        self.data = data
        header = struct.unpack_from("<I", data, 0x3C)[0] + 4  # after "PE\0\0"
        (machine, sections, _, self.symbol_table, self.symbols, optional_size) = (
            struct.unpack_from("<HHIIIH", data, header)
        )
        self.processor = PROCESSORS.get(machine, f"machine {machine:#x}")
        optional = header + 20
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + DATA_DIRECTORIES[magic]
        self.resources = struct.unpack_from("<I", data, directories + 8 * RESOURCE_DIRECTORY)[0]
        self.sections = []
        for number in range(sections):
            entry = optional + optional_size + 40 * number
            name, size, address, _, offset = struct.unpack_from("<8sIIII", data, entry)
            self.sections.append((name.rstrip(b"\0").decode(), address, size, offset))

    def at(self, address):
        for _, start, size, offset in self.sections:
            if start <= address < start + size:
                return offset + address - start
        raise ValueError(f"no section holds address {address:#x}")

    def first_resource(self, kind):
        """The bytes of the first resource of this kind."""
        if self.resources == 0:
            return None
        directory = self.at(self.resources)
        entry = directory
        for level in range(3):
            named, numbered = struct.unpack_from("<12xHH", self.data, entry)
            entries = entry + 16
            if level == 0:
                for number in range(named, named + numbered):
                    identifier, target = struct.unpack_from("<II", self.data, entries + 8 * number)
                    if identifier == kind:
                        break
                else:
                    return None
            else:
                target = struct.unpack_from("<I", self.data, entries + 4)[0]
            entry = directory + (target & 0x7FFFFFFF)
        address, size = struct.unpack_from("<II", self.data, entry)
        start = self.at(address)
        return self.data[start : start + size]


def aligned(offset):
    return (offset + 3) & ~3


def version_block(data, offset=0):
    """One block of a version resource: its key, its value's bytes and its
    children by key."""
    length, value_length, is_text = struct.unpack_from("<3H", data, offset)
    key_end = offset + 6
    while data[key_end : key_end + 2] != b"\0\0":
        key_end += 2
    key = data[offset + 6 : key_end].decode("utf-16-le")
    value_start = aligned(key_end + 2)
    value = data[value_start : value_start + value_length * (2 if is_text else 1)]
    children = {}
    child = aligned(value_start + len(value))
    while child < offset + length:
        child_key, child_value, grandchildren, child_length = version_block(data, child)
        children[child_key] = (child_value, grandchildren)
        child = aligned(child + child_length)
    return key, value, children, length


def program_faults(name, data, version, processor):
    image = Image(data)
    faults = []
    if image.processor != processor:
        faults.append(f"{name} is built for {image.processor}, not {processor}")
    if image.symbol_table or image.symbols:
        faults.append(f"{name} has a symbol table")
    for section, _, _, _ in image.sections:
        if section.startswith((".debug", "/")):
            faults.append(f"{name} has the debugging section {section}")
    resource = image.first_resource(RT_VERSION)
    if resource is None:
        return faults + [f"{name} has no version resource"]
    _, fixed, blocks, _ = version_block(resource)
    signature, _, file_high, file_low, product_high, product_low = struct.unpack_from("<6I", fixed)
    major, minor, patch = (int(part) for part in version.split("."))
    numbers = (major << 16 | minor, patch << 16)
    if signature != 0xFEEF04BD or (file_high, file_low) != numbers:
        faults.append(f"{name}: the file version's numbers are not {version}")
    if (product_high, product_low) != numbers:
        faults.append(f"{name}: the product version's numbers are not {version}")
    language, code_page = struct.unpack("<HH", blocks["VarFileInfo"][1]["Translation"][0])
    table = f"{language:04X}{code_page:04X}"
    strings = blocks["StringFileInfo"][1].get(table, (None, {}))[1]
    if not strings:
        return faults + [f"{name}: no strings for the language it declares, {table}"]
    value = {key: text.decode("utf-16-le").rstrip("\0") for key, (text, _) in strings.items()}
    expected = {
        "ProductName": "textfiles",
        "FileVersion": version,
        "ProductVersion": version,
        "OriginalFilename": name,
    }
    for key, wanted in expected.items():
        if value.get(key) != wanted:
            faults.append(f"{name}: {key} is {value.get(key)!r}, not {wanted!r}")
    if not value.get("FileDescription"):
        faults.append(f"{name}: no FileDescription")
    if "MIT" not in value.get("LegalCopyright", ""):
        faults.append(f"{name}: the LegalCopyright does not name the MIT licence")
    return faults


def main(source, archive, version):
    # At the root, so that Explorer's "Extract all", which makes a folder named
    # after the ZIP, gives that one folder, the one that the texts name.
    folder = os.path.basename(archive)[: -len(".zip")]
    processor = folder.rsplit("-", 1)[-1]
    with zipfile.ZipFile(archive) as package:
        files = {entry: package.read(entry) for entry in package.namelist()}
    expected = {
        "textdump.exe",
        "textsave.exe",
        "LEGGIMI.txt",
        "how-to-run.txt",
        "LICENSE.txt",
        "esempio/file-input.txt",
    }
    faults = []
    if set(files) != expected:
        faults.append(f"the package holds {sorted(files)}, not {sorted(expected)}")
    with open(os.path.join(source, "LICENSE"), "rb") as licence:
        if files.get("LICENSE.txt") != windows_lines(licence.read()):
            faults.append("LICENSE.txt is not the licence with CR LF line ends")
    with open(os.path.join(source, "sample", "file-input.txt"), "rb") as sample:
        if files.get("esempio/file-input.txt") != windows_lines(sample.read()):
            faults.append("esempio/file-input.txt is not the sample with CR LF line ends")
    for name in "LEGGIMI.txt", "how-to-run.txt":
        faults += text_faults(name, files.get(name, b""))
        text = files.get(name, b"").decode("utf-16", errors="replace")
        if version not in text:
            faults.append(f"{name} does not give the version, {version}")
        if f'\\Downloads\\{folder}"' not in text:
            faults.append(f"{name} does not change into the folder that Extract all makes, {folder}")
    for name in "textdump.exe", "textsave.exe":
        if name in files:
            faults += program_faults(name, files[name], version, processor)
    for fault in faults:
        print(fault)
    outcome = "FAILED" if faults else "passed"
    print(f"{len(files)} files, {os.path.getsize(archive)} bytes: {outcome}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
