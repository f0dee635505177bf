#!/usr/bin/env bash
# Set-up, the front end's import-order and lint checks, build, then every test: front-end unit
# tests, host tests, end-to-end tests in chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
source scripts/node.sh
# First, so that an import against the layer order or a lint fault fails before the long build.
echo "== Ordre des imports du front (dependency-cruiser)"
npx depcruise web
echo "== Lint (ESLint)"
npx eslint .
# Always a full build, whatever an earlier one left (a fresh clone in CI has none anyway).
KESTRO_MISE_EN_PLACE_FAITE=1 scripts/build.sh
echo "== Tests du front (Vitest)"
npx vitest run
echo "== Tests de l'hôte (CTest)"
(cd build/host && xvfb-run -a ctest --output-on-failure -j"$(nproc)")
echo "== Tests de bout en bout (chromium)"
# Two lanes at once: the files that mostly wait on purpose (vitest.e2e.config.ts names them) beside
# the others, each lane one file at a time. The waiting lane's report follows the other's.
journal_attentes="$(mktemp)"
KESTRO_E2E_VOIE=attentes npx vitest run --config vitest.e2e.config.ts >"$journal_attentes" 2>&1 &
voie_attentes=$!
statut_autres=0
KESTRO_E2E_VOIE=autres npx vitest run --config vitest.e2e.config.ts || statut_autres=$?
statut_attentes=0
wait "$voie_attentes" || statut_attentes=$?
echo "== Tests de bout en bout qui attendent (chromium)"
cat "$journal_attentes"
rm -f "$journal_attentes"
exit $(( statut_autres != 0 ? statut_autres : statut_attentes ))
