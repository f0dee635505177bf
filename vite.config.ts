import { defineConfig, type Plugin } from 'vite';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

// The line icons and the media files are loaded by path at run time (never imported by the
// bundle), so they are copied as they are into dist/icones/ and dist/medias/.
function copierDossiersStatiques(dossiers: Record<string, RegExp>): Plugin {
  const racineWeb = fileURLToPath(new URL('./web', import.meta.url));
  const lister = (dossier: string): string[] => {
    let entrees: string[];
    try {
      entrees = readdirSync(dossier);
    } catch {
      return [];
    }
    return entrees.flatMap((nom) => {
      const chemin = join(dossier, nom);
      return statSync(chemin).isDirectory() ? lister(chemin) : [chemin];
    });
  };
  return {
    name: 'kestro-copie-dossiers-statiques',
    apply: 'build',
    generateBundle() {
      for (const [dossier, motif] of Object.entries(dossiers)) {
        for (const fichier of lister(join(racineWeb, dossier))) {
          if (!motif.test(fichier)) continue;
          this.emitFile({
            type: 'asset',
            fileName: relative(racineWeb, fichier).split(sep).join('/'),
            source: readFileSync(fichier),
          });
        }
      }
    },
  };
}

/**
 * The page the LAN server serves to staff devices (`nomPage`), made from the window's page, which
 * stays as it is:
 * - a base at the server's root, first in its head: the server answers this page on every path below
 *   "/rejoindre-equipe/", where the page's relative links (its script, styles and icons, and the
 *   icons the application shows) would name paths that the server answers with the page itself;
 * - the join screen's preloads: a staff phone's first page is the join screen, on a slow link, so the
 *   page asks at once for what that screen needs (its script and styles, the icons it shows, the
 *   owner's information), none of it waiting for the application script to arrive and run first.
 *   The window does not open on that screen: there, preloads would only be fetched for nothing.
 */
function pageEquipeWifi(source: string, infoWifi: string, nomPage: string): Plugin {
  const chemin = fileURLToPath(new URL(source, import.meta.url));
  return {
    name: 'kestro-page-equipe-wifi',
    apply: 'build',
    generateBundle: {
      // After the window's page is written, with its script and styles.
      order: 'post',
      handler(_options, bundle) {
        const index = bundle['index.html'];
        if (index?.type !== 'asset') throw new Error('Page index.html absente de la construction.');
        const page = typeof index.source === 'string' ? index.source : Buffer.from(index.source).toString('utf8');
        const morceau = Object.values(bundle).find((sortie) => sortie.type === 'chunk' && sortie.facadeModuleId === chemin);
        if (morceau?.type !== 'chunk') throw new Error(`Écran de connexion d'équipe absent de la construction : ${source}`);
        const texte = readFileSync(chemin, 'utf8');
        const icones = [
          ...[...texte.matchAll(/src="\.\/([\w.-]+\.svg)"/g)].map((m) => m[1]),
          ...[...texte.matchAll(/elementIcone\('([\w-]+)'/g)].map((m) => `icones/${m[1]}.svg`),
        ];
        const liens = [
          `<link rel="modulepreload" crossorigin href="./${morceau.fileName}">`,
          ...[...(morceau.viteMetadata?.importedCss ?? [])].map((css) => `<link rel="preload" as="style" crossorigin href="./${css}">`),
          ...[...new Set(icones)].map((icone) => `<link rel="preload" as="image" href="./${icone}">`),
          `<link rel="preload" as="fetch" crossorigin href="${infoWifi}">`,
        ];
        const avecBase = page.replace(/<head>/, '<head>\n    <base href="/" />');
        const pageWifi = avecBase.replace(/<\/head>/, `  ${liens.join('\n    ')}\n  </head>`);
        if (avecBase === page || pageWifi === avecBase) throw new Error('Page index.html sans balises <head> et </head>.');
        this.emitFile({ type: 'asset', fileName: nomPage, source: pageWifi });
      },
    },
  };
}

/**
 * The Ed25519 public keys that verify update manifests: a build setting, never a value in the
 * sources. KESTRO_CLES_PUBLIQUES_MAJ holds them (base64url without padding, 43 characters each,
 * separated by commas or blanks, in trial order), or KESTRO_CLES_PUBLIQUES_MAJ_FICHIER names a file
 * that does. Neither set: the application trusts no key and refuses every manifest. A malformed
 * key stops the build.
 */
function clesPubliquesMaj(environnement: NodeJS.ProcessEnv): string[] {
  const fichier = environnement.KESTRO_CLES_PUBLIQUES_MAJ_FICHIER;
  const texte = fichier ? readFileSync(fichier, 'utf8') : (environnement.KESTRO_CLES_PUBLIQUES_MAJ ?? '');
  const cles = texte.split(/[\s,]+/).filter((cle) => cle !== '');
  for (const cle of cles) {
    if (!/^[A-Za-z0-9_-]{43}$/.test(cle) || Buffer.from(cle, 'base64url').length !== 32) {
      throw new Error(`Clé publique de mise à jour invalide « ${cle} » : 32 octets en base64url sans remplissage (43 caractères) attendus.`);
    }
  }
  return cles;
}

/** The public halves of the committed test pairs, whose private halves the tests sign with. */
function clesPubliquesEssai(): string[] {
  const fixture = new URL('./web/catalogue/fixtures/cles-test-ed25519.json', import.meta.url);
  const { paires } = JSON.parse(readFileSync(fixture, 'utf8')) as { paires: { clePubliqueBase64Url: string }[] };
  return paires.map((paire) => paire.clePubliqueBase64Url);
}

// The front end is one page: web/index.html, built into dist/ at the repository root.
// Unit tests (mode "test") trust the committed test pairs; a build trusts only the keys it is given.
export default defineConfig(({ mode }) => ({
  define: {
    __KESTRO_CLES_MAJ__: JSON.stringify(mode === 'test' ? clesPubliquesEssai() : clesPubliquesMaj(process.env)),
  },
  root: 'web',
  // Dexie's ES module build: its default entry wraps the UMD build, which cannot be tree-shaken
  // and weighs on the first page load.
  resolve: { alias: { dexie: fileURLToPath(new URL('./node_modules/dexie/dist/modern/dexie.mjs', import.meta.url)) } },
  base: './',
  publicDir: 'public',
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  plugins: [
    copierDossiersStatiques({ icones: /\.svg$/, medias: /\.(svg|png|jpe?g|webp|ico)$/ }),
    pageEquipeWifi('./web/lan/EcranRejoindreEquipe.tsx', '/api/wifi/info', 'index-wifi.html'),
  ],
  build: { outDir: '../dist', emptyOutDir: true, target: 'es2020', assetsInlineLimit: 0 },
  test: {
    root: '.',
    include: ['web/**/*.test.ts', 'web/**/*.test.tsx'],
    environment: 'node',
    // Time limits only catch a test that hangs: none of these tests measures speed, and a busy
    // machine must not turn a slow pass into a failure.
    testTimeout: 30_000,
  },
}));
