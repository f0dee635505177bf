// Bundles a benchmark's page with vite into a fresh temporary folder (served by the driver).
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';

export async function construirePageBanc(dossierPage: string, nom: string): Promise<string> {
  const sortie = await mkdtemp(join(tmpdir(), `kestro-banc-${nom}-`));
  await build({
    configFile: false,
    root: dossierPage,
    base: './',
    logLevel: 'warn',
    oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
    build: { outDir: sortie, emptyOutDir: true, target: 'es2020', minify: true },
  });
  return sortie;
}
