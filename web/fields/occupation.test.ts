import { describe, expect, test } from 'vitest';
import { DELAI_INTENTION_MS, creerGardeIntention, executerIntention } from './occupation';

/** A clock the test moves by hand. */
function horloge(depart = 10_000) {
  let maintenant = depart;
  return { lire: () => maintenant, avancer: (ms: number) => (maintenant += ms) };
}

const attendreFin = () => new Promise((ok) => setTimeout(ok, 0));

describe("la garde d'intention", () => {
  test('refuse toute pression tant que le travail court, quelle que soit sa durée', () => {
    const temps = horloge();
    const garde = creerGardeIntention(temps.lire);
    expect(garde.commencer()).toBe(true);
    expect(garde.enCours()).toBe(true);
    for (const pas of [1, 40, 150, 10_000]) {
      temps.avancer(pas);
      expect(garde.commencer()).toBe(false);
    }
    garde.finir();
    expect(garde.enCours()).toBe(false);
    expect(garde.commencer()).toBe(true);
  });

  test.each([
    { apres: 0, accepte: false },
    { apres: 40, accepte: false },
    { apres: 150, accepte: false },
    { apres: DELAI_INTENTION_MS - 1, accepte: false },
    { apres: DELAI_INTENTION_MS, accepte: true },
    { apres: 2_000, accepte: true },
  ])('un travail bref fini, une pression $apres ms après la première est acceptée : $accepte', ({ apres, accepte }) => {
    const temps = horloge();
    const garde = creerGardeIntention(temps.lire);
    expect(garde.commencer()).toBe(true);
    temps.avancer(5);
    garde.finir();
    temps.avancer(apres - 5);
    expect(garde.commencer()).toBe(accepte);
  });

  test('une pression refusée ne repousse pas le délai : il compte depuis la pression qui a lancé le travail', () => {
    const temps = horloge();
    const garde = creerGardeIntention(temps.lire);
    garde.commencer();
    garde.finir();
    temps.avancer(400);
    expect(garde.commencer()).toBe(false);
    temps.avancer(100);
    expect(garde.commencer()).toBe(true);
  });

  test('une saisie entre deux pressions en fait deux intentions, même rapprochées ; rien pendant le travail', () => {
    const temps = horloge();
    let saisies = 0;
    const garde = creerGardeIntention(temps.lire, () => saisies);
    expect(garde.commencer()).toBe(true);
    // Typed while the work runs: the work still runs, the press is refused.
    saisies++;
    temps.avancer(40);
    expect(garde.commencer()).toBe(false);
    garde.finir();
    // The work over, a field corrected since the press that started it: a new intent.
    temps.avancer(40);
    expect(garde.commencer()).toBe(true);
    garde.finir();
    // Nothing typed since that start: the same intent again.
    temps.avancer(40);
    expect(garde.commencer()).toBe(false);
  });

  test('un travail qui lève une exception libère la garde, et l’exception remonte', () => {
    const temps = horloge();
    const garde = creerGardeIntention(temps.lire);
    let fins = 0;
    expect(() =>
      executerIntention(
        garde,
        () => {
          throw new Error('base indisponible');
        },
        () => fins++,
      ),
    ).toThrow('base indisponible');
    expect(garde.enCours()).toBe(false);
    expect(fins).toBe(1);
    temps.avancer(DELAI_INTENTION_MS);
    expect(executerIntention(garde, () => undefined)).toBe(true);
  });

  test('un travail asynchrone occupe la garde jusqu’à sa fin, réussie ou en échec', async () => {
    const temps = horloge();
    const garde = creerGardeIntention(temps.lire);
    let terminer: (reussi: boolean) => void = () => {};
    const travail = () =>
      new Promise<void>((ok, echec) => {
        terminer = (reussi) => (reussi ? ok() : echec(new Error('refusé')));
      });
    const rejets: unknown[] = [];
    const surRejet = (raison: unknown) => rejets.push(raison);
    process.on('unhandledRejection', surRejet);
    try {
      let fins = 0;
      expect(executerIntention(garde, travail, () => fins++)).toBe(true);
      temps.avancer(5_000);
      expect(executerIntention(garde, travail)).toBe(false);
      terminer(false);
      await attendreFin();
      expect(garde.enCours()).toBe(false);
      expect(fins).toBe(1);
      // The failure is not swallowed: it still reaches the page as an unhandled rejection.
      await attendreFin();
      expect(rejets).toHaveLength(1);

      expect(executerIntention(garde, travail, () => fins++)).toBe(true);
      temps.avancer(DELAI_INTENTION_MS);
      expect(executerIntention(garde, travail)).toBe(false);
      terminer(true);
      await attendreFin();
      expect(fins).toBe(2);
      expect(garde.commencer()).toBe(true);
    } finally {
      process.off('unhandledRejection', surRejet);
    }
  });

  test('une pression refusée ne lance rien', () => {
    const garde = creerGardeIntention(() => 0);
    let lances = 0;
    expect(executerIntention(garde, () => lances++)).toBe(true);
    expect(executerIntention(garde, () => lances++)).toBe(false);
    expect(lances).toBe(1);
  });
});
