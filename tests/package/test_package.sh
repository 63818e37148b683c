#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks what it holds, what
# it depends on, that its program runs from the unpacked files, and that apt
# can resolve its installation.
#   test_package.sh <build folder> <version> <log-in address>
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$1"
version="$2"
login_url="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

arch="$(dpkg --print-architecture)"
deb="$scratch/orvanta_${version}_${arch}.deb"
if ! cpack -G DEB -B "$scratch" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    echo "FAIL: cpack could not make the package" >&2
    exit 1
fi
if [ ! -f "$deb" ]; then
    echo "FAIL: no $(basename "$deb"); cpack made: $(cd "$scratch" && ls -- *.deb 2>/dev/null)" >&2
    exit 1
fi

# Control fields: the libraries dpkg-shlibdeps found, and what it cannot see.
[ "$(dpkg-deb --field "$deb" Package)" = orvanta ] || fail "the package is not named orvanta"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
depends="$(dpkg-deb --field "$deb" Depends)"
for wanted in 'libqt6webengine(core|widgets)6' 'libqt6widgets6' 'libicu[0-9]+' 'libpcre2-16-0' \
    'fonts-noto-cjk' 'qt6-qpa-plugins' 'libqt6svg6' 'qt6-translations-l10n'; do
    grep -qE "(^|, )${wanted}( |,|$)" <<<"$depends" || fail "Depends lacks $wanted: $depends"
done

