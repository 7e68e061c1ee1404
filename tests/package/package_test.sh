#!/usr/bin/env bash
# Installs the program as a user and a packager would, uninstalls it, and builds its Debian
# packages twice, in a temporary directory:  package_test.sh SOURCE_DIR VERSION
# Exits 77 (skipped) when a tool it needs is missing; .ci/run installs them all.
set -euo pipefail

src="$1"
version="$2"

tools=(make cmake man gzip file dpkg-deb dpkg-buildpackage dh lintian desktop-file-validate appstreamcli)
((EUID == 0)) || tools+=(fakeroot)  # dpkg-buildpackage needs it to give files to root:games
for tool in "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

tmp="$(mktemp -d "${TMPDIR:-/tmp}/sumgrid-package.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
fail=0
check() {  # check DESCRIPTION COMMAND...: runs the command, reports a failure and goes on
  local what="$1"
  shift
  if ! "$@"; then
    echo "FAILED: $what"
    fail=1
  fi
}
run_logged() {  # run_logged NAME COMMAND...: the command's output only when it fails
  local name="$1"
  shift
  if ! "$@" >"$tmp/$name.log" 2>&1; then
    cat "$tmp/$name.log"
    echo "FAILED: $*"
    exit 1
  fi
}
# The make of `make test` must not pass its own variables (TEST_BUILD, JOBS ...) on, nor its
# compiler: the packages are built with the distribution's, as Debian builds them (bookworm's
# dwz cannot read the DWARF 5 of its clang).
mk=(env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u CXX -u CC make --no-print-directory JOBS=4)
as_user() { "$@"; }

# As root, the sources are a tree of someone else's (nobody's) that root installs from, as
# `sudo make install` does; then that user builds on in it.
tree="$src"
build="$tmp/build"
if ((EUID == 0)) && id nobody >/dev/null 2>&1; then
  chmod 0755 "$tmp"
  tree="$tmp/src"
  build="$tree/build"
  mkdir "$tree"
  cp -R "$src"/{CMakeLists.txt,LICENSE,README.md,Makefile,cmake,data,debian,doc,src} "$tree/"
  chown -R nobody: "$tree"
  as_user() { runuser -u nobody -- "$@"; }
fi

echo "== make install PREFIX=/usr/local DESTDIR=..."
# Something of another package's, which make uninstall must leave alone.
mkdir -p "$tmp/dest/usr/local/share/applications"
echo "[Desktop Entry]" >"$tmp/dest/usr/local/share/applications/other.desktop"
run_logged install "${mk[@]}" -C "$tree" BUILD="$build" install PREFIX=/usr/local DESTDIR="$tmp/dest"
root="$tmp/dest/usr/local"
for path in bin/sumgrid share/man/man6/sumgrid.6.gz share/doc/sumgrid/copyright share/doc/sumgrid/changelog.gz \
  share/applications/sumgrid.desktop share/icons/hicolor/scalable/apps/sumgrid.svg \
  share/metainfo/org.example.sumgrid.metainfo.xml; do
  check "$path installed" test -s "$root/$path"
done
check "the installed binary is stripped" grep -q ', stripped' <(file "$root/bin/sumgrid")
check "no record-score without machine-wide tables" test ! -e "$root/lib/games/sumgrid/record-score"
# Every installed file lies under PREFIX, and went into DESTDIR: no destination is hard-coded.
outside="$(grep -v "^/usr/local/" "$build/install_manifest.txt" || true)"
check "files installed outside PREFIX: $outside" test -z "$outside"
while read -r file; do
  check "$file installed into DESTDIR" test -e "$tmp/dest$file"
done <"$build/install_manifest.txt"
check "the installed binary runs" test "$("$root/bin/sumgrid" --version)" = "sumgrid $version"
check "the desktop entry starts it from where it is" \
  grep -qx "Exec=/usr/local/bin/sumgrid" "$root/share/applications/sumgrid.desktop"
if [[ "$tree" != "$src" ]]; then
  owned="$(find "$tree" -user root | head -5)"
  check "make install as root left files of root's in the user's tree: $owned" test -z "$owned"
