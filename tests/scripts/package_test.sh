#!/usr/bin/env bash
# Builds the Debian package from this build tree, unpacks it into a scratch root with dpkg -x and
# runs the installed programs from there: --version and --help without a display, then a real
# SQLite database made by the installed zydb and a screen rendered by the installed zyhost.
#   package_test.sh BUILD_DIR
set -euo pipefail
build_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

(cd "$build_dir" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) \
  || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got ${debs[*]}"
deb=${debs[0]}

# Only run-time dependencies: no headers, test or build tools, no database server. The linked
# libraries come from dpkg-shlibdeps (with versions, libc among them); what is loaded at run
# time (drivers, platform plug-ins, catalogue, font, icons) is named by hand.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in 'libc6 (>= ' 'libqt6widgets6 (>= ' 'libpq5 (>= ' 'libsqlite3-0 (>= ' \
              'libxlsxwriter4 (>= ' 'libminizip1 (>= ' 'libzint2.11 (>= ' 'libssl3 (>= ' \
              libqt6sql6-sqlite \
              libqt6sql6-psql qt6-qpa-plugins fonts-arphic-uming tango-icon-theme \
              qt6-translations-l10n; do
  grep -qF -- "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
maintainer=$(dpkg-deb -f "$deb" Maintainer)
grep -Eq '^[^<]+ <[^@<>]+@[^@<>.]+\.[^@<>]+>$' <<<"$maintainer" && [[ "$maintainer" != *localhost* ]] \
  || fail "Maintainer is no name with an address: $maintainer"
if grep -Eq -- '-dev\b|googletest|benchmark|clang|postgresql\b|xvfb|poppler' <<<"$depends"; then
  fail "Depends names a build or test package: $depends"
fi

# Lintian: an error fails (its warnings are printed for the log).
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 || true
  grep -v 'root privileges' "$scratch/lintian.log" >&2 || true
  ! grep -q '^E: ' "$scratch/lintian.log" || fail "lintian reports errors"
else
  fail "lintian is missing (scripts/setup test installs it)"
fi

root=$scratch/root
dpkg -x "$deb" "$root"
# Debian's copyright file in the machine-readable format, and the changelog.
copyright=$root/usr/share/doc/zykc/copyright
[ -f "$copyright" ] || fail "the package lacks /usr/share/doc/zykc/copyright"
head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "the copyright file is not machine-readable"
grep -q '^Files: \*' "$copyright" && grep -q '^License: ' "$copyright" || fail "copyright fields"
zcat "$root/usr/share/doc/zykc/changelog.gz" | head -1 \
  | grep -q "^zykc ($(dpkg-deb -f "$deb" Version)) " || fail "changelog does not name this version"
for f in usr/bin/zyhost usr/bin/zydb usr/lib/zy/libzykc.so usr/lib/zy/libzyplatform.so \
         usr/lib/zy/libgridtool.so usr/lib/zy/libreportview.so \
         usr/share/applications/zyhost.desktop usr/share/icons/hicolor/48x48/apps/zyhost.png \
         usr/share/man/man1/zyhost.1.gz usr/share/man/man1/zydb.1.gz \
         usr/share/doc/zykc/README.md usr/share/doc/zykc/postgresql.md \
         usr/share/doc/zykc/samples/departments.csv usr/share/doc/zykc/samples/stock.csv; do
  [ -e "$root/$f" ] || fail "the package lacks /$f"
done
grep -q '^Icon=zyhost$' "$root/usr/share/applications/zyhost.desktop" || fail "desktop entry icon"
grep -q '^Exec=zyhost' "$root/usr/share/applications/zyhost.desktop" || fail "desktop entry exec"
# Relocatable: the programs find their libraries relative to themselves, never in the build.
for f in usr/bin/zyhost usr/bin/zydb usr/lib/zy/libzykc.so; do
  runpath=$(readelf -d "$root/$f" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]/\2/p')
  [[ "$runpath" == '$ORIGIN'* ]] || fail "$f has RPATH '$runpath'"
  [[ "$runpath" != *"$build_dir"* ]] || fail "$f points into the build: $runpath"
done

# Nothing of the build may be reached from here on.
unset LD_LIBRARY_PATH ZY_LIBRARY_PATH DISPLAY WAYLAND_DISPLAY
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/config XDG_STATE_HOME=$scratch/home/state
export XDG_DATA_HOME=$scratch/home/data ZY_SHM_NAMESPACE=zyt_package_$$_
mkdir -p "$HOME"
version=$(env -u QT_QPA_PLATFORM "$root/usr/bin/zyhost" --version) || fail "zyhost --version"
[[ "$version" == "zyhost "[0-9]* ]] || fail "zyhost --version printed '$version'"
env -u QT_QPA_PLATFORM "$root/usr/bin/zyhost" --help | grep -q -- --alias || fail "zyhost --help"
# Read whole: grep -q stops reading at its match, and a longer help would end on SIGPIPE.
zydb_help=$("$root/usr/bin/zydb" --help) || fail "zydb --help"
grep -q 'zydb init' <<<"$zydb_help" || fail "zydb --help"
zydb_version=$("$root/usr/bin/zydb" --version) || fail "zydb --version"
[[ "$zydb_version" == "zydb "[0-9]* ]] || fail "zydb --version printed '$zydb_version'"

# The manual pages name every command and option the programs' own help names.
man_text() { zcat "$root/usr/share/man/man1/$1.1.gz" | sed 's/\\-/-/g; s/\\f[BIRP]//g'; }
zydb_man=$(man_text zydb)
for command in $(sed -n 's/^  zydb \([a-z-]*\).*/\1/p' <<<"$zydb_help" | sort -u); do
  grep -q -- "^\.BI* \"\?$command\b" <<<"$zydb_man" || fail "zydb(1) lacks the command $command"
done
for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$zydb_help" | sort -u); do
  grep -qF -- "$option" <<<"$zydb_man" || fail "zydb(1) lacks $option"
done
zyhost_help=$(env -u QT_QPA_PLATFORM "$root/usr/bin/zyhost" --help) || fail "zyhost --help"
zyhost_man=$(man_text zyhost)
for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$zyhost_help" | sort -u); do
  grep -qF -- "$option" <<<"$zyhost_man" || fail "zyhost(1) lacks $option"
done

export ZY_ALIASES=$scratch/aliases.ini
printf '[pkg]\ndriver=sqlite\ndatabase=%s\n' "$scratch/pkg.db" >"$ZY_ALIASES"
(umask 077; echo 'pkg-pass-1' >"$scratch/pw")
"$root/usr/bin/zydb" init pkg >/dev/null || fail "installed zydb init"
"$root/usr/bin/zydb" demo pkg --items 30 --password-file "$scratch/pw" 2>/dev/null \
  || fail "installed zydb demo"
QT_QPA_PLATFORM=offscreen "$root/usr/bin/zyhost" --alias pkg --user 0001 \
  --password-file "$scratch/pw" --screen hwgl --screenshot "$scratch/hwgl.png" \
  || fail "installed zyhost could not show a screen"
[ -s "$scratch/hwgl.png" ] || fail "no screenshot"
[ -d "$XDG_STATE_HOME/zy" ] || fail "the host's working directory was not made"
echo "package_test: $(basename "$deb") installs and runs"
