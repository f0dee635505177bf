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

  test.each([
    { entre: 'rien', gestes: 1, accepte: false },
    { entre: 'Tab, puis la pression', gestes: 2, accepte: true },
    { entre: 'une saisie dans un champ', gestes: 3, accepte: true },
    { entre: 'un autre bouton pressé', gestes: 2, accepte: true },
  ])('40 ms après un travail bref, avec $entre entre les deux pressions : acceptée $accepte', ({ gestes, accepte }) => {
    const temps = horloge();
    let faits = 7;
    const garde = creerGardeIntention(temps.lire, () => faits);
    expect(garde.commencer()).toBe(true);
    garde.finir();
    temps.avancer(40);
    faits += gestes;
    expect(garde.commencer()).toBe(accepte);
  });

  test.each([
    { seconde: 'acces:awa', accepte: false },
    { seconde: 'code:awa', accepte: true },
  ])('une garde pour plusieurs boutons : $seconde pressé 40 ms après acces:awa, rien entre, est accepté : $accepte', ({ seconde, accepte }) => {
    const temps = horloge();
    let faits = 3;
    const garde = creerGardeIntention(temps.lire, () => faits);
    expect(garde.commencer('acces:awa')).toBe(true);
    garde.finir();
    temps.avancer(40);
    faits += 1;
    expect(garde.commencer(seconde)).toBe(accepte);
  });

  test('un triple clic reste une seule intention : chaque pression refusée compte comme vue', () => {
    const temps = horloge();
    let faits = 0;
    const garde = creerGardeIntention(temps.lire, () => faits);
    faits++;
    expect(garde.commencer()).toBe(true);
    garde.finir();
    for (const _ of [1, 2, 3]) {
      temps.avancer(40);
      faits++;
      expect(garde.commencer()).toBe(false);
    }
    temps.avancer(DELAI_INTENTION_MS);
    faits++;
    expect(garde.commencer()).toBe(true);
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
