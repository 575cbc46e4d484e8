#!/usr/bin/env bash
# Writes the manual page of calvpdf to stdout from the program's own help: the list of commands
# and each command's "--help". Usage: calvpdf-man.sh PATH-TO-CALVPDF VERSION
set -euo pipefail
program=$1
version=$2

# roff: backslashes and minus signs escaped, a line starting with a dot or quote guarded.
escape() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }

commands=$("$program" --help | sed -n '/^commands:/,/^$/p' | awk 'NF > 0 && $1 != "commands:" { print $1 }')
[ -n "$commands" ] || { echo "calvpdf-man.sh: $program lists no commands" >&2; exit 1; }

cat <<HEAD
.TH CALVPDF 1 "December 2026" "calvpdf $version" "User Commands"
.SH NAME
calvpdf \\- the PDF engine of the Calvarix manual reader from the command line
.SH SYNOPSIS
.B calvpdf
.I COMMAND
.RI [ ARGS ...]
.br
.B calvpdf
.I COMMAND
.B \\-\\-help
.br
.B calvpdf \\-\\-help
.SH DESCRIPTION
.B calvpdf
reads, draws, searches and writes PDF documents with the same engine as
.BR calvarix\\-manual (1),
for scripts, tests and comparisons.
Each command takes the document first; commands that write take an input and an output file,
and replace the output only when it is complete.
An encrypted document is opened with
.BI \\-\\-password " PW"
(the user or the owner password).
Page lists such as
.I 1,3,5\\-9
select pages (1 is the first page).
.SH COMMANDS
HEAD

for name in $commands; do
    help=$("$program" "$name" --help)
    usage=$(printf '%s\n' "$help" | sed -n '1s/^usage: calvpdf //p')
    summary=$(printf '%s\n' "$help" | sed -n '2p')
    details=$(printf '%s\n' "$help" | sed -n '4,$p')
    printf '.SS %s\n' "$name"
    printf '.B calvpdf\n'
    printf '%s\n' "$usage" | escape
    printf '.PP\n'
    printf '%s\n' "$summary" | escape
    if [ -n "$details" ]; then
        printf '.PP\n.nf\n'
        printf '%s\n' "$details" | escape
        printf '.fi\n'
    fi
done

cat <<TAIL
.SH EXIT STATUS
.TP
.B 0
Success.
.TP
.B 1
A document error: the file cannot be read, the password is wrong, or the command cannot do
what was asked with this document (one line on standard error).
.B calvpdf find
also exits with 1 when nothing matches.
.TP
.B 2
Bad usage: the message and the command's usage on standard error.
.SH SEE ALSO
.BR calvarix\\-manual (1)
TAIL