fi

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
# The man page, the changelog and the AppStream release follow the project's version.
check "man page header names sumgrid $version" grep -q "\"sumgrid $version\"" "$src/doc/sumgrid.6"
check "changelog starts at $version" grep -qx "sumgrid ($version) .*" <(head -n1 "$src/debian/changelog")
check "AppStream names release $version" grep -q "<release version=\"$version\"" \
  "$src/data/org.example.sumgrid.metainfo.xml"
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
# By the user, in the build folder of the install above.
run_logged deb as_user "${mk[@]}" -C "$tree" BUILD="$build" deb
arch="$(dpkg --print-architecture)"
deb="$build/sumgrid_${version}_$arch.deb"
dbgsym="$build/sumgrid-dbgsym_${version}_$arch.deb"
check "$deb built" test -s "$deb"
check "$dbgsym built" test -s "$dbgsym"
listing="$(dpkg-deb -c "$deb")"
paths="$(awk '{print $6}' <<<"$listing")"
for path in ./usr/games/sumgrid ./usr/lib/games/sumgrid/record-score ./usr/lib/games/sumgrid/setup-score-dir \
  ./usr/share/man/man6/sumgrid.6.gz ./usr/share/doc/sumgrid/copyright ./usr/share/doc/sumgrid/changelog.gz \
  ./usr/share/applications/sumgrid.desktop ./usr/share/icons/hicolor/scalable/apps/sumgrid.svg \
  ./usr/share/metainfo/org.example.sumgrid.metainfo.xml; do
  check "package holds $path" grep -qx -- "$path" <<<"$paths"
done
check "record-score is setgid games, never setuid: $(grep record-score <<<"$listing")" \
  grep -qE '^-rwxr-sr-x root/games .* \./usr/lib/games/sumgrid/record-score$' <<<"$listing"
check "nothing else is setuid or setgid" test "$(grep -cE '^-..[sS]|^-.....[sS]' <<<"$listing")" = 1
check "nothing under /usr/local or /usr/bin" test -z "$(grep -E '^\./usr/(local|bin)/' <<<"$paths" || true)"
debug_listing="$(dpkg-deb -c "$dbgsym")"
check "debug symbols in the dbgsym package" grep -q '/usr/lib/debug/.build-id/' <<<"$debug_listing"
check "Section games" test "$(dpkg-deb -f "$deb" Section)" = games
check "Priority optional" test "$(dpkg-deb -f "$deb" Priority)" = optional
depends="$(dpkg-deb -f "$deb" Depends)"
check "Depends from dpkg-shlibdeps names the terminfo library: $depends" grep -q 'libtinfo6' <<<"$depends"

echo "== lintian"
# No error and no warning, and no override: nothing is accepted that lintian would question.
check "lintian" lintian --fail-on error,warning "$deb" "$dbgsym"

echo "== the unpacked package"
dpkg-deb -x "$deb" "$tmp/unpacked"
unpacked="$tmp/unpacked"
check "unpacked usr/games/sumgrid --version" test "$("$unpacked/usr/games/sumgrid" --version)" = "sumgrid $version"
check "--help names the machine-wide tables" grep -q 'high-score tables: /var/games/sumgrid' \
  <(HOME="$tmp" "$unpacked/usr/games/sumgrid" --help)
check "--help --dir names the player's own" grep -q 'score0.dat .. score3.dat' \
  <(HOME="$tmp" "$unpacked/usr/games/sumgrid" --dir "$tmp" --help)
check "desktop-file-validate" desktop-file-validate "$unpacked/usr/share/applications/sumgrid.desktop"
check "the desktop entry starts /usr/games/sumgrid" \
  grep -qx "Exec=/usr/games/sumgrid" "$unpacked/usr/share/applications/sumgrid.desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$unpacked/usr/share/metainfo/org.example.sumgrid.metainfo.xml"
control="$tmp/control"
dpkg-deb -e "$deb" "$control"
check "postinst sets up the tables" grep -q '/usr/lib/games/sumgrid/setup-score-dir' "$control/postinst"
check "postrm removes them on purge only" grep -q 'if \[ "$1" = purge \]; then' "$control/postrm"

