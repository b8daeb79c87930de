"""What the built Windows exe carries in its resources, read with objdump: the manifest
(long paths, UTF-8 code page, the systems it knows), the version information and the icon."""

import os
import re
import struct
import subprocess
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
EXE = os.environ.get("TOLVANE_EXE", os.path.join(REPO, "build-win-x86_64", "Tolvane.exe"))
ICON = os.path.join(REPO, "src", "os", "windows", "tolvane.ico")


def machine(path):
    with open(path, "rb") as f:
        head = f.read(4096)
    pe = struct.unpack_from("<I", head, 0x3C)[0]
    return struct.unpack_from("<H", head, pe + 4)[0]


def resource_bytes(path):
    """The exe's .rsrc section as bytes, from objdump's hex dump."""
    tool = "i686-w64-mingw32-objdump" if machine(path) == 0x14C else "x86_64-w64-mingw32-objdump"
    dump = subprocess.run([tool, "-s", "-j", ".rsrc", path], check=True, stdout=subprocess.PIPE,
                          text=True).stdout
    data = bytearray()
    for line in dump.splitlines():
        m = re.match(r"^ [0-9a-f]+ ((?:[0-9a-f]{2,8} ){1,4})", line + " ")
        if m:
            data += bytes.fromhex(m.group(1).replace(" ", ""))
    return bytes(data)


def version():
    with open(os.path.join(REPO, "CMakeLists.txt")) as f:
        return re.search(r"set\(TOLVANE_VERSION ([0-9.]+)\)", f.read()).group(1)


class ExeResourcesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rsrc = resource_bytes(EXE)

    def test_manifest_asks_for_long_paths_and_utf8(self):
        m = re.search(rb"<assembly.*?</assembly>", self.rsrc, re.S)
        self.assertIsNotNone(m, "no manifest in the exe")
        manifest = m.group(0).decode("utf-8")
        self.assertRegex(manifest, r"<longPathAware[^>]*>true</longPathAware>")
        self.assertRegex(manifest, r"<activeCodePage[^>]*>UTF-8</activeCodePage>")
        # Windows 10/11 and 7 among the systems it knows; never asks to be administrator.
        self.assertIn('<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>', manifest)
        self.assertIn('<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>', manifest)
        self.assertIn('level="asInvoker"', manifest)
        self.assertIn('version="%s.0"' % version(), manifest)

    def test_version_information_names_the_product(self):
        def utf16(text):
            return text.encode("utf-16-le")
        for key, value in (("ProductName", "Tolvane"), ("ProductVersion", version()), ("FileVersion", version()),
                           ("OriginalFilename", "Tolvane.exe"), ("FileDescription", "Tolvane 微信公众号文章存档")):
            # A String entry: its key, padding to 4 bytes, then its value.
            self.assertRegex(self.rsrc, re.escape(utf16(key)) + rb"\x00\x00(?:\x00\x00)?" + re.escape(utf16(value)),
                             key)
        # The fixed part: its signature, then the file version as four 16-bit numbers.
        parts = [int(p) for p in version().split(".")] + [0]
        fixed = struct.pack("<I", 0xFEEF04BD) + struct.pack("<I", 0x10000) + struct.pack(
            "<HHHH", parts[1], parts[0], parts[3], parts[2])
        self.assertIn(fixed, self.rsrc)

    def test_icon_images_are_ours(self):
        with open(ICON, "rb") as f:
            ico = f.read()
        count = struct.unpack_from("<H", ico, 4)[0]
        self.assertGreater(count, 0)
        for i in range(count):
            size, offset = struct.unpack_from("<II", ico, 6 + 16 * i + 8)
            self.assertIn(ico[offset:offset + size], self.rsrc, "icon image %d" % i)


if __name__ == "__main__":
    unittest.main()
