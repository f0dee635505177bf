#!/usr/bin/env bash
# Builds the front end into dist/, then the host (which embeds dist/) into build/host.
# The update verification keys are a build setting (KESTRO_CLES_PUBLIQUES_MAJ): see the README.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node.sh
npm run --silent build
cmake -S host -B build/host -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/host -j"$(nproc)"
