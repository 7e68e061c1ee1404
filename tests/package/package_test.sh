#!/usr/bin/env bash
# Installs the program as a packager would and builds its Debian package, in a temporary
# directory:  package_test.sh SOURCE_DIR VERSION
# Exits 77 (skipped) when a tool it needs is missing; .ci/run installs them all.
set -euo pipefail

src="$1"
version="$2"

for tool in make cmake man gzip file dpkg-deb dpkg-shlibdeps lintian; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

tmp="$(mktemp -d "${TMPDIR:-/tmp}/sumgrid-package.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
build="$tmp/build"
fail=0
check() {  # check DESCRIPTION COMMAND...: runs the command, reports a failure and goes on
  local what="$1"
  shift
  if ! "$@"; then
    echo "FAILED: $what"
    fail=1
  fi
}

# The make of `make test` must not pass its own variables (TEST_BUILD, JOBS ...) on.
mk() { env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$src" --no-print-directory BUILD="$build" JOBS=4 "$@"; }

echo "== make install PREFIX=/usr/local DESTDIR=..."
mk install PREFIX=/usr/local DESTDIR="$tmp/dest" >"$tmp/install.log" 2>&1 || {
  cat "$tmp/install.log"
  exit 1
}
root="$tmp/dest/usr/local"
check "the binary in bin/" test -x "$root/bin/sumgrid"
check "the man page in share/man/man6/" test -s "$root/share/man/man6/sumgrid.6.gz"
check "the copyright file in share/doc/sumgrid/" test -s "$root/share/doc/sumgrid/copyright"
# Every installed file lies under PREFIX, and went into DESTDIR: no destination is hard-coded.
outside="$(grep -v "^/usr/local/" "$build/install_manifest.txt" || true)"
check "files installed outside PREFIX: $outside" test -z "$outside"
while read -r file; do
  check "$file installed into DESTDIR" test -e "$tmp/dest$file"
done <"$build/install_manifest.txt"
check "the installed binary runs" test "$("$root/bin/sumgrid" --version)" = "sumgrid $version"

echo "== the man page"
man_page="$root/share/man/man6/sumgrid.6.gz"
for width in 80 120; do  # 120 is the width lintian renders at
  warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=$width man --warnings -E UTF-8 -l -Tutf8 -Z "$man_page" 2>&1 >/dev/null)"
  check "man warnings at width $width: $warnings" test -z "$warnings"
done
text="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$man_page" 2>/dev/null)"
for section in NAME SYNOPSIS DESCRIPTION "HOW TO PLAY" KEYS OPTIONS FILES ENVIRONMENT "EXIT STATUS" "SEE ALSO"; do
  check "man page section $section" grep -qx "$section" <<<"$text"
done
# The man page and the changelog follow the project's version.
check "man page header names sumgrid $version" grep -q "\"sumgrid $version\"" "$src/doc/sumgrid.6"
check "changelog starts at $version" grep -qx "sumgrid ($version) .*" <(head -n1 "$src/doc/changelog")
# Every long option that --help names is documented.
for option in $("$root/bin/sumgrid" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  check "man page documents $option" grep -qF -- "$option" <<<"$text"
done

echo "== the licence"
# The copyright file carries the LICENSE text: lines indented by one space, " ." for blank.
license_body="$(sed -n '/^Permission is hereby granted/,$p' "$src/LICENSE")"
copyright_body="$(sed -n '/^ Permission is hereby granted/,$p' "$root/share/doc/sumgrid/copyright" | sed -e 's/^ \.$//' -e 's/^ //')"
check "copyright file and LICENSE carry the same licence text" test "$license_body" = "$copyright_body"
holder="$(grep -m1 '^Copyright' "$src/LICENSE" | sed 's/^Copyright (c) //')"
check "copyright file names the holder of LICENSE ($holder)" grep -qx "Copyright: $holder" "$root/share/doc/sumgrid/copyright"

echo "== make deb"
mk deb >"$tmp/deb.log" 2>&1 || {
  cat "$tmp/deb.log"
  exit 1
}
deb="$build/sumgrid_${version}_$(dpkg --print-architecture).deb"
check "$deb built" test -s "$deb"
listing="$(dpkg-deb -c "$deb" | awk '{print $6}')"
echo "$listing"
for path in ./usr/games/sumgrid ./usr/share/man/man6/sumgrid.6.gz \
  ./usr/share/doc/sumgrid/copyright ./usr/share/doc/sumgrid/changelog.gz; do
  check "package holds $path" grep -qx -- "$path" <<<"$listing"
done
check "nothing under /usr/local or /usr/bin" test -z "$(grep -E '^\./usr/(local|bin)/' <<<"$listing" || true)"
check "Section games" test "$(dpkg-deb -f "$deb" Section)" = games
check "Priority optional" test "$(dpkg-deb -f "$deb" Priority)" = optional
depends="$(dpkg-deb -f "$deb" Depends)"
check "Depends from dpkg-shlibdeps names the terminfo library: $depends" grep -q 'libtinfo6' <<<"$depends"

echo "== lintian"
# No error and no warning; a warning that is accepted is suppressed here by name, with why.
check "lintian" lintian --fail-on error,warning "$deb"

echo "== the unpacked package"
dpkg-deb -x "$deb" "$tmp/unpacked"
check "unpacked usr/games/sumgrid --version" test "$("$tmp/unpacked/usr/games/sumgrid" --version)" = "sumgrid $version"

exit $fail
