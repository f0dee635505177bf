#!/usr/bin/env bash
# Host figures, printed (run on demand, never as a test):
#  - time from process start to the page's first host command, under Xvfb;
#  - size of the program and of the embedded front-end table;
#  - peak memory of the windowless host while it saves a 6 MB file and answers 200 commands;
#  - one publication of a 6.3 MB snapshot through the windowless channel beside the same text
#    handed straight to the command (kestro_bench_canal, built with -DKESTRO_BENCH=ON).
# Usage: bench/hote/mesurer.sh [program]   (default build/host/kestro, or $KESTRO_HOTE)
set -euo pipefail
cd "$(dirname "$0")/../.."
HOTE=${1:-${KESTRO_HOTE:-build/host/kestro}}
DOSSIER_CONSTRUCTION=$(dirname "$HOTE")
TOURS=${TOURS:-5}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"; [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true' EXIT

echo "== Démarrage jusqu'à la première commande de la page (Xvfb, $TOURS tours)"
ecran=:$((90 + RANDOM % 100))
Xvfb "$ecran" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
for i in $(seq 1 "$TOURS"); do
  rm -rf "$tmp/donnees" "$tmp/cache"
  depart=$(date +%s%3N)
  DISPLAY=$ecran XDG_DATA_HOME=$tmp/donnees XDG_CACHE_HOME=$tmp/cache timeout 60 "$HOTE" --test-sonde \
    >"$tmp/sortie" 2>"$tmp/erreurs" || true
  fin=$(date +%s%3N)
  premiere=$(sed -n 's/^PREMIERE_COMMANDE_EPOQUE_MS //p' "$tmp/erreurs" | head -1)
  if [ -n "$premiere" ]; then
    echo "tour $i : première commande à $((premiere - depart)) ms, sonde terminée à $((fin - depart)) ms"
  else
    echo "tour $i : pas de commande reçue ($(head -c 200 "$tmp/sortie"))"
  fi
done

echo "== Tailles"
echo "programme : $(stat -c %s "$HOTE") octets ($(du -h "$HOTE" | cut -f1))"
if [ -x "$DOSSIER_CONSTRUCTION/kestro_generateur_table" ]; then
  "$DOSSIER_CONSTRUCTION/kestro_generateur_table" dist "$tmp/table"
fi
[ -d dist ] && echo "dist/ non compressé : $(du -sb dist | cut -f1) octets"

echo "== Mémoire maximale de l'hôte sans fenêtre"
head -c 4500000 /dev/urandom | base64 -w 76 | tr -d '\n' >"$tmp/contenu"
{
  printf '{"id":0,"commande":"enregistrer_fichier_local","args":{"dossierApp":"Bench","nomFichier":"gros.bin","ouvrirApres":false,"contenuBase64":"'
  cat "$tmp/contenu"
  printf '"}}\n'
  for i in $(seq 1 200); do printf '{"id":%d,"commande":"lire_source_appareil"}\n' "$i"; done
} >"$tmp/entree"
/usr/bin/time -f "pic mémoire : %M Kio, durée : %e s" env USERPROFILE="$tmp/profil" LOCALAPPDATA="$tmp/local" \
  "$HOTE" --sans-fenetre <"$tmp/entree" 2>&1 >"$tmp/reponses" | tail -1
echo "réponses : $(wc -l <"$tmp/reponses"), fichier écrit : $(stat -c %s "$tmp/profil/Documents/Bench/gros.bin") octets"

if [ -x "$DOSSIER_CONSTRUCTION/kestro_bench_canal" ]; then
  echo "== Publication d'un snapshot par le canal sans fenêtre"
  "$DOSSIER_CONSTRUCTION/kestro_bench_canal" "$HOTE"
else
  echo "(kestro_bench_canal absent : construire avec -DKESTRO_BENCH=ON pour la publication par le canal)"
fi
