#!/bin/sh
# with-cups.sh [--stopped | --no-default] [--paper NAME | --users-paper NAME] [--whole-sheet]
#              [--users-option NAME=VALUE]... [--server-option NAME=VALUE]... [--timeout SECONDS]
#              COMMAND [ARGS...]
# Runs COMMAND against a private CUPS server whose default printer is a cups-pdf
# queue writing into a folder of this run; the folder is passed to COMMAND in
# BRIVNA_PDF_OUT. The queue's pages have printable areas smaller than the sheet, as a
# real printer's margins (in pt from the sheet's bottom left corner: A4 18 24 577 818,
# Letter 18 36 594 780, A5 14 30 401 581), so that a page placed from the paper's
# corner instead of the printable area's shows; with --whole-sheet the printable area is
# the whole sheet, as cups-pdf's own page description has it (BRIVNA_CUPS_AREA is
# "margins" or "whole-sheet"). Its default paper is A4; with --paper the PPD page size
# NAME (Letter, A5), set as an administrator sets it with lpadmin; with --users-paper
# the user's own default paper NAME for the queue, set with lpoptions. The paper's name
# is in BRIVNA_CUPS_PAPER. Each --users-option is set as the user's own option for the
# queue (lpoptions -o NAME=VALUE), each --server-option as the queue's default on the
# server (lpadmin -o NAME-default=VALUE); they are in BRIVNA_CUPS_USERS_OPTIONS and
# BRIVNA_CUPS_SERVER_OPTIONS, blank-separated. The spool folder, where the server keeps
# each job file as it was sent, is in BRIVNA_CUPS_SPOOL, the queue's name in
# BRIVNA_CUPS_QUEUE, the server's socket in BRIVNA_CUPS_SOCKET (and CUPS_SERVER) and
# what was set up in BRIVNA_CUPS_STATE: "running", with --no-default "no-default" (the
# queue is not the default printer), with --stopped "stopped" (the server is set up,
# then stopped before COMMAND runs). COMMAND is stopped after SECONDS (150 unless
# --timeout gives them), below the caller's own time limit, so that the server, its
# queue configuration and the folder are still removed afterwards. Exit status 77
# (skipped) when cupsd is not installed.
set -u

STATE=running
PAPER=A4
USERS_PAPER=""
AREA=margins
USERS_OPTIONS=""
SERVER_OPTIONS=""
LIMIT=150
while :; do
    case "${1-}" in
        --stopped) STATE=stopped; shift ;;
        --no-default) STATE=no-default; shift ;;
        --paper) PAPER=${2-}; shift 2 || exit 1 ;;
        --users-paper) USERS_PAPER=${2-}; shift 2 || exit 1 ;;
        --whole-sheet) AREA=whole-sheet; shift ;;
        --users-option) USERS_OPTIONS="${USERS_OPTIONS:+$USERS_OPTIONS }${2-}"; shift 2 || exit 1 ;;
        --server-option) SERVER_OPTIONS="${SERVER_OPTIONS:+$SERVER_OPTIONS }${2-}"; shift 2 || exit 1 ;;
        --timeout) LIMIT=${2-}; shift 2 || exit 1 ;;
        *) break ;;
    esac
done

CUPSD=/usr/sbin/cupsd
PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
if [ ! -x "$CUPSD" ] || [ ! -x /usr/lib/cups/backend/cups-pdf ] || [ ! -f "$PPD" ]; then
    echo "with-cups: cupsd or cups-pdf not installed, skipping" >&2
    exit 77
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "with-cups: must run as root (cupsd and the cups-pdf backend)" >&2
    exit 1
fi

WORK=$(mktemp -d /tmp/brivna-cups.XXXXXX) || exit 1
QUEUE="BrivnaPdf$$"
# cups-pdf reads a queue's own configuration from /etc/cups/cups-pdf-QUEUE.conf.
QUEUE_CONF="/etc/cups/cups-pdf-$QUEUE.conf"
CUPSD_PID=""

