// Starting again without a rebuild: scripts/start.sh builds only when the content of what a build
// is made from changed since the last successful build. The real scripts run in a copy of the
// checkout where stand-ins take the place of the set-up, npm and cmake and write down each call, so
// the test sees which steps a start ran, in seconds and without building anything.
import { spawnSync } from 'node:child_process';
import { chmodSync, cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

const SCRIPTS = fileURLToPath(new URL('../scripts/', import.meta.url));

let racine: string;
let depot: string;
let outils: string;
let journal: string;

function executable(chemin: string, texte: string) {
  writeFileSync(chemin, texte);
  chmodSync(chemin, 0o755);
}

/** The steps a command ran, in order, read from the stand-ins' journal (then emptied). */
function etapes(): string[] {
  const lignes = readFileSync(journal, 'utf8').split('\n').filter((l) => l !== '');
  writeFileSync(journal, '');
  return lignes;
}

function lancer(script: string, env: NodeJS.ProcessEnv = {}, args: string[] = []) {
  return spawnSync('bash', [join(depot, 'scripts', script), ...args], {
    env: { PATH: `${outils}:${process.env.PATH ?? '/usr/bin:/bin'}`, HOME: racine, KESTRO_JOURNAL: journal, ...env },
    encoding: 'utf8',
  });
}

/** Starts the application as a person does; returns the steps run. */
function demarrer(env: NodeJS.ProcessEnv = {}): string[] {
  const resultat = lancer('start.sh', env, ['--sans-fenetre']);
  expect(resultat.status, resultat.stderr).toBe(0);
  return etapes();
}

const reconstruit = ['mise-en-place', 'front', 'configuration-hote', 'construction-hote', 'hote --sans-fenetre'];
const sansReconstruire = ['hote --sans-fenetre'];

beforeAll(() => {
  racine = mkdtempSync(join(tmpdir(), 'kestro-demarrage-'));
  depot = join(racine, 'depot');
  outils = join(racine, 'outils');
  journal = join(racine, 'journal');
  writeFileSync(journal, '');
  mkdirSync(join(depot, 'scripts'), { recursive: true });
  for (const f of ['start.sh', 'build.sh', 'empreinte-construction.sh', 'node.sh']) cpSync(join(SCRIPTS, f), join(depot, 'scripts', f));
  // The set-up installs nothing here: it only says it ran.
  executable(
    join(depot, 'scripts', 'setup.sh'),
    '#!/bin/sh\necho mise-en-place >> "$KESTRO_JOURNAL"\n[ -z "$KESTRO_MISE_EN_PLACE_EN_ECHEC" ] || exit 1\n',
  );
  mkdirSync(join(depot, 'web', 'lan'), { recursive: true });
  writeFileSync(join(depot, 'web', 'lan', 'client.ts'), 'export const a = 1;\n');
  mkdirSync(join(depot, 'host', 'src'), { recursive: true });
  writeFileSync(join(depot, 'host', 'src', 'main.cpp'), 'int main() {}\n');
  writeFileSync(join(depot, 'package.json'), '{}\n');
  writeFileSync(join(depot, 'package-lock.json'), '{"lockfileVersion": 3}\n');
  writeFileSync(join(depot, 'vite.config.ts'), 'export default {};\n');

  mkdirSync(outils);
  // `npm run build`: fails when KESTRO_FRONT_EN_ECHEC is set, as a broken source would.
  executable(
    join(outils, 'npm'),
    `#!/bin/sh
[ "$1" = run ] || exit 2
echo front >> "$KESTRO_JOURNAL"
echo 'vite: construction du front'
[ -z "$KESTRO_FRONT_EN_ECHEC" ] || exit 1
mkdir -p dist && echo '<!doctype html>' > dist/index.html
`,
  );
  // cmake: the configuration, then the build, which writes a host that says it started.
  executable(
    join(outils, 'cmake'),
    `#!/bin/sh
if [ "$1" = --build ]; then
  echo construction-hote >> "$KESTRO_JOURNAL"
  echo '[100%] Built target kestro'
  mkdir -p build/host
  printf '#!/bin/sh\\necho "hote $*" >> "$KESTRO_JOURNAL"\\necho "{\\\\"pret\\\\":true}"\\n' > build/host/kestro
  chmod +x build/host/kestro
else
  echo configuration-hote >> "$KESTRO_JOURNAL"
fi
`,
  );
});

afterAll(() => {
  if (racine) rmSync(racine, { recursive: true, force: true });
});

describe('démarrer à nouveau', () => {
  test('le premier démarrage construit, le suivant sans changement ne reconstruit pas, même si des dates ont bougé', () => {
    expect(demarrer()).toEqual(reconstruit);
    expect(demarrer()).toEqual(sansReconstruire);
    // A file saved again unchanged (new date, same bytes) is no change.
    const fichier = join(depot, 'web', 'lan', 'client.ts');
    const demain = new Date(Date.now() + 86_400_000);
    utimesSync(fichier, demain, demain);
    writeFileSync(join(depot, 'package-lock.json'), readFileSync(join(depot, 'package-lock.json')));
    expect(demarrer()).toEqual(sansReconstruire);
  });

  test('sans fenêtre, ce que la construction écrit ne passe pas par la sortie du canal JSON', () => {
    rmSync(join(depot, 'dist'), { recursive: true, force: true });
    const resultat = lancer('start.sh', {}, ['--sans-fenetre']);
    expect(resultat.status, resultat.stderr).toBe(0);
    expect(etapes()).toEqual(reconstruit);
    expect(resultat.stdout).toBe('{"pret":true}\n');
    expect(resultat.stderr).toContain('construction du front');
  });

  test.each([
    ['une source du front modifiée', () => writeFileSync(join(depot, 'web', 'lan', 'client.ts'), 'export const a = 2;\n')],
    ['un nouveau fichier du front', () => writeFileSync(join(depot, 'web', 'lan', 'nouveau.ts'), 'export {};\n')],
    ['une source de l’hôte modifiée', () => writeFileSync(join(depot, 'host', 'src', 'main.cpp'), 'int main() { return 0; }\n')],
    ['le fichier de verrouillage modifié', () => writeFileSync(join(depot, 'package-lock.json'), '{"lockfileVersion": 3, "a": 1}\n')],
    ['un réglage de construction modifié', () => writeFileSync(join(depot, 'vite.config.ts'), 'export default { a: 1 };\n')],
    ['un script de construction modifié', () => writeFileSync(join(depot, 'scripts', 'node.sh'), `${readFileSync(join(depot, 'scripts', 'node.sh'), 'utf8')}\n`)],
    ['l’hôte construit supprimé', () => rmSync(join(depot, 'build', 'host', 'kestro'))],
    ['le front construit supprimé', () => rmSync(join(depot, 'dist'), { recursive: true })],
  ])('%s : le démarrage reconstruit, puis plus', (_nom, changer) => {
    demarrer();
    changer();
    expect(demarrer()).toEqual(reconstruit);
    expect(demarrer()).toEqual(sansReconstruire);
  });

  test('les clés de mise à jour données à la construction comptent, celles d’un fichier par leur contenu', () => {
    demarrer();
    const cle = 'A'.repeat(43);
    expect(demarrer({ KESTRO_CLES_PUBLIQUES_MAJ: cle })).toEqual(reconstruit);
    expect(demarrer({ KESTRO_CLES_PUBLIQUES_MAJ: cle })).toEqual(sansReconstruire);
    expect(demarrer()).toEqual(reconstruit);

    const fichierCles = join(racine, 'cles.txt');
    writeFileSync(fichierCles, `${cle}\n`);
    expect(demarrer({ KESTRO_CLES_PUBLIQUES_MAJ_FICHIER: fichierCles })).toEqual(reconstruit);
    expect(demarrer({ KESTRO_CLES_PUBLIQUES_MAJ_FICHIER: fichierCles })).toEqual(sansReconstruire);
    writeFileSync(fichierCles, `${'B'.repeat(43)}\n`);
    expect(demarrer({ KESTRO_CLES_PUBLIQUES_MAJ_FICHIER: fichierCles })).toEqual(reconstruit);
    // A key file that cannot be read is never taken for an unchanged build: the build says why.
    const absent = join(racine, 'absent.txt');
    for (let i = 0; i < 2; i++) expect(demarrer({ KESTRO_CLES_PUBLIQUES_MAJ_FICHIER: absent })).toEqual(reconstruit);
  });

  test('une construction qui échoue ne laisse pas croire que tout est à jour', () => {
    demarrer();
    writeFileSync(join(depot, 'web', 'lan', 'client.ts'), 'export const a = 3;\n');
    const echec = lancer('start.sh', { KESTRO_FRONT_EN_ECHEC: '1' });
    expect(echec.status).not.toBe(0);
    expect(etapes()).toEqual(['mise-en-place', 'front']);
    writeFileSync(join(depot, 'web', 'lan', 'client.ts'), 'export const a = 2;\n');
    expect(demarrer()).toEqual(reconstruit);
  });

  test('une mise en place qui échoue arrête le démarrage : ni construction, ni ancien hôte lancé', () => {
    demarrer();
    writeFileSync(join(depot, 'web', 'lan', 'client.ts'), 'export const a = 4;\n');
    const echec = lancer('start.sh', { KESTRO_MISE_EN_PLACE_EN_ECHEC: '1' }, ['--sans-fenetre']);
    expect(echec.status).not.toBe(0);
    expect(etapes()).toEqual(['mise-en-place']);
    // The change is still to be built: the next start builds it.
    expect(demarrer()).toEqual(reconstruit);
  });

  test('scripts/build.sh seul fait la mise en place (clone neuf) et construit toujours', () => {
    demarrer();
    for (let i = 0; i < 2; i++) {
      const resultat = lancer('build.sh');
      expect(resultat.status, resultat.stderr).toBe(0);
      expect(etapes()).toEqual(['mise-en-place', 'front', 'configuration-hote', 'construction-hote']);
    }
    expect(demarrer()).toEqual(sansReconstruire);
  });
});
