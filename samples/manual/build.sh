#!/usr/bin/env bash
# Rebuilds the sample manual PDF from its HTML source (needs LibreOffice Writer:
# apt-get install -y --no-install-recommends libreoffice-writer-nogui).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
python3 "$here/source/make_manual.py"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
soffice --headless -env:UserInstallation=file://$tmp/profile --infilter="HTML (StarWriter)" \
  --convert-to 'pdf:writer_pdf_Export:{"ExportBookmarks":{"type":"boolean","value":"true"}}' \
  --outdir "$tmp" "$here/source/manual.html" >/dev/null
cp "$tmp/manual.pdf" "$here/CalvarixV2025-用户手册.pdf"
echo "wrote $here/CalvarixV2025-用户手册.pdf"
