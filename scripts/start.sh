#!/usr/bin/env bash
# Set-up, build, then start the application window. The build is skipped when the content stamp of
# its inputs (scripts/empreinte-construction.sh) is the one the last successful build recorded and
# its outputs are there: reopening the application then takes the time the host alone takes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
source scripts/node.sh
derniere=$(cat build/empreinte-construction 2>/dev/null || true)
actuelle=$(scripts/empreinte-construction.sh 2>/dev/null || true)
if [ -n "$actuelle" ] && [ "$actuelle" = "$derniere" ] && [ -f dist/index.html ] && [ -x build/host/kestro ]; then
  echo "Rien n'a changé depuis la dernière construction : démarrage sans reconstruire." >&2
else
  KESTRO_MISE_EN_PLACE_FAITE=1 scripts/build.sh
fi
exec build/host/kestro "$@"