cleanup() {
    if [ -n "$CUPSD_PID" ]; then
        kill "$CUPSD_PID" 2>/dev/null
        wait "$CUPSD_PID" 2>/dev/null
    fi
    rm -f "$QUEUE_CONF"
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

mkdir -p "$WORK/conf/ppd" "$WORK/spool/tmp" "$WORK/cache" "$WORK/state" "$WORK/log" \
         "$WORK/out" "$WORK/home"
chmod 755 "$WORK"
chmod 1777 "$WORK/out" "$WORK/spool/tmp"

cat > "$WORK/conf/cupsd.conf" <<CONF
LogLevel warn
PreserveJobFiles Yes
Listen $WORK/cups.sock
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
cat > "$WORK/conf/cups-files.conf" <<CONF
ServerRoot $WORK/conf
RequestRoot $WORK/spool
TempDir $WORK/spool/tmp
CacheDir $WORK/cache
StateDir $WORK/state
ErrorLog $WORK/log/error_log
AccessLog $WORK/log/access_log
PageLog $WORK/log/page_log
SystemGroup root
CONF
cat > "$QUEUE_CONF" <<CONF
Out $WORK/out
AnonDirName $WORK/out
UserUMask 0022
Grp root
CONF

# The queue's filters run as the unprivileged user lp, and the pdftocairo renderer
# takes its scratch file in /tmp whatever TMPDIR says (tmpfile(3)): where /tmp is not
# writable by everyone (seen on container machines) every job fails in its filters.
# So the server runs in a mount namespace of its own, in which /tmp is this run's
# folder "root", writable by everyone, and this run's folder keeps its path through a
# bind mount, so that the socket and the files are the same on both sides. Without
# namespaces (a container that forbids them) the system's /tmp must do.
mkdir "$WORK/root" "$WORK/root/${WORK#/tmp/}" && chmod 1777 "$WORK/root" || exit 1
if unshare -m --propagation private true 2>/dev/null; then
    # unshare and sh exec in turn, so that $! is the server's own process.
    setsid unshare -m --propagation private sh -c '
        mount --bind "$1" "$1/root/${1#/tmp/}" && mount --rbind "$1/root" /tmp || exit 1
        shift
        exec "$@"' sh "$WORK" "$CUPSD" -f -c "$WORK/conf/cupsd.conf" -s "$WORK/conf/cups-files.conf" &
elif [ -n "$(find /tmp -maxdepth 0 -perm -1777)" ]; then
    setsid "$CUPSD" -f -c "$WORK/conf/cupsd.conf" -s "$WORK/conf/cups-files.conf" &
else
    echo "with-cups: /tmp is not writable by everyone and no mount namespace may be made" >&2
    exit 1
fi
CUPSD_PID=$!

if [ "$AREA" = whole-sheet ]; then
    cp "$PPD" "$WORK/margins.ppd" || exit 1
    grep -q '^\*ImageableArea A4/A4: "0 0 595 842"' "$WORK/margins.ppd" || exit 1
else
    # A4 6.35 mm from the left and 8.47 mm from the top of the sheet, Letter 6.35 mm and
    # 4.23 mm, A5 4.94 mm and 4.94 mm (7.06 mm from the right, 10.58 mm from the bottom).
    sed -e 's|^\*ImageableArea A4/A4: .*|*ImageableArea A4/A4: "18 24 577 818"|' \
        -e 's|^\*ImageableArea Letter/US Letter: .*|*ImageableArea Letter/US Letter: "18 36 594 780"|' \
        -e 's|^\*ImageableArea A5/A5: .*|*ImageableArea A5/A5: "14 30 401 581"|' \
        "$PPD" > "$WORK/margins.ppd" || exit 1
    for area in 'A4/A4: "18 24 577 818"' 'Letter/US Letter: "18 36 594 780"' 'A5/A5: "14 30 401 581"'; do
        grep -q "^\*ImageableArea $area" "$WORK/margins.ppd" || exit 1
    done
fi

export CUPS_SERVER="$WORK/cups.sock"
i=0
# lpstat -r exits 0 even when no scheduler answers: its words tell.
until lpstat -r 2>/dev/null | grep -q 'is running'; do
    i=$((i + 1))
    if [ $i -gt 100 ] || ! kill -0 "$CUPSD_PID" 2>/dev/null; then
        echo "with-cups: cupsd did not start" >&2
        cat "$WORK/log/error_log" >&2 2>/dev/null
        exit 1
    fi
    sleep 0.1
done

# The pdftocairo renderer keeps real fonts in the PDF, so pdftotext can read it.
lpadmin -p "$QUEUE" -v "cups-pdf:/$QUEUE" -E -P "$WORK/margins.ppd" \
        -o pdftops-renderer-default=pdftocairo || exit 1
if [ "$PAPER" != A4 ]; then
    lpadmin -p "$QUEUE" -o "PageSize=$PAPER" || exit 1
fi
for option in $SERVER_OPTIONS; do
    lpadmin -p "$QUEUE" -o "${option%%=*}-default=${option#*=}" || exit 1
done
grep -q "^\*DefaultPageSize: $PAPER\$" "$WORK/conf/ppd/$QUEUE.ppd" || {
    echo "with-cups: the queue's default paper is not $PAPER" >&2
    exit 1
}
if [ "$STATE" != no-default ]; then
    lpadmin -d "$QUEUE" || exit 1
fi
if [ "$STATE" = stopped ]; then
    kill "$CUPSD_PID"
    wait "$CUPSD_PID" 2>/dev/null
    CUPSD_PID=""
    if lpstat -r 2>/dev/null | grep -q 'is running'; then
        echo "with-cups: cupsd did not stop" >&2
        exit 1
    fi
fi

export HOME="$WORK/home"
if [ -n "$USERS_PAPER" ]; then
    lpoptions -p "$QUEUE" -o "media=$USERS_PAPER" >/dev/null || exit 1
    PAPER=$USERS_PAPER
fi
for option in $USERS_OPTIONS; do
    lpoptions -p "$QUEUE" -o "$option" >/dev/null || exit 1
done
export BRIVNA_PDF_OUT="$WORK/out"
export BRIVNA_CUPS_PPD="$WORK/conf/ppd/$QUEUE.ppd"
export BRIVNA_CUPS_SPOOL="$WORK/spool"
export BRIVNA_CUPS_QUEUE="$QUEUE"
export BRIVNA_CUPS_STATE="$STATE"
export BRIVNA_CUPS_PAPER="$PAPER"
export BRIVNA_CUPS_AREA="$AREA"
export BRIVNA_CUPS_USERS_OPTIONS="$USERS_OPTIONS"
export BRIVNA_CUPS_SERVER_OPTIONS="$SERVER_OPTIONS"
export BRIVNA_CUPS_SOCKET="$CUPS_SERVER"
# Bounded here, below the test's own time limit, so that the clean-up always runs.
timeout "$LIMIT" "$@"
rc=$?
if [ $rc -ne 0 ] && [ -f "$WORK/log/error_log" ]; then
    echo "with-cups: cupsd error log:" >&2
    cat "$WORK/log/error_log" >&2
fi
exit $rc
