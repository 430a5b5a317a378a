#!/bin/sh
# write-status.sh: writes one status record into print2LCD.txt for lcd-panel to show.
#
#     write-status.sh INK PAPER WAITING STATE NAME [FOLDER]
#
# The record goes to a new temporary file in FOLDER (default: the working folder), which is
# then renamed over print2LCD.txt. A rename replaces the file in one step, so the panel sees
# either the old record or the new one, whole; a file rewritten in place could be caught
# half-written and shown as a record cut short. There is no sync before the rename: the panel
# reads through the page cache, and a stale status after a power loss is replaced by the next
# write anyway.
#
# Values the file format cannot carry are refused with exit status 2, and the file is left
# as it was: numbers must be decimal integers within signed 32 bits, and the name one word of
# 1 to 7 bytes with no whitespace. A folder, or a link to one, in the file's place is refused
# with exit status 1, as is a folder that cannot be written to. Messages show every control
# character of a value escaped.
set -eu
# Bytes, not characters: the name's limit is 7 bytes, and whitespace is the C locale's.
LC_ALL=C
export LC_ALL

refuse() {
    printf 'write-status.sh: %s\n' "$1" >&2
    exit 2
}

fail() {
    printf 'write-status.sh: %s\n' "$1" >&2
    exit 1
}

# Prints its argument with every control character written as a backslash and three octal
# digits (a backslash itself as two), so that a value shown in a message cannot drive the
# terminal: C0, DEL, and C1 in its UTF-8 form, C2 80 to C2 9F.
escaped() {
    printf '%s' "$1" | od -An -v -tu1 | awk '
        { for (i = 1; i <= NF; i++) bytes[n++] = $i + 0 }
        END {
            for (i = 0; i < n; i++) {
                b = bytes[i]
                if (b < 32 || b == 127) {
                    printf "\\%03o", b
                } else if (b == 194 && i + 1 < n && bytes[i + 1] >= 128 && bytes[i + 1] <= 159) {
                    printf "\\%03o\\%03o", b, bytes[i + 1]
                    i++
                } else if (b == 92) {
                    printf "\\\\"
                } else {
                    printf "%c", b
                }
            }
        }'
}

# Prints the number without a plus sign or leading zeros; refuses what the panel cannot read.
number() {
    item=$1
    text=$2
    sign=
    case $text in
    [+-]*) sign=${text%"${text#?}"} digits=${text#?} ;;
    *) digits=$text ;;
    esac
    case $digits in
    '' | *[!0-9]*) refuse "$item must be a decimal integer within signed 32 bits, not '$(escaped "$text")'" ;;
    esac
    while :; do
        case $digits in
        0?*) digits=${digits#0} ;;
        *) break ;;
        esac
    done
    limit=2147483647
    [ "$sign" = - ] && limit=2147483648
    if [ ${#digits} -gt 10 ] || [ "$digits" -gt "$limit" ]; then
        refuse "$item must be a decimal integer within signed 32 bits, not '$(escaped "$text")'"
    fi
    [ "$sign" = - ] && [ "$digits" != 0 ] && digits=-$digits
    printf '%s\n' "$digits"
}

if [ $# -eq 1 ] && [ "$1" = --help ]; then
    cat <<'EOF'
Usage: write-status.sh INK PAPER WAITING STATE NAME [FOLDER]
Write one status record into FOLDER/print2LCD.txt (default: the working folder) for
lcd-panel to show. The file is replaced whole, by rename.

  INK PAPER WAITING STATE  decimal integers within signed 32 bits, in the file's
                           order: ink first, though the panel shows paper above ink
  NAME                     the user: one word of 1 to 7 bytes, no whitespace
  FOLDER                   where the panel runs; it must exist

Exit status: 0 written; 1 the file could not be written; 2 a value refused or a
wrong count of arguments.
EOF
    exit 0
fi
[ $# -eq 5 ] || [ $# -eq 6 ] ||
    { echo 'usage: write-status.sh INK PAPER WAITING STATE NAME [FOLDER]' >&2; exit 2; }

record=$(
    number INK "$1"
    number PAPER "$2"
    number WAITING "$3"
    number STATE "$4"
) || exit 2
name=$5
bad_name="NAME must be one word of 1 to 7 bytes without whitespace, not '$(escaped "$name")'"
case $name in
'' | *[[:space:]]*) refuse "$bad_name" ;;
esac
[ ${#name} -le 7 ] || refuse "$bad_name"
folder=${6:-.}
shown=$(escaped "$folder")
# A folder named like an option must not be taken for one.
case $folder in
-*) folder=./$folder ;;
esac

# mv would move the new file into a folder in the file's place, or into the folder a link
# there leads to, and report success.
[ ! -d "$folder/print2LCD.txt" ] ||
    fail "'$shown/print2LCD.txt' is a folder or a link to one; the status file was not written"

# The tools' own messages would show the folder's name as it is, so they are replaced.
tmp=$(mktemp "$folder/.print2LCD.txt.XXXXXX" 2>/dev/null) ||
    fail "cannot create a file in '$shown'"
trap 'rm -f "$tmp"' EXIT
trap 'exit 130' INT TERM
# mktemp makes the file readable by its owner only; the panel may run as another user, so
# give it the mode any newly created file would get (chmod without "who" honours the umask).
{ chmod =rw "$tmp" && printf '%s\n%s\n' "$record" "$name" >"$tmp"; } 2>/dev/null ||
    fail "cannot write a file in '$shown'"
mv -f "$tmp" "$folder/print2LCD.txt" 2>/dev/null || fail "cannot replace '$shown/print2LCD.txt'"
trap - EXIT
