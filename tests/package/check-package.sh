#!/usr/bin/env bash
# Checks of the installed reader, run by ctest:
#
#   check-package.sh desktop  SOURCE_DIR                  the desktop entry validates
#   check-package.sh metainfo SOURCE_DIR                  the AppStream metainfo validates
#   check-package.sh deb      SOURCE_DIR BUILD_DIR WORK   cpack -G DEB of the build: contents,
#                                                         lintian, and the unpacked reader opening a
#                                                         PDF through xdg-open, once and again
#   check-package.sh folder   SOURCE_DIR BUILD_DIR WORK   cmake --install into a folder, copied
#                                                         elsewhere: the reader opens the newest
#                                                         manual beside itself
#
# A check whose tools are missing exits with 77 (ctest shows it as skipped) and says which;
# with CALV_REQUIRE_PACKAGE_TOOLS=1 (as CI sets it) it fails instead. The deb and folder checks
# use the programs already built in BUILD_DIR and build nothing.
set -euo pipefail

mode=$1
source_dir=$2
app_id=io.calvarix.Manual
fixture=$source_dir/tests/fixtures/manual/help-manual.pdf

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

need() {
    local missing=()
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "${CALV_REQUIRE_PACKAGE_TOOLS:-0}" != 0 ]; then
        fail "CALV_REQUIRE_PACKAGE_TOOLS is set and these tools are missing: ${missing[*]}"
    fi
    echo "SKIP: missing ${missing[*]} (scripts/install-deps.sh installs them)"
    exit 77
}

# --- a private session bus and the reader on it ------------------------------------------------

bus_name=io.calvarix.calvarix_manual.u$(id -u)
bus_pid=
started=() # processes this check started, ended when it ends

start_bus() {
    local out
    out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$out")
    bus_pid=$(sed -n 2p <<<"$out")
    [ -n "$DBUS_SESSION_BUS_ADDRESS" ] && [ -n "$bus_pid" ] || fail "dbus-daemon gave no address"
}

clean_up() {
    local pid
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
}

# Asks the reader that owns the name to show FILE (no target): prints true or false; false also
# when no reader answers.
reader_shows() {
    local reply
    reply=$(dbus-send --session --print-reply --reply-timeout=5000 --dest="$bus_name" /io/calvarix/Manual \
        io.calvarix.Manual.Open string:"$1" string: string: 2>/dev/null) || {
        echo false
        return
    }
    grep -q 'boolean true' <<<"$reply" && echo true || echo false
}

# Waits until a reader shows FILE, as long as process PID runs (at most about two minutes, so a
# reader that hangs fails the check instead of holding ctest until its timeout).
wait_until_shown() {
    local file=$1 pid=$2 log=$3
    for _ in $(seq 1200); do
        kill -0 "$pid" 2>/dev/null || {
            cat "$log"
            fail "the reader ended before it showed $file"
        }
        [ "$(reader_shows "$file")" = true ] && return 0
        sleep 0.1
    done
    fail "no reader showed $file"
}

# True when process PID ends within about two minutes.
ends_within_two_minutes() {
    for _ in $(seq 1200); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

# True when the trace of openat calls in LOG shows FILE opened successfully.
opened() {
    grep -F "\"$2\"" "$1" | grep -Eq '= [0-9]+$'
}

# Sets owner to the process that owns the reader's bus name (and ends it with the check).
find_owner() {
    owner=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:"$bus_name" | awk '/uint32/ { print $2 }')
    [ -n "$owner" ] || fail "no process owns $bus_name"
    started+=("$owner")
}

# The environment of a user session without a desktop: only the given data folders, the
# offscreen platform, and settings in the work folder.
session_env() {
    local work=$1 data_dirs=$2 path=$3
    mkdir -p "$work/home" "$work/config" "$work/config-dirs" "$work/data" "$work/runtime"
    chmod 700 "$work/runtime"
    echo env -i HOME="$work/home" PATH="$path" LANG=C.UTF-8 \
        XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/config-dirs" XDG_DATA_HOME="$work/data" \
        XDG_DATA_DIRS="$data_dirs" XDG_RUNTIME_DIR="$work/runtime" DISPLAY=:calvarix-no-display \
        QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS"
}

