#!/bin/sh
# Renders every manual page with groff (all warnings on) and with man, and
# fails on any warning; checks that each program has a page of its own with
# the sections a reader looks for, that the overview page kestrelsuite(7)
# names every program, and that whatis and apropos find the pages once
# mandb has indexed them (a NAME line mandb cannot read hides a page).
#
# usage: manpages_test.sh MANDIR PROGRAM...
# Ends with 77 (skipped) where groff or man-db is missing.
set -u
mandir=$1
shift
failures=0
for tool in groff man mandb whatis apropos; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is not installed (packages groff-base, man-db)"; exit 77; }
done

top=$(mktemp -d) || exit 1
trap 'rm -rf "$top"' EXIT
errors=$top/errors

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for page in "$mandir"/*.[1-9]; do
    if ! groff -man -Tutf8 -ww -z "$page" 2>"$errors" || [ -s "$errors" ]; then
        fail "groff on $page:"
        cat "$errors"
    fi
    if ! MANPAGER=cat man --warnings -l "$page" >/dev/null 2>"$errors" || [ -s "$errors" ]; then
        fail "man on $page:"
        cat "$errors"
    fi
done

for program in "$@"; do
    page=$mandir/$program.1
    if [ ! -f "$page" ]; then
        fail "$program has no page"
        continue
    fi
    grep -q "^$program \\\\- " "$page" || fail "$page: NAME does not begin with \"$program \\-\""
    for section in SYNOPSIS DESCRIPTION FILES "EXIT STATUS" "POSIX DIFFERENCES" EXAMPLE; do
        grep -qx "\\.SH \"*$section\"*" "$page" || fail "$page: no section $section"
    done
    sed -n '/^\.SH "*SEE ALSO/,$p' "$mandir/kestrelsuite.7" | grep -qx "\\.BR $program (1),*" ||
        fail "kestrelsuite.7: SEE ALSO does not name $program(1)"
done

# Indexed as an installed system indexes them: every page by its name and
# the suite by a word, each with the description of its NAME line (mandb
# files a page whose NAME it cannot read as "(unknown subject)").
for page in "$mandir"/*.[1-9]; do
    section=${page##*.}
    mkdir -p "$top/man/man$section"
    cp "$page" "$top/man/man$section/"
done
if ! mandb -q "$top/man" >"$errors" 2>&1; then
    fail "mandb:"
    cat "$errors"
fi
for page in "$mandir"/*.[1-9]; do
    name=$(basename "$page")
    whatis -l -M "$top/man" "${name%.*}" | grep "^${name%.*} (${name##*.}) *- " |
        grep -qv '(unknown subject)' || fail "whatis does not find ${name%.*}(${name##*.})"
done
apropos -l -M "$top/man" kestrel | grep '^kestrelsuite (7) *- ' | grep -qv '(unknown subject)' ||
    fail "apropos kestrel does not find kestrelsuite(7)"

[ "$failures" -eq 0 ] || exit 1
echo "rendered and indexed without warnings: $(ls "$mandir"/*.[1-9] | wc -l) pages"
