#!/usr/bin/env bash
# Installs what building and testing KESTRO needs on Debian 12, only what is missing, then the
# front end's packages from the committed lock file. Safe to run again and again.
set -euo pipefail
cd "$(dirname "$0")/.."

# clang and its runtime build the request reader's fuzz target, which the tests run for a minute.
# poppler-utils reads the produced PDFs back in the tests (pdfinfo, pdftotext).
paquets=(g++ cmake make pkg-config libwebkit2gtk-4.1-dev nlohmann-json3-dev libssl-dev libicu-dev
  libbrotli-dev zlib1g-dev libgtest-dev clang libclang-rt-14-dev curl chromium xvfb xauth xdg-utils poppler-utils)
# Node.js and npm may come from elsewhere than Debian: keep them when they are there.
command -v node >/dev/null || paquets+=(nodejs)
command -v npm >/dev/null || paquets+=(npm)

# One query for the whole list (one per package costs a second at every start); a package dpkg
# does not know is absent from its answer.
installes=$(dpkg-query -W -f='${Package} ${Status}\n' "${paquets[@]}" 2>/dev/null | awk '/ install ok installed$/ {print $1}' || true)
manquants=()
for p in "${paquets[@]}"; do
  [[ $'\n'$installes$'\n' == *$'\n'"$p"$'\n'* ]] || manquants+=("$p")
done
if ((${#manquants[@]})); then
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${manquants[@]}"
fi

# The front end's build tools need Node.js 20.19 or later: an older one on PATH gets a current one
# installed into the checkout, which every script then takes first (scripts/node.sh).
scripts/installer-node.sh
source scripts/node.sh

# npm ci only when the lock file changed since the last install.
empreinte=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ "$(cat node_modules/.kestro-lock 2>/dev/null)" != "$empreinte" ]; then
  npm ci --no-audit --no-fund
  echo "$empreinte" > node_modules/.kestro-lock
fi
