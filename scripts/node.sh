# Sourced by the scripts: when the set-up installed a Node.js into the checkout (the machine's own
# being too old for the build tools), it comes first on PATH. The machine's own is left alone.
KESTRO_DOSSIER_NODE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.outils/node"
if [ -x "$KESTRO_DOSSIER_NODE/node_modules/.bin/node" ]; then
  case ":$PATH:" in
    *":$KESTRO_DOSSIER_NODE/node_modules/.bin:"*) ;;
    *) export PATH="$KESTRO_DOSSIER_NODE/node_modules/.bin:$PATH" ;;
  esac
fi
