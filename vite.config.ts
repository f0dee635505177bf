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

// The front end is one page: web/index.html, built into dist/ at the repository root.
export default defineConfig({
  root: 'web',
  // Dexie's ES module build: its default entry wraps the UMD build, which cannot be tree-shaken
  // and weighs on the first page load.
  resolve: { alias: { dexie: fileURLToPath(new URL('./node_modules/dexie/dist/modern/dexie.mjs', import.meta.url)) } },
  base: './',
  publicDir: 'public',
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  plugins: [copierDossiersStatiques({ icones: /\.svg$/, medias: /\.(svg|png|jpe?g|webp|ico)$/ })],
  build: { outDir: '../dist', emptyOutDir: true, target: 'es2020', assetsInlineLimit: 0 },
  test: {
    root: '.',
    include: ['web/**/*.test.ts', 'web/**/*.test.tsx'],
    environment: 'node',
    // Time limits only catch a test that hangs: none of these tests measures speed, and a busy
    // machine must not turn a slow pass into a failure.
    testTimeout: 30_000,
  },
});
