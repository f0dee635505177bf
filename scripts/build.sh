#!/usr/bin/env bash
# Builds the front end into dist/, then the host (which embeds dist/) into build/host, after the
# set-up (scripts/setup.sh), so that it works on a fresh clone too; scripts/start.sh and
# scripts/test.sh, which have just run the set-up, say so with KESTRO_MISE_EN_PLACE_FAITE=1.
# The update verification keys are a build setting (KESTRO_CLES_PUBLIQUES_MAJ): see the README.
# A successful build records the content stamp of its inputs in build/empreinte-construction, by
# which scripts/start.sh knows that nothing changed since.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${KESTRO_MISE_EN_PLACE_FAITE:-}" = 1 ] || scripts/setup.sh
source scripts/node.sh
# Taken before building: a file edited while the build runs leaves the stamp out of date. An
# unreadable key file gives none; the front end's build then says what is wrong.
empreinte=$(scripts/empreinte-construction.sh 2>/dev/null || true)
mkdir -p build
rm -f build/empreinte-construction
npm run --silent build
cmake -S host -B build/host -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/host -j"$(nproc)"
[ -z "$empreinte" ] || echo "$empreinte" > build/empreinte-construction
