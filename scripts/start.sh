#!/usr/bin/env bash
# Set-up, build, then start the application window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
source scripts/node.sh
scripts/build.sh
exec build/host/kestro "$@"
