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

# Only run-time dependencies: no headers, test or build tools, no database server.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6sql6-sqlite libqt6sql6-psql libpq5 libsqlite3-0 \
              libxlsxwriter4 libminizip1 libzint2.11 fonts-arphic-uming tango-icon-theme qt6-translations-l10n; do
  grep -qw -- "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
if grep -Eq -- '-dev\b|googletest|benchmark|clang|postgresql\b|xvfb|poppler' <<<"$depends"; then
  fail "Depends names a build or test package: $depends"
fi

root=$scratch/root
dpkg -x "$deb" "$root"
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
