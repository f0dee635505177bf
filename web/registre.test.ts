import { readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { expect, test } from 'vitest';
import { modulesMetier } from './catalogue';
import { registreEcrans } from './registre';

const NOMS = readdirSync(fileURLToPath(new URL('./icones/', import.meta.url)))
  .filter((f) => f.endsWith('.svg'))
  .map((f) => f.slice(0, -4));

test('chaque icône que nomment les modules et les écrans existe', () => {
  const nommees = [
    ...modulesMetier.map((m) => m.icone),
    ...Object.values(registreEcrans).flatMap((e) => (e.icone ? [e.icone] : [])),
  ];
  for (const nom of nommees) expect(NOMS, nom).toContain(nom);
});
