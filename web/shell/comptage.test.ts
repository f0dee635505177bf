import { expect, test } from 'vitest';
import { compterDepuisTables, totalFiches } from './comptage';

const modules = [
  { id: 'module1', table: 'residents' },
  { id: 'module2', table: 'soins' },
  { id: 'module3', table: 'absente' },
];

test('compterDepuisTables ignore les fiches de formation et compte 0 pour une table absente', () => {
  const tables = {
    residents: [{ id: 'a' }, { id: 'b', est_formation: true }, { id: 'c', est_formation: false }],
    soins: [{ id: 'd', est_formation: 'true' }],
  };
  expect(compterDepuisTables(tables, modules)).toEqual({ module1: 2, module2: 1, module3: 0 });
});

test('une valeur qui n’est pas une liste compte 0, et le total additionne les modules', () => {
  const compteurs = compterDepuisTables({ residents: 'x' as unknown as unknown[] }, modules);
  expect(compteurs).toEqual({ module1: 0, module2: 0, module3: 0 });
  expect(totalFiches({ module1: 3, module2: 4, module3: 0 })).toBe(7);
  expect(totalFiches({})).toBe(0);
});