# Every file goes under /usr, and nothing is left behind on removal: no
# configuration files (apt remove keeps those) and no maintainer scripts that
# could make files of their own.
dpkg-deb -c "$deb" | awk '{ print $6 }' >"$scratch/files"
while read -r path; do
    case "$path" in ./ | ./usr/ | ./usr/*) ;; *) fail "file outside /usr: $path" ;; esac
done <"$scratch/files"
dpkg-deb --ctrl-tarfile "$deb" | tar -t >"$scratch/control-files"
for script in conffiles preinst postinst prerm postrm; do
    if grep -qx "./$script" "$scratch/control-files"; then fail "the package carries $script"; fi
done

# The unpacked program answers without a screen.
dpkg-deb -x "$deb" "$scratch/root"
root="$scratch/root"
for path in usr/bin/orvanta usr/share/applications/orvanta.desktop \
    usr/share/icons/hicolor/scalable/apps/orvanta.svg usr/share/icons/hicolor/16x16/apps/orvanta.svg; do
    [ -f "$root/$path" ] || fail "the package lacks /$path"
done
if out="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$root/usr/bin/orvanta" --version 2>&1)"; then
    [ "$out" = "Orvanta $version" ] || fail "orvanta --version said: $out"
else
    fail "orvanta --version failed: $out"
fi
# It carries the log-in address the build was configured with.
help="$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/orvanta" --help 2>&1)" || fail "orvanta --help failed"
grep -qF "($login_url)" <<<"$help" || fail "orvanta --help does not name the log-in address $login_url"

# The desktop entry.
desktop="$root/usr/share/applications/orvanta.desktop"
if [ -f "$desktop" ]; then
    grep -qE '^Categories=[^;]+;' "$desktop" || fail "the desktop entry has no Categories"
    grep -qE '^Keywords=[^;]+;' "$desktop" || fail "the desktop entry has no Keywords"
    grep -qx 'Icon=orvanta' "$desktop" || fail "the desktop entry does not name the icon orvanta"
    grep -qE '^Exec=orvanta( |$)' "$desktop" || fail "the desktop entry does not start orvanta"
fi

# The Japanese translation, once the sources have one: a compiled file in the
# package, or compiled into the program (a .qm file's magic number).
if find "$top/app" -name '*ja*.ts' | grep -q .; then
    if ! grep -q '_ja[._A-Za-z]*\.qm$' "$scratch/files" \
        && ! LC_ALL=C grep -qaP '\x3c\xb8\x64\x18\xca\xef\x9c\x95\xcd\x21\x1c\xbf\x60\xa1\xbd\xdd' \
            "$root/usr/bin/orvanta"; then
        fail "the package carries no Japanese translation"
    fi
fi

# What Debian asks of a package: lintian finds nothing (an override would have
# to say why), and the files it checks only by name pass their own validators.
lintian_out="$scratch/lintian.log"
if ! lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" >"$lintian_out" 2>&1; then
    cat "$lintian_out" >&2
    fail "lintian rejects the package"
elif grep -qE '^[EW]: ' "$lintian_out"; then
    cat "$lintian_out" >&2
    fail "lintian reports errors or warnings"
else
    # Its remarks of lesser weight stay in the log.
    sed 's/^/lintian: /' "$lintian_out"
fi
for path in usr/share/doc/orvanta/copyright usr/share/doc/orvanta/changelog.gz \
    usr/share/man/man1/orvanta.1.gz usr/share/metainfo/example.orvanta.orvanta.metainfo.xml \
    usr/share/doc/orvanta/examples/orvanta-export.service \
    usr/share/doc/orvanta/examples/orvanta-export.timer; do
    [ -f "$root/$path" ] || fail "the package lacks /$path"
done
copyright="$root/usr/share/doc/orvanta/copyright"
if [ -f "$copyright" ]; then
    head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        || fail "the copyright file is not in the machine-readable format"
    grep -qx 'License: Expat' "$copyright" || fail "the copyright file does not name the MIT (Expat) licence"
fi
# Compressed without a name or a time stamp (gzip -9n), and for this version.
for gz in usr/share/doc/orvanta/changelog.gz usr/share/man/man1/orvanta.1.gz; do
    [ -f "$root/$gz" ] || continue
    header="$(head -c 10 "$root/$gz" | od -An -tx1 | tr -d ' \n')"
    [ "${header:6:10}" = 0000000000 ] || fail "/$gz carries a name or a time stamp (header $header)"
    [ "${header:16:2}" = 02 ] || fail "/$gz is not compressed with -9 (header $header)"
done
if [ -f "$root/usr/share/doc/orvanta/changelog.gz" ]; then
    zcat "$root/usr/share/doc/orvanta/changelog.gz" | head -1 | grep -q "^orvanta ($version) " \
        || fail "the changelog's latest entry is not for $version"
fi
maintainer="$(dpkg-deb --field "$deb" Maintainer)"
grep -qE '@(localhost|[^.>]+)>$' <<<"$maintainer" && fail "the maintainer address is local: $maintainer"
dpkg-deb --field "$deb" Recommends | grep -qw fonts-noto-color-emoji \
    || fail "the package does not recommend a colour emoji font"
# The manual page reads as one, and tells the same options as --help.
manpage="$root/usr/share/man/man1/orvanta.1.gz"
if [ -f "$manpage" ]; then
    if man_text="$(LC_ALL=C.UTF-8 MANWIDTH=250 man --warnings -l "$manpage" 2>"$scratch/man.err")"; then
        [ -s "$scratch/man.err" ] && { cat "$scratch/man.err" >&2; fail "man warns about the manual page"; }
        for option in --help --version --export --start --headless "$login_url" \
            "Exit status" "128+n" FILES FILE.part walk/ exportPatience EXAMPLES orvanta-export.timer; do
            grep -qF -- "$option" <<<"$man_text" || fail "the manual page does not tell $option"
        done
    else
        cat "$scratch/man.err" >&2
        fail "man -l cannot show the manual page"
    fi
fi
metainfo="$root/usr/share/metainfo/example.orvanta.orvanta.metainfo.xml"
if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net --explain "$metainfo" >"$scratch/appstream.log" 2>&1 \
        || { cat "$scratch/appstream.log" >&2; fail "appstreamcli rejects the AppStream metadata"; }
    grep -qF "<release version=\"$version\"" "$metainfo" || fail "the AppStream metadata has no release $version"
fi
if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" >"$scratch/desktop.log" 2>&1 \
        || { cat "$scratch/desktop.log" >&2; fail "desktop-file-validate rejects the desktop entry"; }
fi

# apt can install it with what the archive offers.
if ! apt-get install -s "$deb" >"$scratch/apt.log" 2>&1; then
    cat "$scratch/apt.log" >&2
    fail "apt-get install -s does not resolve the package"
elif ! grep -q '^Inst orvanta ' "$scratch/apt.log"; then
    cat "$scratch/apt.log" >&2
    fail "apt-get install -s would not install orvanta"
fi

[ "$failures" -eq 0 ] || exit 1
echo "OK: $(basename "$deb") ($depends)"
