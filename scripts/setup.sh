#!/usr/bin/env bash
# Installs what building and testing KESTRO needs on Debian 12, only what is missing, then the
# front end's packages from the committed lock file. Safe to run again and again.
set -euo pipefail
cd "$(dirname "$0")/.."

paquets=(g++ cmake make pkg-config nodejs npm libwebkit2gtk-4.1-dev nlohmann-json3-dev libssl-dev
  libicu-dev libbrotli-dev libgtest-dev curl chromium xvfb xauth xdg-utils)
manquants=()
for p in "${paquets[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || manquants+=("$p")
done
# Node.js and npm may come from elsewhere than Debian: keep them when they work.
if command -v node >/dev/null && command -v npm >/dev/null; then
  manquants=("${manquants[@]/nodejs}"); manquants=("${manquants[@]/npm}")
fi
read -r -a manquants <<<"${manquants[*]}"
if ((${#manquants[@]})); then
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${manquants[@]}"
fi

# npm ci only when the lock file changed since the last install.
empreinte=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ "$(cat node_modules/.kestro-lock 2>/dev/null)" != "$empreinte" ]; then
  npm ci --no-audit --no-fund
  echo "$empreinte" > node_modules/.kestro-lock
fi
