"""The Windows package as a user unpacks it: the files it must hold at its
root, its texts as Windows tools read them and naming the folder they land
in, and programs for the processor it is named after, stripped of
debugging data, that carry the version resource Explorer's Properties show.

Usage: windows_package_test.py SOURCE_DIRECTORY ARCHIVE VERSION
Exit status: 0 when everything holds, 1 otherwise (what failed is printed),
77 where pefile, which reads the programs, is missing.
"""

import os
import re
import sys
import zipfile

try:
    import pefile
except ImportError:
    print("skipped: it needs pefile: apt-get install python3-pefile")
    sys.exit(77)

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


def program_faults(name, data, version, processor):
    image = pefile.PE(data=data, fast_load=True)
    image.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]]
    )
    machine = image.FILE_HEADER.Machine
    built_for = PROCESSORS.get(machine, f"machine {machine:#x}")
    faults = []
    if built_for != processor:
        faults.append(f"{name} is built for {built_for}, not {processor}")
    if image.FILE_HEADER.PointerToSymbolTable or image.FILE_HEADER.NumberOfSymbols:
        faults.append(f"{name} has a symbol table")
    for section in image.sections:
        section_name = section.Name.rstrip(b"\0").decode()
        if section_name.startswith((".debug", "/")):
            faults.append(f"{name} has the debugging section {section_name}")
    if not hasattr(image, "VS_FIXEDFILEINFO"):
        return faults + [f"{name} has no version resource"]
    # The first version resource, as Explorer shows it.
    fixed = image.VS_FIXEDFILEINFO[0]
    blocks = {block.Key: block for block in image.FileInfo[0]}
    major, minor, patch = (int(part) for part in version.split("."))
    numbers = (major << 16 | minor, patch << 16)
    if fixed.Signature != 0xFEEF04BD or (fixed.FileVersionMS, fixed.FileVersionLS) != numbers:
        faults.append(f"{name}: the file version's numbers are not {version}")
    if (fixed.ProductVersionMS, fixed.ProductVersionLS) != numbers:
        faults.append(f"{name}: the product version's numbers are not {version}")
    translation = blocks[b"VarFileInfo"].Var[0].entry[b"Translation"]
    language, code_page = (int(part, 16) for part in translation.split())
    table = f"{language:04X}{code_page:04X}"
    strings = next(
        (
            strings.entries
            for strings in blocks[b"StringFileInfo"].StringTable
            if strings.LangID.decode().upper() == table
        ),
        {},
    )
    if not strings:
        return faults + [f"{name}: no strings for the language it declares, {table}"]
    value = {key.decode(): text.decode() for key, text in strings.items()}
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
