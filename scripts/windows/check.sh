#!/bin/sh
# The Windows builds: both exes from the same source as the Linux build, each
# one's unit tests and an end-to-end smoke run under wine (wine64 for x86-64,
# wine32 for x86), each exe's resources (manifest, version, icon), and the x86
# exe checked as a large-address-aware PE32 i386 image; both import only
# system DLLs. Then the release zips, each with the guide inside.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cd "$repo"

sh "$here/build.sh" x86_64 build-win-x86_64 -DCMAKE_BUILD_TYPE=Release
sh "$here/build.sh" i686 build-win-i686 -DCMAKE_BUILD_TYPE=Release

# One wine server for the whole check: a server that shuts down when its last
# program ends can drop a program that starts just then ("wine client error
# ... connection reset"). The server and wine's own services (started with
# the first program) run with their output detached, so that no test run
# waits for them; all are stopped at the end.
# Each build has its own wine prefix (in its build folder) and server.
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
for arch in x86_64 i686; do
  export WINEPREFIX="$repo/build-win-$arch/wine-prefix"
  sh "$here/wine-run.sh" "$repo/build-win-$arch/tests/text_test.exe" --gtest_list_tests </dev/null >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
  /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
  sh "$here/wine-run.sh" "$repo/build-win-$arch/tests/text_test.exe" --gtest_list_tests </dev/null >/dev/null 2>&1
  ctest --test-dir "build-win-$arch" --output-on-failure -j2
  (cd tests/windows && TOLVANE_EXE="$repo/build-win-$arch/Tolvane.exe" python3 -m unittest -v wine_smoke_test exe_resources_test)
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w
done

# Only Windows' own DLLs: the exe must run on a bare system.
allowed="ADVAPI32.dll bcrypt.dll CRYPT32.dll KERNEL32.dll msvcrt.dll SHELL32.dll WINHTTP.dll WS2_32.dll"
for arch in x86_64 i686; do
  exe=build-win-$arch/Tolvane.exe
  for dll in $($arch-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p'); do
    case " $allowed " in
      *" $dll "*) ;;
      *) echo "$exe imports $dll, which Windows does not ship" >&2; exit 1 ;;
    esac
  done
done
file build-win-i686/Tolvane.exe | grep -q "PE32 executable (console) Intel 80386" || {
  echo "build-win-i686/Tolvane.exe is not a 32-bit x86 console program" >&2; exit 1; }
i686-w64-mingw32-objdump -p build-win-i686/Tolvane.exe | grep -qi "large address aware" || {
  echo "build-win-i686/Tolvane.exe is not large-address-aware" >&2; exit 1; }
sh "$here/release.sh"
# Each zip holds its own exe and the guide, named in UTF-8, the guide as Notepad reads it.
python3 - "$repo" <<'PY'
import sys, zipfile
repo = sys.argv[1]
with open(repo + "/docs/使用说明.txt", "rb") as f:
    guide = f.read().decode("utf-8-sig").replace("\r\n", "\n")
for arch, name in (("x86_64", "Tolvane-x64.zip"), ("i686", "Tolvane-x86.zip")):
    with zipfile.ZipFile(repo + "/build-win-release/" + name) as z:
        infos = {i.filename: i for i in z.infolist()}
        assert sorted(infos) == ["Tolvane.exe", "使用说明.txt"], (name, sorted(infos))
        assert infos["使用说明.txt"].flag_bits & 0x800, (name, "name not marked UTF-8")
        with open("%s/build-win-%s/Tolvane.exe" % (repo, arch), "rb") as f:
            assert z.read("Tolvane.exe") == f.read(), (name, "not this build's exe")
        text = z.read("使用说明.txt")
        assert text.startswith(b"\xef\xbb\xbf") and b"\n" not in text.replace(b"\r\n", b""), (name, "BOM, CRLF")
        assert text[3:].decode("utf-8").replace("\r\n", "\n") == guide, (name, "not docs/使用说明.txt")
PY
echo "Windows builds: $(du -h build-win-x86_64/Tolvane.exe | cut -f1) (x86-64), $(du -h build-win-i686/Tolvane.exe | cut -f1) (x86)"