# --- the checks ---------------------------------------------------------------------------------

check_desktop() {
    need desktop-file-validate
    local entry=$source_dir/packaging/$app_id.desktop
    desktop-file-validate "$entry" || fail "desktop-file-validate reports errors"
    local key
    for key in 'Exec=calvarix-manual %f' 'MimeType=application/pdf;' "Icon=$app_id" 'Categories=Office;Viewer;'; do
        grep -qxF "$key" "$entry" || fail "the desktop entry lacks $key"
    done
    grep -q '^Name\[zh_CN\]=' "$entry" || fail "the desktop entry has no Chinese name"
    echo "desktop entry: valid"
}

check_metainfo() {
    need appstreamcli
    local metainfo=$source_dir/packaging/$app_id.metainfo.xml
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli reports problems"
    grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo id is not $app_id"
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
        fail "the metainfo does not launch $app_id.desktop"
    echo "metainfo: valid"
}

check_deb() {
    local build=$1 work=$2
    need cpack dpkg-deb dpkg-shlibdeps fakeroot lintian readelf file dbus-daemon dbus-send xdg-open \
        update-desktop-database strace
    [ -x "$build/app/calvarix-manual" ] && [ -x "$build/cli/calvpdf" ] || fail "build the programs in $build first"
    rm -rf "$work"
    mkdir -p "$work"

    # The package from the programs as built: cpack only installs and packs.
    (cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
        cat "$work/cpack.log"
        fail "cpack failed"
    }
    local debs=("$work"/out/calvarix-manual_*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no calvarix-manual package"
    local deb=${debs[0]}
    echo "package: $deb"

    local version depends
    version=$(dpkg-deb -f "$deb" Version)
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    for lib in libqt6widgets6 libcairo2 libc6 qt6-qpa-plugins; do
        grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib (shared library dependencies not found?)"
    done

    local root=$work/root
    dpkg-deb -x "$deb" "$root"
    local path
    for path in usr/bin/calvarix-manual usr/bin/calvpdf usr/share/calvarix-manual/backimg.svg \
        usr/share/applications/$app_id.desktop usr/share/metainfo/$app_id.metainfo.xml \
        usr/share/icons/hicolor/scalable/apps/$app_id.svg usr/share/man/man1/calvpdf.1.gz \
        usr/share/man/man1/calvarix-manual.1.gz usr/share/doc/calvarix-manual/copyright \
        usr/share/doc/calvarix-manual/changelog.gz; do
        [ -f "$root/$path" ] || fail "the package lacks /$path"
    done
    local size
    for size in 48 128 256; do
        file "$root/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png" | grep -q "PNG image data, $size x $size" ||
            fail "the package lacks a $size px icon"
    done
    cmp -s "$root/usr/share/applications/$app_id.desktop" "$source_dir/packaging/$app_id.desktop" ||
        fail "the packaged desktop entry is not the one of the sources"
    for path in usr/bin/calvarix-manual usr/bin/calvpdf; do
        ! readelf -S "$root/$path" | grep -q '\.symtab' || fail "/$path is not stripped"
    done
    zcat "$root/usr/share/doc/calvarix-manual/changelog.gz" | head -1 | grep -qF "calvarix-manual ($version)" ||
        fail "the change log's latest entry is not version $version"

    # Every command of calvpdf has its section in the manual page.
    local commands name
    commands=$("$root/usr/bin/calvpdf" --help | sed -n '/^commands:/,/^$/p' | awk 'NF > 0 && $1 != "commands:" { print $1 }')
    [ -n "$commands" ] || fail "calvpdf --help lists no commands"
    for name in $commands; do
        zcat "$root/usr/share/man/man1/calvpdf.1.gz" | grep -qxF ".SS $name" ||
            fail "the manual page of calvpdf lacks the command $name"
    done

    lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
    echo "lintian: no errors"

    # Opening a PDF file as a file manager does: the desktop database of the package's entry, and
    # xdg-open in a session without a desktop of its own.
    update-desktop-database "$root/usr/share/applications"
    grep -q "^application/pdf=.*$app_id.desktop" "$root/usr/share/applications/mimeinfo.cache" ||
        fail "the desktop database does not give application/pdf to $app_id.desktop"
    mkdir -p "$work/files"
    cp "$fixture" "$work/files/手册.pdf"
    local manual=$work/files/手册.pdf
    start_bus
    trap clean_up EXIT
    local session
    session=$(session_env "$work" "$root/usr/share" "$root/usr/bin:/usr/bin:/bin")
    # (strace: which files the reader opens.)
    $session strace -f -e trace=openat -o "$work/opened.log" xdg-open "$manual" >"$work/first.log" 2>&1 &
    local first=$!
    started+=("$first")
    wait_until_shown "$manual" "$first" "$work/first.log"
    echo "xdg-open started the packaged reader with the file"
    # Its data comes from the package's data folder (the working folder holds none).
    opened "$work/opened.log" "$root/usr/share/calvarix-manual/backimg.svg" ||
        fail "the packaged reader did not read $root/usr/share/calvarix-manual/backimg.svg"

    # Again: the start hands over to the reader that shows the file and ends with 0.
    local owner pid
    find_owner
    pid=$owner
    $session xdg-open "$manual" >"$work/second.log" 2>&1 &
    local second=$!
    started+=("$second")
    ends_within_two_minutes "$second" || fail "the second start kept running instead of handing over"
    local status=0
    wait "$second" || status=$?
    [ $status -eq 0 ] || {
        cat "$work/second.log"
        fail "the second xdg-open ended with $status"
    }
    find_owner
    [ "$owner" = "$pid" ] && [ "$(reader_shows "$manual")" = true ] ||
        fail "the first reader no longer shows the file"
    kill -0 "$first" 2>/dev/null || fail "the first reader ended"
    echo "xdg-open of the same file again: handed to the running reader"

    kill -TERM "$pid"
    status=0
    wait "$first" || status=$?
    [ $status -eq 0 ] || {
        cat "$work/first.log"
        fail "the reader ended with $status when asked to quit"
    }
    echo "the packaged reader: started, took a second start, quit cleanly"
}

check_folder() {
    local build=$1 work=$2
    need cmake dbus-daemon dbus-send strace
    [ -x "$build/app/calvarix-manual" ] || fail "build the reader in $build first"
    rm -rf "$work"
    mkdir -p "$work"

    # Installed into one folder, then moved: nothing may point back to where it was installed.
    cmake --install "$build" --prefix "$work/installed" >"$work/install.log" || fail "cmake --install failed"
    cp -a "$work/installed" "$work/moved"
    rm -rf "$work/installed"
    local dir=$work/moved
    [ -f "$dir/share/calvarix-manual/backimg.svg" ] || fail "the folder lacks share/calvarix-manual/backimg.svg"

    # Two manuals beside the program: the newer one is the manual.
    cp "$fixture" "$dir/bin/old.pdf"
    cp "$fixture" "$dir/bin/new.pdf"
    touch -d '2020-01-01 00:00:00' "$dir/bin/old.pdf"
    start_bus
    trap clean_up EXIT
    local session
    session=$(session_env "$work" /usr/share /usr/bin:/bin)
    (cd "$work" && $session strace -f -e trace=openat -o "$work/opened.log" "$dir/bin/calvarix-manual" --page 1 \
        >"$work/reader.log" 2>&1) &
    local reader=$!
    started+=("$reader")
    wait_until_shown "$dir/bin/new.pdf" "$reader" "$work/reader.log"
    [ "$(reader_shows "$dir/bin/old.pdf")" = false ] || fail "the reader shows the older manual"
    echo "the copied folder's reader opened the newest manual beside it"
    opened "$work/opened.log" "$dir/share/calvarix-manual/backimg.svg" ||
        fail "the copied folder's reader did not read $dir/share/calvarix-manual/backimg.svg"

    local owner
    find_owner
    kill -TERM "$owner"
    local status=0
    wait "$reader" || status=$?
    [ $status -eq 0 ] || {
        cat "$work/reader.log"
        fail "the reader ended with $status when asked to quit"
    }
}

case $mode in
desktop) check_desktop ;;
metainfo) check_metainfo ;;
deb) check_deb "$3" "$4" ;;
folder) check_folder "$3" "$4" ;;
*) fail "unknown check $mode" ;;
esac
