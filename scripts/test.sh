#!/usr/bin/env bash
# Set-up, the front end's import-order check, build, then the lint and every test: front-end unit
# tests, host tests, end-to-end tests in chromium (every group runs, and the first failure's status ends it).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
source scripts/node.sh
# First, so that an import against the layer order fails before the long build.
echo "== Ordre des imports du front (dependency-cruiser)"
npx depcruise web
# Always a full build, whatever an earlier one left (a fresh clone in CI has none anyway).
KESTRO_MISE_EN_PLACE_FAITE=1 scripts/build.sh
# The two end-to-end lanes start as soon as the build is there, each one file at a time: the files
# that mostly wait on purpose (vitest.e2e.config.ts names them) beside the others. The lint, the
# front end's and the host's tests run meanwhile, on half the processors, then each lane's report
# follows. Those run at a lower priority: on a small machine the lanes' pages and hosts, which
# answer within bounds of their own, come first. A run stopped midway stops its lanes too.
journal_attentes="$(mktemp)"
journal_autres="$(mktemp)"
voie_attentes=""
voie_autres=""
trap 'kill $voie_attentes $voie_autres 2>/dev/null || true; rm -f "$journal_attentes" "$journal_autres"' EXIT
trap 'exit 130' INT TERM
KESTRO_E2E_VOIE=attentes node_modules/.bin/vitest run --config vitest.e2e.config.ts >"$journal_attentes" 2>&1 &
voie_attentes=$!
KESTRO_E2E_VOIE=autres node_modules/.bin/vitest run --config vitest.e2e.config.ts >"$journal_autres" 2>&1 &
voie_autres=$!
moitie=$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))
statut_lint=0
echo "== Lint (ESLint)"
nice -n 10 npx eslint . || statut_lint=$?
statut_front=0
echo "== Tests du front (Vitest)"
nice -n 10 npx vitest run --maxWorkers="$moitie" || statut_front=$?
statut_hote=0
echo "== Tests de l'hôte (CTest)"
(cd build/host && nice -n 10 xvfb-run -a ctest --output-on-failure -j"$moitie") || statut_hote=$?
echo "== Tests de bout en bout (chromium), en cours"
statut_autres=0
wait "$voie_autres" || statut_autres=$?
statut_attentes=0
wait "$voie_attentes" || statut_attentes=$?
echo "== Tests de bout en bout (chromium)"
cat "$journal_autres"
echo "== Tests de bout en bout qui attendent (chromium)"
cat "$journal_attentes"
for statut in "$statut_lint" "$statut_front" "$statut_hote" "$statut_autres" "$statut_attentes"; do
  if [ "$statut" -ne 0 ]; then exit "$statut"; fi
done
