#!/usr/bin/env bash
# Set-up, build, then start the application window. When the content stamp of what a build is made
# from (scripts/empreinte-construction.sh) is the one the last successful build recorded and its
# outputs are there, nothing changed since a set-up and a build that went through: both are
# skipped, and reopening the application takes the time the host alone takes.
set -euo pipefail
cd "$(dirname "$0")/.."
derniere=$(cat build/empreinte-construction 2>/dev/null || true)
actuelle=$(scripts/empreinte-construction.sh 2>/dev/null || true)
if [ -n "$actuelle" ] && [ "$actuelle" = "$derniere" ] && [ -f dist/index.html ] && [ -x build/host/kestro ]; then
  echo "Rien n'a changé depuis la dernière construction : démarrage sans reconstruire." >&2
else
  # On standard error: with --sans-fenetre, standard output is the host's JSON channel.
  scripts/setup.sh >&2
  KESTRO_MISE_EN_PLACE_FAITE=1 scripts/build.sh >&2
fi
exec build/host/kestro "$@"