# The tables' directory as postinst makes it, in a directory of the test's own; once more over
# a directory that someone of the group games tampered with.
if ((EUID == 0)) && getent group games >/dev/null; then
  echo "== setup-score-dir"
  games="$tmp/var/games/sumgrid"
  sed "s|^dir='/var/games/sumgrid'$|dir='$games'|" "$unpacked/usr/lib/games/sumgrid/setup-score-dir" >"$tmp/setup"
  check "setup-score-dir names /var/games/sumgrid" grep -q "^dir='$games'$" "$tmp/setup"
  check "setup-score-dir runs" sh "$tmp/setup"
  # The link count of . counts watch/ in it.
  modes() { (cd "$games" && stat -c '%n %a %U:%G %h' . score0.dat .score0.dat.spare .score0.dat.lock score3.dat); }
  expected=". 2775 root:games 3
score0.dat 664 root:games 1
.score0.dat.spare 664 root:games 1
.score0.dat.lock 660 root:games 1
score3.dat 664 root:games 1"
  check "the tables' modes and owners: $(modes)" test "$(modes)" = "$expected"
  check "the shared games' folder is open to all, sticky" test "$(stat -c '%a %U:%G' "$games/watch")" = "1777 root:root"
  mkdir "$tmp/elsewhere"
  rmdir "$games/watch"
  ln -s "$tmp/elsewhere" "$games/watch"
  printf 'kept0123456789ab' >"$games/score0.dat"
  echo secret >"$tmp/secret"
  rm "$games/score3.dat"
  ln -s "$tmp/secret" "$games/score3.dat"
  ln "$games/.score0.dat.spare" "$tmp/second-name"
  check "setup-score-dir runs again" sh "$tmp/setup"
  check "a second run over planted links: $(modes)" test "$(modes)" = "$expected"
  check "a table is kept" test "$(cat "$games/score0.dat")" = kept0123456789ab
  check "a link is not followed" test "$(stat -c '%a %U:%G' "$tmp/secret")" = "644 root:root"
  check "a planted link is no shared games' folder" test ! -L "$games/watch" -a -d "$games/watch"
  check "nor is what it pointed to changed" test "$(stat -c '%a' "$tmp/elsewhere")" = 755
fi

echo "== make install by the user, make uninstall"
# After make deb, the record of the last make install is still there to undo.
mkdir -p "$tmp/dest2"
[[ "$tree" == "$src" ]] || chown nobody: "$tmp/dest2"
run_logged install2 as_user "${mk[@]}" -C "$tree" BUILD="$build" install PREFIX=/usr DESTDIR="$tmp/dest2"
check "the second install went in" test -x "$tmp/dest2/usr/bin/sumgrid"
run_logged uninstall as_user "${mk[@]}" -C "$tree" BUILD="$build" uninstall
left="$(cd "$tmp/dest2" && find . -mindepth 1 ! -type d)"
check "make uninstall left files behind: $left" test -z "$left"
check "make uninstall removed the directories of its own" test ! -e "$tmp/dest2/usr/share/doc/sumgrid"
check "make uninstall left the first install alone" test -x "$root/bin/sumgrid"
check "make uninstall left another package's file alone" test -s "$root/share/applications/other.desktop"
if ! as_user "${mk[@]}" -C "$tree" BUILD="$build" uninstall >"$tmp/uninstall2.log" 2>&1; then
  check "a second make uninstall says there is nothing to undo" grep -q 'no make install' "$tmp/uninstall2.log"
else
  check "a second make uninstall fails" false
fi

echo "== a second build of the packages"
# Elsewhere, from the sources as they are: byte for byte the same packages.
run_logged deb2 "${mk[@]}" -C "$src" BUILD="$tmp/again" deb
check "a second build gives the same $(basename "$deb")" cmp "$deb" "$tmp/again/$(basename "$deb")"
check "a second build gives the same $(basename "$dbgsym")" cmp "$dbgsym" "$tmp/again/$(basename "$dbgsym")"

exit $fail
