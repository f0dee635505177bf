#!/usr/bin/env bash
# Prints the content stamp of what a build is made from: every file of the front end, the host and
# the scripts, the package and build settings (lock file included), and the update keys given to
# the build (the variables and the key file's content). Contents, not dates: a file touched but
# unchanged keeps the stamp, any edited byte changes it. Fails, printing nothing, when the key file
# named cannot be read (the build then says why).
set -euo pipefail
cd "$(dirname "$0")/.."

fichiers() {
  find web host scripts -type f ! -path 'host/context/generated/*' ! -name '*.log' -print0
  local f
  for f in package.json package-lock.json vite.config.ts tsconfig*.json; do
    [ ! -e "$f" ] || printf '%s\0' "$f"
  done
}

cles_fichier=""
if [ -n "${KESTRO_CLES_PUBLIQUES_MAJ_FICHIER:-}" ]; then
  cles_fichier=$(sha256sum < "$KESTRO_CLES_PUBLIQUES_MAJ_FICHIER" | cut -d' ' -f1)
fi

contenus=$(fichiers | LC_ALL=C sort -z | xargs -0 sha256sum)
empreinte=$({
  printf '%s\n' "$contenus"
  printf 'KESTRO_CLES_PUBLIQUES_MAJ=%s\n' "${KESTRO_CLES_PUBLIQUES_MAJ:-}"
  printf 'KESTRO_CLES_PUBLIQUES_MAJ_FICHIER=%s %s\n' "${KESTRO_CLES_PUBLIQUES_MAJ_FICHIER:-}" "$cles_fichier"
} | sha256sum | cut -d' ' -f1)
echo "$empreinte"
