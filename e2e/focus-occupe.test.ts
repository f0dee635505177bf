// Buttons that stay unusable while their work runs, pressed with the keyboard alone in real
// chromium, on the owner's page relayed to the real host (its LAN server and, for the update check,
// stand-ins for the maker's service) and on staff phones that open the join screen it serves: the
// button keeps the focus while it works and after, or, gone or disabled by the outcome, hands it to
// what reports the result; never to the page's body, where a screen reader hears nothing. And the
// join screen opens with its code field focused, as the wizard and the lock screen do theirs.
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { BrowserContext, CDPSession, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { manifesteSigne } from '../web/updates/manifestes-signes.test-outils';
import { ecrireTable, resident } from './outils/base-page';
import { appuyer, description, focusActuel, focusPendant } from './outils/clavier';
import { attendreComptePublie, compteEquipe, demarrerPosteEquipe, invitationEquipe, lienTelephone, type PosteEquipe } from './outils/equipe';
import { preparerFauxServiceMaj, type FauxServiceMaj } from './outils/faux-maj';
import { ecartsDesPressions, presserEnUnGeste } from './outils/pressions';
import { deverrouiller } from './outils/session';

const TAILLES = [
  { largeur: 1366, hauteur: 768 },
  { largeur: 360, hauteur: 640 },
] as const;
const DELAI = 30_000;
const RESIDENTS = 'residents_seniors_chambres';

// Staff accounts: two quick invitations (one accepted, one refused), and a member with a code.
const awa = compteEquipe('awa', 'Awa Diallo', 'operateur', '135790', { express: true });
const binta = compteEquipe('binta', 'Binta Sow', 'operateur', '864202', { express: true });
const lea = compteEquipe('lea', 'Léa Mbemba', 'lecteur', '975311');

let faux: FauxServiceMaj;
let poste: PosteEquipe;
let patron: Page;
const telephones: BrowserContext[] = [];

beforeAll(async () => {
  // The maker's service answers after 0.6 s, as over a slow link: the check is seen running.
  faux = await preparerFauxServiceMaj(0.6);
  poste = await demarrerPosteEquipe({ hote: { env: faux.env } });
  patron = poste.patron;
  await ecrireTable(patron, 'comptes', [awa, binta, lea]);
  await ecrireTable(patron, 'meta', [
    {
      cle: 'invitations_equipe',
      valeur: [invitationEquipe('515151', awa, poste.urlMaitre, true), invitationEquipe('626262', binta, poste.urlMaitre, true)],
    },
  ]);
  // Read again by the page (the session stays open), so that its own invitations come after these.
  await patron.reload();
  await patron.locator('.kestro-dashboard-titre').waitFor({ timeout: DELAI });
  await attendreComptePublie(poste.urlMaitre, awa, DELAI);
}, 120_000);

afterAll(async () => {
  for (const contexte of telephones) await contexte.close();
  await poste?.fermer();
  await faux?.fermer();
});

/**
 * Presses `bouton` with Enter (or as `presser` does), waits until its work is over (`fini`), then
 * checks that the focus is on `attendu` and stays there.
 */
async function apresLeTravail(
  page: Page,
  bouton: Locator,
  fini: () => Promise<unknown>,
  attendu: Locator,
  presser: (page: Page, bouton: Locator) => Promise<void> = appuyer,
) {
  await presser(page, bouton);
  await fini();
  const voulu = await description(attendu);
  await expect.poll(() => focusActuel(page)).toBe(voulu);
  expect(await focusPendant(page, 1000)).toEqual([voulu]);
}

/** The owner's page at the size tested, on a screen opened from the side bar. */
async function ecranDuPatron(nav: string, { largeur, hauteur }: { largeur: number; hauteur: number }) {
  await patron.setViewportSize({ width: 1366, height: 768 });
  await patron.getByTestId(nav).click();
  await patron.setViewportSize({ width: largeur, height: hauteur });
}

/** A staff phone 360 px wide on a Wi-Fi link, opening the owner's invitation link of `code`. */
async function telephoneInvite(code: string): Promise<Page> {
  const contexte = await poste.navigateur.newContext({ viewport: { width: 360, height: 640 }, isMobile: true, hasTouch: true, locale: 'fr-FR' });
  telephones.push(contexte);
  const page = await contexte.newPage();
  await lienTelephone(await contexte.newCDPSession(page));
  await page.goto(`${poste.urlMaitre}/rejoindre-equipe?invite=${code}&express=1`);
  return page;
}

/** One press of a busy button: where the page stands first, the button, the end of its work, where the focus belongs then. */
interface Etape {
  nom: string;
  avant?: () => Promise<void>;
  bouton: () => Locator;
  /** How the button is pressed; Enter once by default. */
  presser?: (page: Page, bouton: Locator) => Promise<void>;
  fini: () => Promise<unknown>;
  attendu: () => Locator;
  /** Checked once the focus is there. */
  ensuite?: () => Promise<void>;
  /** Run whatever happened, for the next steps. */
  apres?: () => Promise<void>;
}

/** The steps, in order: each starts where the one before left the owner's page. */
function etapesDuPatron(taille: { largeur: number; hauteur: number }): Etape[] {
  const verifier = () => patron.getByTestId('btn-verifier-mises-a-jour');
  const reessayer = () => patron.getByTestId('btn-reessayer-maj');
  const erreur = () => patron.getByTestId('erreur-maj');
  const statut = () => patron.getByTestId('statut-verification-maj');
  let appelsAvant = 0;
  const ecrireManifeste = async (manifeste: unknown) => {
    await writeFile(join(faux.dossier, 'manifeste.json'), JSON.stringify(manifeste));
    appelsAvant = (await faux.appels('curl')).length;
  };
  /** The check asked of the service once more, and over. */
  const verificationFinie = async () => {
    await expect.poll(async () => (await faux.appels('curl')).length).toBe(appelsAvant + 1);
    await expect.poll(() => verifier().textContent()).toBe('Vérifier les mises à jour');
  };
  const code = () => patron.getByTestId('code-invitation-genere');
  const message = () => patron.getByTestId('message-equipe');
  let codeAvant: string | null = null;
  const nouveauCode = () => patron.getByRole('row', { name: /Léa Mbemba/ }).getByRole('button', { name: 'Nouveau code' });
  const retirer = () => patron.getByTestId('btn-retirer-collab-lea');
  const pin = () => patron.getByTestId('login-pin');
  const dialogue = () => patron.getByTestId('modal-conflits-sync');
  const titreConflits = () => dialogue().locator('h2').textContent();
  let cdp: CDPSession | null = null;
  const fiche = (nom: string, numero: string) => resident(`conflit-${taille.largeur}-${numero}`, numero, nom, 80, 150_000);
  const clavierOk = () => patron.getByTestId('clavier-pin-tactile').getByRole('button', { name: 'OK', exact: true });
  const refusAffiche = () => patron.getByRole('alert').getByText('Code PIN incorrect. Veuillez réessayer.').waitFor();
  /** From the dashboard, locks the session with the keyboard and types a wrong PIN. */
  const verrouillerPinErrone = async () => {
    await ecranDuPatron('nav-accueil', taille);
    await appuyer(patron, patron.getByTestId('bouton-verrouiller'));
    await expect.poll(() => focusActuel(patron)).toBe(await description(pin()));
    await patron.keyboard.type('000000');
  };
  return [
    {
      nom: '« Vérifier les mises à jour » garde le focus',
      // A newer version this build cannot verify (it holds no key): refused, with "Réessayer".
      avant: async () => {
        await ecranDuPatron('nav-mises-a-jour', taille);
        await ecrireManifeste(manifesteSigne());
      },
      bouton: verifier,
      fini: async () => {
        await verificationFinie();
        await erreur().waitFor();
      },
      attendu: verifier,
    },
    {
      nom: '« Réessayer », parti avec son erreur, passe le focus à l’erreur revenue, son « Réessayer » ensuite',
      avant: () => ecrireManifeste(manifesteSigne()),
      bouton: reessayer,
      fini: verificationFinie,
      attendu: erreur,
      ensuite: async () => {
        await patron.keyboard.press('Tab');
        await expect.poll(() => focusActuel(patron)).toBe('button « Réessayer »');
      },
    },
    {
      nom: '« Réessayer » réussi passe le focus à la ligne qui dit le résultat',
      avant: () => ecrireManifeste({ ok: true, latest_version: '2.2.0' }),
      bouton: reessayer,
      fini: verificationFinie,
      attendu: statut,
      ensuite: () => expect.poll(() => statut().textContent()).toContain('Votre application est à jour'),
    },
    {
      nom: '« Inviter un collaborateur » garde le focus',
      avant: async () => {
        await ecranDuPatron('nav-equipe', taille);
        codeAvant = (await code().count()) ? await code().textContent() : null;
        await patron.getByTestId('collab-nom').focus();
        await patron.keyboard.type(`Mariam ${taille.largeur}`);
      },
      bouton: () => patron.getByTestId('btn-creer-collab'),
      fini: () => expect.poll(async () => ((await code().count()) ? await code().textContent() : null)).not.toBe(codeAvant),
      attendu: () => patron.getByTestId('btn-creer-collab'),
    },
    {
      nom: '« Valider l’invitation » garde le focus',
      avant: async () => {
        await patron.getByTestId('input-rejoindre-code').focus();
        await patron.keyboard.type((await code().textContent()) ?? '');
      },
      bouton: () => patron.getByTestId('btn-valider-code'),
      fini: () => expect.poll(() => message().textContent()).toContain('vérifiée et validée'),
      attendu: () => patron.getByTestId('btn-valider-code'),
    },
    {
      nom: '« Nouveau code » d’un membre garde le focus',
      bouton: nouveauCode,
      fini: () => expect.poll(() => message().textContent()).toContain('Nouvelle invitation 15 minutes prête pour Léa Mbemba'),
      attendu: nouveauCode,
    },
    {
      nom: '« Retirer » un membre garde le focus, devenu « Réactiver »',
      bouton: retirer,
      fini: () => expect.poll(() => retirer().textContent()).toBe('Réactiver'),
      attendu: retirer,
    },
    {
      nom: '« Réactiver » un membre garde le focus, redevenu « Retirer »',
      bouton: retirer,
      fini: () => expect.poll(() => retirer().textContent()).toBe('Retirer'),
      attendu: retirer,
    },
    {
      nom: '« OK » du clavier de l’écran de verrouillage, le PIN erroné, passe le focus au champ du PIN, qui dit le refus',
      avant: verrouillerPinErrone,
      bouton: clavierOk,
      fini: refusAffiche,
      attendu: pin,
      ensuite: () =>
        expect
          .poll(() => pin().evaluate((champ) => [champ.getAttribute('aria-invalid'), champ.getAttribute('aria-describedby')]))
          .toEqual(['true', 'login-erreur login-pin-statut']),
      apres: () => deverrouiller(patron),
    },
    {
      nom: '« OK » pressé deux fois avec Entrée à 150 ms d’intervalle, le PIN erroné : une seule vérification, le refus reste affiché',
      avant: verrouillerPinErrone,
      bouton: clavierOk,
      // The second Enter comes once the refusal has moved the focus to the emptied PIN field. Received
      // too far apart to be one gesture, the two are pressed again from a new lock.
      presser: async (page, bouton) => {
        await presserEnUnGeste({
          preparer: async (essai) => {
            if (essai === 0) return;
            await deverrouiller(patron);
            await verrouillerPinErrone();
          },
          presser: () =>
            ecartsDesPressions(page, async () => {
              await appuyer(page, bouton);
              await page.waitForTimeout(150);
              await page.keyboard.press('Enter');
            }),
          // The refusal said, or what the second press brought instead, and no check under way.
          laisser: async () => {
            await page.getByRole('alert').first().waitFor();
            await expect.poll(() => page.locator('[data-occupation][aria-disabled="true"]').count()).toBe(0);
          },
        });
      },
      fini: refusAffiche,
      attendu: pin,
      ensuite: async () => {
        await expect.poll(() => patron.getByRole('alert').textContent()).toBe('Code PIN incorrect. Veuillez réessayer.');
        await expect.poll(() => pin().getAttribute('aria-invalid')).toBe('true');
      },
      apres: () => deverrouiller(patron),
    },
    {
      nom: '« Garder ma version locale » du dialogue de conflit garde le focus tant qu’un autre conflit attend',
      avant: async () => {
        await ecranDuPatron('nav-equipe', taille);
        await ecrireTable(patron, RESIDENTS, [fiche('Awa Diallo', 'C1'), fiche('Bakary Traoré', 'C2')]);
        // Another device's package: the same two records at the same version, saying something else.
        const paquet = {
          version_format: 1,
          appareil_emetteur: 'QMV-0A1B2C3D',
          genere_le: new Date().toISOString(),
          tables: { [RESIDENTS]: [fiche('Awa Diallo-Sow', 'C1'), fiche('Bakary Traoré-Keita', 'C2')] },
          tombstones: [],
        };
        await patron.getByTestId('input-importer-paquet-sync').setInputFiles({
          name: 'sync-qmv-1.json',
          mimeType: 'application/json',
          buffer: Buffer.from(JSON.stringify(paquet)),
        });
        await expect.poll(titreConflits).toBe('Conflit de synchronisation (2 restants)');
        // A slower device (a tablet's processor): writing the choice takes more than a frame.
        cdp = await patron.context().newCDPSession(patron);
        await cdp.send('Emulation.setCPUThrottlingRate', { rate: 6 });
      },
      bouton: () => dialogue().getByTestId('conflit-garder-local'),
      fini: () => expect.poll(titreConflits).toBe('Conflit de synchronisation (1 restant)'),
      attendu: () => dialogue().getByTestId('conflit-garder-local'),
      apres: async () => {
        await cdp?.send('Emulation.setCPUThrottlingRate', { rate: 1 });
        await cdp?.detach();
        // The last conflict put off: the dialog leaves the page to the next steps.
        if (await dialogue().count()) await appuyer(patron, dialogue().getByRole('button', { name: 'Reporter' }));
        await dialogue().waitFor({ state: 'detached' });
      },
    },
  ];
}

describe.each(TAILLES)('à $largeur × $hauteur, au clavier seul, chez le patron', (taille) => {
  // In this order: each step starts where the one before left the application.
  // A step pressed again (presses received too far apart) has more than the usual time.
  for (const etape of etapesDuPatron(taille)) {
    test(etape.nom, async () => {
      try {
        await etape.avant?.();
        await apresLeTravail(patron, etape.bouton(), etape.fini, etape.attendu(), etape.presser);
        await etape.ensuite?.();
      } finally {
        await etape.apres?.();
      }
    }, 150_000);
  }
});

describe('rejoindre l’équipe depuis un téléphone de 360 × 640, au clavier seul', () => {
  test('l’écran pour rejoindre s’ouvre le focus dans le champ du code, comme l’assistant et l’écran de verrouillage', async () => {
    const telephone = await telephoneInvite('515151');
    const champ = telephone.getByTestId('wifi-input-code');
    await expect.poll(() => champ.inputValue()).toBe('515151');
    await expect.poll(() => focusActuel(telephone)).toBe(await description(champ));
    await telephone.context().close();
  });

  test('un code refusé : « Rejoindre mon équipe » garde le focus', async () => {
    const telephone = await telephoneInvite('999999');
    const rejoindre = telephone.getByTestId('btn-verifier-invitation-wifi');
    await apresLeTravail(telephone, rejoindre, () => telephone.getByTestId('erreur-rejoindre').waitFor(), rejoindre);
  });

  describe.each([
    { largeur: 1366, hauteur: 768, code: '515151', nom: 'Awa Diallo', decision: 'btn-accepter-demande-wifi' },
    { largeur: 360, hauteur: 640, code: '626262', nom: 'Binta Sow', decision: 'btn-refuser-demande-wifi' },
  ])('invitation rapide de $nom, le patron à $largeur px', ({ largeur, hauteur, code, nom, decision }) => {
    let telephone: Page;

    test('« Rejoindre mon équipe », parti avec son formulaire, passe le focus à la demande envoyée, « Annuler la demande » ensuite', async () => {
      await ecranDuPatron('nav-equipe', { largeur, hauteur });
      telephone = await telephoneInvite(code);
      const info = telephone.getByTestId('info-rejoindre');
      await apresLeTravail(
        telephone,
        telephone.getByTestId('btn-verifier-invitation-wifi'),
        () => telephone.getByTestId('bloc-attente-approbation-wifi').waitFor(),
        info,
      );
      await expect.poll(() => info.textContent()).toBe("Demande envoyée. Demandez au patron d'appuyer sur Accepter sur son écran.");
      await telephone.keyboard.press('Tab');
      await expect.poll(() => focusActuel(telephone)).toBe('button « Annuler la demande »');
    });

    test(`« ${decision === 'btn-accepter-demande-wifi' ? 'Accepter' : 'Refuser'} » du bandeau, parti avec la demande, passe le focus au titre de l’écran`, async () => {
      const bandeau = patron.getByTestId('banniere-demandes-wifi');
      await expect.poll(() => bandeau.textContent(), { timeout: DELAI }).toContain(nom);
      await apresLeTravail(
        patron,
        patron.getByTestId(decision),
        () => bandeau.waitFor({ state: 'detached', timeout: DELAI }),
        patron.getByTestId('ecran-equipe').locator('h2').first(),
      );
    });
  });

  test('chez le patron, « Retirer » d’un appareil connecté, parti avec sa ligne, passe le focus au message qui le dit', async () => {
    await ecranDuPatron('nav-equipe', { largeur: 1366, hauteur: 768 });
    const ligne = patron.getByRole('row', { name: /Awa Diallo \(awa\)/ });
    await ligne.waitFor({ timeout: DELAI });
    const message = patron.getByTestId('message-equipe');
    // The row goes at once; the message then says the device is cut, once the server has it.
    const dit = /^Appareil « awa \(.+\) » déconnecté et révoqué immédiatement\. Les autres appareils de ce membre devront rejoindre l'équipe à nouveau avec un nouveau code\.$/;
    const fini = () => Promise.all([ligne.waitFor({ state: 'detached' }), expect.poll(() => message.textContent()).toMatch(dit)]);
    await apresLeTravail(patron, ligne.getByRole('button', { name: 'Retirer' }), fini, message);
  });
});
