#!/bin/sh
# Creates a temporary embedded database and runs every schema file in order,
# failing on the first error. Options:
#   --keep   leave the database in place and print its path
#   --test   also run the logic checks of tests/ (each raises on a wrong result)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
isql=${ISQL:-$(command -v isql-fb || command -v isql || true)}
[ -n "$isql" ] || { echo "check.sh: isql-fb not found" >&2; exit 2; }
keep=0; test=0
for a in "$@"; do
    case "$a" in
        --keep) keep=1 ;;
        --test) test=1 ;;
        *) echo "usage: check.sh [--keep] [--test]" >&2; exit 2 ;;
    esac
done
# The embedded engine's lock files go to a per-user folder, never into the
# server's own lock folder.
export FIREBIRD_LOCK="${FIREBIRD_LOCK:-/tmp/zelvora-firebird-$(id -u)}"
mkdir -p "$FIREBIRD_LOCK"
tmp=$(mktemp -d)
cleanup() { if [ $keep -eq 1 ]; then echo "database kept: $tmp/zel.fdb"; else rm -rf "$tmp"; fi; }
trap cleanup EXIT
db="$tmp/zel.fdb"

# run FILE: runs one script, stopping at its first error (-b); isql's exit status
# is not reliable for every error, so its output is checked too.
run() {
    if ! "$isql" -q -b -user SYSDBA -ch UTF8 -i "$1" "$db" >"$tmp/out" 2>&1 \
       || grep -q "Statement failed\|SQLSTATE" "$tmp/out"; then
        return 1
    fi
    return 0
}

printf "CREATE DATABASE '%s' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;\n" "$db" > "$tmp/create.sql"
"$isql" -q -b -user SYSDBA -i "$tmp/create.sql" >"$tmp/out" 2>&1 || { cat "$tmp/out" >&2; exit 1; }
for f in "$here"/[0-9][0-9]_*.sql "$here"/bil_layout.sql; do
    if ! run "$f"; then
        echo "check.sh: FAILED in $(basename "$f")" >&2
        cat "$tmp/out" >&2
        exit 1
    fi
done

if [ $test -eq 1 ]; then
    if ! run "$here/tests/logic.sql"; then
        echo "check.sh: FAILED in tests/logic.sql" >&2
        cat "$tmp/out" >&2
        exit 1
    fi
    if run "$here/tests/cycle.sql" || ! grep -q "E_DISTINTA_CICLICA" "$tmp/out"; then
        echo "check.sh: tests/cycle.sql did not stop on the cyclic bill" >&2
        cat "$tmp/out" >&2
        exit 1
    fi
    echo "check.sh: logic checks passed"
fi

"$isql" -q -user SYSDBA -ch UTF8 "$db" <<'SQL' | grep -v '^$'
SET HEADING OFF;
SELECT 'tables ' || COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL;
SELECT 'views ' || COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NOT NULL;
SELECT 'procedures ' || COUNT(*) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;
SELECT 'triggers ' || COUNT(*) FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;
SELECT 'generators ' || COUNT(*) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;
SELECT 'version ' || VARIE FROM APP WHERE ID = 41;
SQL
echo "check.sh: OK"
