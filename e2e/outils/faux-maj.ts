// Test helpers: the maker's update service as the windowless host reaches it, through stand-ins
// put first on its PATH. The stand-in HTTPS client serves "manifeste.json" of a folder (then a
// line feed and 200, as curl's -w prints), or with -o copies its "installeur" to the asked path;
// the stand-in opener opens nothing. Both record every call; nothing reaches the network.
import { existsSync } from 'node:fs';
import { chmod, mkdtemp, readFile, rm, symlink, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const FAUX_XDG_OPEN = new URL('../../host/tests/faux/xdg-open', import.meta.url).pathname;

// FAUX_MAJ_DELAI, when set, is how long (in seconds) the service takes to answer, as on a slow link.
const FAUX_CURL = `#!/bin/sh
PATH=/usr/bin:/bin
{ echo "curl"; for a in "$@"; do printf '%s\\n' "$a"; done; echo "--fin--"; } >> "$FAUX_JOURNAL"
sortie=""
prendre=0
for a in "$@"; do
  if [ "$prendre" = 1 ]; then sortie="$a"; prendre=0; fi
  [ "$a" = "-o" ] && prendre=1
done
[ -n "$FAUX_MAJ_DELAI" ] && sleep "$FAUX_MAJ_DELAI"
if [ -n "$sortie" ]; then cat "$FAUX_MAJ_DOSSIER/installeur" > "$sortie"; exit 0; fi
cat "$FAUX_MAJ_DOSSIER/manifeste.json"
printf '\\n200'
`;

export interface FauxServiceMaj {
  /** The folder holding the stand-ins, "manifeste.json" and "installeur". */
  dossier: string;
  /** The host's environment that puts the stand-ins first. */
  env: Record<string, string>;
  /** The recorded calls of one stand-in, each as its argument list. */
  appels(programme: 'curl' | 'xdg-open'): Promise<string[][]>;
  fermer(): Promise<void>;
}

/** The stand-ins in a fresh folder; `delaiSecondes`: the time the service takes to answer. */
export async function preparerFauxServiceMaj(delaiSecondes?: number): Promise<FauxServiceMaj> {
  const dossier = await mkdtemp(join(tmpdir(), 'kestro-maj-faux-'));
  await writeFile(join(dossier, 'curl'), FAUX_CURL);
  await chmod(join(dossier, 'curl'), 0o755);
  await symlink(FAUX_XDG_OPEN, join(dossier, 'xdg-open'));
  const journal = join(dossier, 'appels.txt');
  return {
    dossier,
    env: {
      PATH: `${dossier}:${process.env.PATH ?? '/usr/bin:/bin'}`,
      FAUX_JOURNAL: journal,
      FAUX_MAJ_DOSSIER: dossier,
      ...(delaiSecondes !== undefined ? { FAUX_MAJ_DELAI: String(delaiSecondes) } : {}),
    },
    async appels(programme) {
      const texte = existsSync(journal) ? await readFile(journal, 'utf8') : '';
      return texte
        .split('--fin--\n')
        .map((bloc) => bloc.split('\n').filter((ligne) => ligne !== ''))
        .filter((lignes) => lignes[0] === programme)
        .map((lignes) => lignes.slice(1));
    },
    fermer: () => rm(dossier, { recursive: true, force: true }),
  };
}
