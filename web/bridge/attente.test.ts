import { describe, expect, test } from 'vitest';
import { attendreAuPlus } from './attente';

describe('attendreAuPlus', () => {
  test.each([
    ['une réponse à temps donne sa valeur', 5, 200, { valeur: 'ok' }],
    ['une réponse trop tardive donne null', 200, 5, null],
  ])('%s', async (_cas, reponseMs, delaiMs, attendu) => {
    const reponse = new Promise<string>((ok) => setTimeout(() => ok('ok'), reponseMs));
    expect(await attendreAuPlus(reponse, delaiMs)).toEqual(attendu);
  });

  test('un échec à temps reste un échec', async () => {
    await expect(attendreAuPlus(Promise.reject(new Error('Hôte arrêté')), 200)).rejects.toThrow('Hôte arrêté');
  });
});
