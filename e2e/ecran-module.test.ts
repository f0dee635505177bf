// The module screen in real chromium: mounted alone on a test page built here with vite.
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { estChampMontant } from '../web/fields';
import { modulesMetier, type DefinitionModule } from '../web/catalogue';
import { ficheEssai } from '../web/store/fiche-essai.test-outils';
import { lancerChromium, type Navigateur } from './outils/navigateur';
import { attendreTantQueCaAvance } from './outils/progression';
import { servirPage, type PageServie } from './outils/page-essai';

const RESIDENTS = 'residents_seniors_chambres';
const SOINS = 'soins_piluliers_constantes_seniors';
const PENSIONS = 'pensions_facturation_ombreval';
const ACTIVITES = 'activites_adaptees_bien_etre_seniors';
const NOM_RESIDENTS = "Résidents Seniors, Chambres & Niveau d'Autonomie";

let serveur: PageServie;
let chrome: Navigateur;
let telephone: Navigateur;

beforeAll(async () => {
  serveur = await servirPage(fileURLToPath(new URL('./ecran-module/', import.meta.url)), 'ecran-module');
  chrome = await lancerChromium();
  telephone = await lancerChromium({ largeur: 390, hauteur: 800 });
});

afterAll(async () => {
  await chrome?.fermer();
  await telephone?.fermer();
  await serveur?.fermer();
});

async function ouvrir(navigateur: Navigateur, requete: string): Promise<Page> {
  const page = await navigateur.contexte.newPage();
  await page.goto(`${serveur.url}?${requete}`);
  await page.locator('[data-testid^="module-"]').waitFor();
  // Each test starts from an empty database.
  await page.evaluate(async () => {
    const essai = (window as unknown as { __essai: { baseLocale: { tables: { clear(): Promise<void> }[] } } }).__essai;
    await Promise.all(essai.baseLocale.tables.map((t) => t.clear()));
  });
  await page.reload();
  await page.locator('[data-testid^="module-"]').waitFor();
  return page;
}

async function semer(page: Page, table: string, fiches: Record<string, unknown>[]) {
  await page.evaluate(
    ([t, f]) => (window as unknown as { __essai: { semer(t: unknown, f: unknown): Promise<void> } }).__essai.semer(t, f),
    [table, fiches] as const,
  );
}

/** Writes residents through the page's store (with their order keys), then shows the screen the table again. */
async function ecrireParLeStore(page: Page, fiches: Record<string, unknown>[]) {
  await page.evaluate(async (lignes) => {
    const essai = (window as unknown as {
      __essai: { baseLocale: { tableModule(t: string): { bulkPut(f: unknown[]): Promise<unknown> } }; semer(t: string, f: unknown[]): Promise<void> };
    }).__essai;
    await essai.baseLocale.tableModule('residents_seniors_chambres').bulkPut(lignes);
    await essai.semer('residents_seniors_chambres', []);
  }, fiches);
}

async function lire(page: Page, table: string): Promise<Record<string, unknown>[]> {
  return page.evaluate((t) => (window as unknown as { __essai: { lire(t: string): Promise<Record<string, unknown>[]> } }).__essai.lire(t), table);
}

const message = (page: Page) => page.getByTestId('message-info-module');
const compte = (page: Page) => page.locator('.kestro-mod-compte');

describe('écran module sur ordinateur', () => {
  test('créer, modifier puis supprimer un résident, avec les messages exacts', async () => {
    const page = await ouvrir(chrome, 'module=module1');
    await expect.poll(() => page.getByText(`Aucun élément enregistré dans ${NOM_RESIDENTS}.`).isVisible()).toBe(true);

    await page.getByTestId('ajouter-module1').click();
    await expect.poll(() => page.getByTestId('barre-contextuelle-module').textContent()).toContain('Nouveau · Résident senior');
    // Nothing typed yet: the required fields are refused, one message each.
    await page.getByTestId('bouton-enregistrer').click();
    await expect.poll(() => page.locator('.kestro-error').allTextContents()).toContain(
      'Le champ « Nom complet du résident » est obligatoire.',
    );
    await expect.poll(() => lire(page, RESIDENTS)).toEqual([]);

    await page.getByTestId('champ-num_resident').fill('CH-01');
    await page.getByTestId('champ-nom_resident').fill('Maman Hélène Ngoma');
    await page.getByTestId('champ-famille_referente').fill('Fille aînée');
    await page.getByTestId('champ-age_resident').fill('82');
    await page.getByTestId('champ-forfait_mensuel').fill('250 000');
    await page.getByTestId('bouton-enregistrer').click();
    await expect.poll(() => message(page).textContent()).toContain('Enregistrement créé avec succès.');
    await expect.poll(() => compte(page).textContent()).toBe('1 élément');
    const [cree] = await lire(page, RESIDENTS);
    expect(cree).toMatchObject({ nom_resident: 'Maman Hélène Ngoma', age_resident: 82, forfait_mensuel: 250000, est_exemple: false, version_enregistrement: 1 });
    // The draft of the new record is gone once it is saved.
    await expect.poll(() => page.evaluate(() => localStorage.getItem('kestro-draft-module1-op'))).toBeNull();
    await expect.poll(() => page.getByTestId('liste-module1').textContent()).toContain('250\u00a0000 FCFA');

    await page.getByTestId('modifier-ligne-module1').click();
    await expect.poll(() => page.getByTestId('champ-nom_resident').inputValue()).toBe('Maman Hélène Ngoma');
    await page.getByTestId('champ-nom_resident').fill('Maman Hélène Ngoma-Loemba');
    await page.getByRole('button', { name: 'Mettre à jour' }).click();
    await expect.poll(() => message(page).textContent()).toContain('Modifications enregistrées.');
    expect((await lire(page, RESIDENTS))[0]).toMatchObject({ nom_resident: 'Maman Hélène Ngoma-Loemba', version_enregistrement: 2 });

    await page.getByRole('button', { name: 'Ouvrir', exact: true }).click();
    const fiche = page.getByTestId('fiche-module1');
    await expect.poll(() => fiche.locator('h3').textContent()).toBe('Fiche Résident senior — CH-01');
    await expect.poll(() => fiche.textContent()).toContain('Version 2');

    await page.getByTestId('supprimer-fiche-module1').click();
    const dialogue = page.getByRole('dialog', { name: 'Confirmer la suppression' });
    await expect.poll(() => dialogue.textContent()).toContain(
      "Voulez-vous supprimer définitivement cette fiche (Résident senior) ? Cette opération est enregistrée dans le journal d'audit SHA-256.",
    );
    await page.getByTestId('confirmer-suppression').click();
    await expect.poll(() => message(page).textContent()).toContain('1 élément(s) supprimé(s) définitivement.');
    await expect.poll(() => page.getByTestId('fiche-module1').count()).toBe(0);
    await expect.poll(() => lire(page, RESIDENTS)).toEqual([]);
    // What the root was told along the way.
    const lireJournal = () => page.evaluate(() => (window as unknown as { __essai: { journalRacine: string[] } }).__essai.journalRacine);
    await expect.poll(lireJournal).toEqual(
      expect.arrayContaining([
        `vue:liste:${NOM_RESIDENTS}`,
        'vue:formulaire:Nouveau — Résident senior',
        'vue:formulaire:Modifier — Résident senior',
        'vue:fiche:Fiche — Résident senior',
        'dirty:true',
        'donnees',
      ]),
    );
    await expect.poll(async () => (await lireJournal()).filter((e) => e === 'donnees')).toHaveLength(3);
    await page.close();
  });

  test('à partir de 768 px, les champs compacts centrent leur saisie', async () => {
    const page = await ouvrir(chrome, 'module=module1');
    await page.getByTestId('ajouter-module1').click();
    const alignement = (cle: string) =>
      page.getByTestId(`champ-${cle}`).evaluate((el) => getComputedStyle(el).textAlign);
    // The age is a compact field, the name is not.
    await expect.poll(() => page.getByTestId('champ-age_resident').evaluate((el) => el.closest('.kestro-field')?.getAttribute('data-profil-largeur'))).toBe('compact');
    await expect.poll(() => alignement('age_resident')).toBe('center');
    await expect.poll(() => alignement('nom_resident')).not.toBe('center');
    // Between 640 and 767 px each field takes a full line and keeps its text on the left.
    await page.setViewportSize({ width: 700, height: 800 });
    await expect.poll(() => alignement('age_resident')).not.toBe('center');
    await page.close();
  });

  test('un lecteur voit « · Lecture seule » et aucun bouton d’ajout', async () => {
    const page = await ouvrir(chrome, 'module=module1&role=lecteur');
    await semer(page, RESIDENTS, [{ nom_resident: 'Papa Firmin', num_resident: 'CH-9' }]);
    await expect.poll(() => compte(page).textContent()).toBe('1 élément · Lecture seule');
    await expect.poll(() => page.getByTestId('ajouter-module1').count()).toBe(0);
    await expect.poll(() => page.getByTestId('modifier-ligne-module1').count()).toBe(0);
    await expect.poll(() => page.getByTestId('csv-import-module1').count()).toBe(0);
    await page.getByRole('button', { name: 'Ouvrir', exact: true }).click();
    await expect.poll(() => page.getByTestId('supprimer-fiche-module1').count()).toBe(0);
    await expect.poll(() => page.getByTestId('modifier-fiche-module1').count()).toBe(0);
    await page.close();
  });

  test('la recherche ignore accents et casse ; les dates se trient selon le calendrier', async () => {
    const page = await ouvrir(chrome, 'module=module2');
    await semer(page, SOINS, [
      { ref_soin: 'S-1', date_soin: '01/01/2024', resident_concerne: 'Élodie Mavoungou' },
      { ref_soin: 'S-2', date_soin: '31/12/2023', resident_concerne: 'Paul Ngoma' },
      { ref_soin: 'S-3', date_soin: '15/06/2023', resident_concerne: 'Hélène Samba' },
    ]);
    const refs = () =>
      page.locator('[data-testid="liste-module2"] tbody tr').evaluateAll((lignes) => lignes.map((l) => l.children[1].textContent));
    // Default sort of this module: its date, newest first.
    await expect.poll(refs).toEqual(['S-1', 'S-2', 'S-3']);
    await page.getByRole('columnheader', { name: /Date de contrôle/ }).click();
    await expect.poll(refs).toEqual(['S-3', 'S-2', 'S-1']);

    await page.getByTestId('recherche-module2').fill('elodie');
    await expect.poll(refs).toEqual(['S-1']);
    await page.getByTestId('recherche-module2').fill('  HELENE ');
    await expect.poll(refs).toEqual(['S-3']);
    await page.getByTestId('recherche-module2').fill('introuvable');
    await expect.poll(() => page.getByText('Aucun résultat ne correspond à votre recherche ou à vos filtres.').isVisible()).toBe(true);
    await page.getByRole('button', { name: 'Effacer les filtres' }).click();
    await expect.poll(refs).toEqual(['S-3', 'S-2', 'S-1']);
    await page.close();
  });

  test('le retour ferme d’abord la fenêtre « non enregistré », puis garde le formulaire', async () => {
    const page = await ouvrir(chrome, 'module=module1');
    const retour = () => page.evaluate(() => (window as unknown as { __essai: { retour(): boolean } }).__essai.retour());
    expect(await retour()).toBe(false);
    await page.getByTestId('ajouter-module1').click();
    await page.getByTestId('champ-nom_resident').fill('Brouillon');
    await expect.poll(() => page.evaluate(() => JSON.parse(localStorage.getItem('kestro-draft-module1-op') ?? '{}').nom_resident)).toBe('Brouillon');
    expect(await retour()).toBe(true);
    await page.getByTestId('modal-protection-saisie').waitFor();
    expect(await retour()).toBe(true);
    await expect.poll(() => page.getByTestId('modal-protection-saisie').count()).toBe(0);
    await expect.poll(() => page.getByTestId('champ-nom_resident').inputValue()).toBe('Brouillon');
    expect(await retour()).toBe(true);
    await page.getByTestId('btn-abandonner-saisie').click();
    await page.getByTestId('ajouter-module1').waitFor();
    // Abandoning keeps the draft: the next new form starts from it.
    await page.getByTestId('ajouter-module1').click();
    await expect.poll(() => page.getByTestId('champ-nom_resident').inputValue()).toBe('Brouillon');
    await page.close();
  });

  test('un enregistrement local qui échoue le dit et garde le formulaire rempli', async () => {
    const page = await ouvrir(chrome, 'module=module1');
    await page.getByTestId('ajouter-module1').click();
    for (const [cle, valeur] of [
      ['num_resident', 'CH-2'],
      ['nom_resident', 'Papa Roger'],
      ['famille_referente', 'Fils'],
      ['age_resident', '79'],
      ['forfait_mensuel', '1000'],
    ]) {
      await page.getByTestId(`champ-${cle}`).fill(valeur);
    }
    // One field left empty first: its error shows, and goes at the next attempt once it is filled.
    await page.getByTestId('champ-famille_referente').fill('');
    await page.getByTestId('bouton-enregistrer').click();
    await expect.poll(() => page.locator('.kestro-error').allTextContents()).toEqual([
      'Le champ « Enfant / Référent familial » est obligatoire.',
    ]);
    await page.getByTestId('champ-famille_referente').fill('Fils');
    await page.evaluate(() => (window as unknown as { __essai: { baseLocale: { close(): void } } }).__essai.baseLocale.close());
    await page.getByTestId('bouton-enregistrer').click();
    await expect.poll(() => message(page).textContent()).toContain('Enregistrement non appliqué.');
    await expect.poll(() => page.locator('.kestro-error').count()).toBe(0);
    await expect.poll(() => page.getByTestId('champ-nom_resident').inputValue()).toBe('Papa Roger');
    await expect.poll(() => page.getByTestId('bouton-enregistrer').isVisible()).toBe(true);
    await page.close();
  });

  test('une longue liste se dessine par tranches en descendant ; « Tout sélectionner » prend toutes les lignes', async () => {
    const page = await ouvrir(chrome, 'module=module1');
    await ecrireParLeStore(
      page,
      Array.from({ length: 400 }, (_, i) =>
        ficheEssai(`r-${String(i).padStart(3, '0')}`, {
          op_uuid: `op-${i}`,
          num_resident: `CH-${String(i).padStart(3, '0')}`,
          nom_resident: `Résident ${String(i).padStart(3, '0')}`,
        }),
      ),
    );
    const lignes = page.locator('[data-testid="liste-module1"] tbody tr');
    // The count waits for the whole table, read behind the first rows.
    await expect.poll(() => compte(page).textContent(), { timeout: 20_000 }).toBe('400 éléments');
    await expect.poll(() => lignes.count()).toBeLessThan(400);
    for (let i = 0; i < 10 && (await lignes.count()) < 400; i += 1) {
      await page.mouse.wheel(0, 20_000);
      await page.waitForTimeout(100);
    }
    await expect.poll(() => lignes.count()).toBe(400);
    await expect.poll(() => lignes.last().locator('td').nth(1).textContent()).toBe('CH-399');
    await page.getByRole('checkbox', { name: 'Tout sélectionner' }).check();
    await expect.poll(() => page.getByRole('button', { name: 'Supprimer (400)' }).isVisible()).toBe(true);
    // A new search starts again from the first slice.
    await page.getByTestId('recherche-module1').fill('resident');
    await expect.poll(() => lignes.count()).toBeLessThan(400);
    await page.close();
  });

  test('une fiche enregistrée puis une fiche supprimée pendant la lecture du reste de la table : rien ne se perd', async () => {
    const page = await ouvrir(chrome, 'module=module1&lent=1');
    await ecrireParLeStore(
      page,
      Array.from({ length: 150 }, (_, i) =>
        ficheEssai(`r-${String(i).padStart(3, '0')}`, {
          op_uuid: `op-${i}`,
          modifie_le: `2026-01-01T00:${String(Math.floor(i / 60)).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}.000Z`,
          num_resident: `CH-${String(i).padStart(3, '0')}`,
          nom_resident: `Résident ${String(i).padStart(3, '0')}`,
        }),
      ),
    );
    const retenues = () => page.evaluate(() => (window as unknown as { __essai: { lecturesRetenues(): number } }).__essai.lecturesRetenues());
    const relacher = () => page.evaluate(() => (window as unknown as { __essai: { relacherLectures(): Promise<void> } }).__essai.relacherLectures());
    const lignes = page.locator('[data-testid="liste-module1"] tbody tr');
    // The first rows (default sort: by name), while the rest of the table is held back.
    await expect.poll(() => lignes.count()).toBe(60);
    await expect.poll(retenues).toBe(1);
    await expect.poll(() => compte(page).textContent()).toBe('Lecture de toutes les fiches…');
    await expect.poll(() => page.locator('.kestro-kpi-value').allTextContents()).toEqual(['…', '…', '…']);
    await expect.poll(() => page.getByRole('checkbox', { name: 'Tout sélectionner' }).isDisabled()).toBe(true);

    await page.getByTestId('ajouter-module1').click();
    await page.getByTestId('champ-num_resident').fill('CH-NEW');
    await page.getByTestId('champ-nom_resident').fill('Awa Nouvelle');
    await page.getByTestId('champ-famille_referente').fill('Fille');
    await page.getByTestId('champ-age_resident').fill('80');
    await page.getByTestId('champ-forfait_mensuel').fill('200000');
    await page.getByTestId('bouton-enregistrer').click();
    await expect.poll(() => message(page).textContent()).toContain('Enregistrement créé avec succès.');
    // The first row ("Awa Nouvelle" sorts first by name), then a seeded one deleted.
    await expect.poll(() => lignes.first().locator('td').nth(1).textContent()).toBe('CH-NEW');
    await lignes.nth(1).getByRole('checkbox').check();
    await page.getByRole('button', { name: 'Supprimer (1)' }).click();
    await page.getByTestId('confirmer-suppression').click();
    await expect.poll(() => message(page).textContent()).toContain('1 élément(s) supprimé(s) définitivement.');
    // The reads started before the save and the delete now hand over what they read: they are too old to count.
    await expect.poll(() => retenues()).toBeGreaterThanOrEqual(2);
    // (The newest read may still be on its way to being held: let go until the list is whole.)
    await expect
      .poll(async () => {
        await relacher();
        return compte(page).textContent();
      })
      .toBe('150 éléments');
    await expect.poll(() => lignes.first().locator('td').nth(1).textContent()).toBe('CH-NEW');
    await expect.poll(() => lignes.nth(1).locator('td').nth(1).textContent()).toBe('CH-001');
    expect((await lire(page, RESIDENTS)).length).toBe(150);
    await page.close();
  });

  test('changer de module puis revenir rend la recherche et le tri ; la formation montre ses propres fiches', async () => {
    const page = await ouvrir(chrome, 'module=module1');
    await semer(page, RESIDENTS, [
      { num_resident: 'CH-1', nom_resident: 'Agathe' },
      { num_resident: 'CH-2', nom_resident: 'Bernard' },
    ]);
    await page.evaluate(() =>
      (window as unknown as { __essai: { baseLocale: { tableModule(t: string): { put(f: unknown): Promise<unknown> } } } }).__essai.baseLocale
        .tableModule('residents_seniors_chambres')
        .put({ id: 'form-1', num_resident: 'CH-F', nom_resident: 'Stagiaire', est_formation: true, modifie_le: '2026-01-01T00:00:00.000Z' }),
    );
    const changer = (id: string) => page.evaluate((m) => (window as unknown as { __essai: { changerModule(m: string): void } }).__essai.changerModule(m), id);
    const premiereColonne = () =>
      page.locator('[data-testid^="liste-"] tbody tr').evaluateAll((l) => l.map((r) => r.children[1].textContent));
    await expect.poll(premiereColonne).toEqual(['CH-1', 'CH-2']);
    await page.getByRole('columnheader', { name: /Nom complet/ }).click();
    await expect.poll(premiereColonne).toEqual(['CH-2', 'CH-1']);
    await page.getByTestId('recherche-module1').fill('ch-');

    await changer('module2');
    await page.getByTestId('recherche-module2').waitFor();
    await expect.poll(() => page.getByTestId('recherche-module2').inputValue()).toBe('');
    await expect.poll(() => page.getByText(/^Aucun élément enregistré dans Soins/).isVisible()).toBe(true);

    await changer('module1');
    await expect.poll(() => page.getByTestId('recherche-module1').inputValue()).toBe('ch-');
    await expect.poll(premiereColonne).toEqual(['CH-2', 'CH-1']);

    await page.evaluate(() => (window as unknown as { __essai: { changerFormation(f: boolean): void } }).__essai.changerFormation(true));
    await expect.poll(premiereColonne).toEqual(['CH-F']);
    await page.close();
  });

  test('les boutons portent leurs icônes ; le brouillon ne garde pas les champs calculés', async () => {
    const page = await ouvrir(chrome, 'module=module4');
    await semer(page, ACTIVITES, [{ code_atelier: 'ACT-1', intitule_atelier: 'Chorale', quantite: 4, prix_unitaire: 500 }]);
    // Each button drawn with an icon (shown or in a closed drawer): its text and the icon's file.
    const iconesDessinees = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('button, label')]
          .filter((b) => b.querySelector(':scope > img.kestro-icone'))
          .map((b) => [b.textContent?.trim() || b.getAttribute('aria-label'), b.querySelector('img')!.getAttribute('src')]),
      );
    const vues = new Map<string | null, string | null>();
    const relever = async () => {
      for (const [texte, src] of await iconesDessinees()) vues.set(texte, src);
    };
    await page.getByTestId('btn-outils-mobile').click();
    await page.getByRole('checkbox', { name: 'Tout sélectionner' }).check();
    await relever();
    await page.getByRole('button', { name: /Supprimer \(1\)/ }).click();
    await relever();
    await page.getByRole('button', { name: 'Annuler' }).click();
    await page.getByRole('button', { name: 'Ouvrir', exact: true }).click();
    await page.getByTestId('fiche-module4').waitFor();
    await relever();
    expect(Object.fromEntries(vues)).toEqual({
      PDF: './icones/document.svg',
      'Outils ▴': './icones/menu.svg',
      'Importer CSV': './icones/importer.svg',
      CSV: './icones/exporter.svg',
      'PDF / Imprimer la liste': './icones/imprimer.svg',
      'Fiche vierge papier': './icones/document.svg',
      'Supprimer (1)': './icones/corbeille.svg',
      'PDF / Imprimer la sélection (1)': './icones/document.svg',
      Imprimer: './icones/imprimer.svg',
      'Aperçu & PDF A4': './icones/apercu.svg',
      Modifier: './icones/crayon.svg',
      'Confirmer la suppression': './icones/corbeille.svg',
      Retour: './icones/chevron-gauche.svg',
      Supprimer: './icones/corbeille.svg',
      WhatsApp: './icones/partage.svg',
    });
    for (const src of vues.values()) expect(existsSync(fileURLToPath(new URL(`../web/${src}`, import.meta.url))), src!).toBe(true);

    await page.getByTestId('btn-retour-vue-module').click();
    // The tools drawer opened above is still open over the list bar: close it first.
    await page.getByTestId('btn-outils-mobile').click();
    await page.getByTestId('ajouter-module4').click();
    await page.getByTestId('champ-quantite').fill('3');
    await page.getByTestId('champ-prix_unitaire').fill('2500');
    await expect.poll(() => page.getByTestId('champ-montant_total').inputValue()).toContain('7');
    const brouillon = () => page.evaluate(() => JSON.parse(localStorage.getItem('kestro-draft-module4-op') ?? '{}'));
    await expect.poll(brouillon).toMatchObject({ quantite: 3, prix_unitaire: 2500 });
    expect(await brouillon()).not.toHaveProperty('montant_total');
    await page.close();
  });

  test('le récapitulatif WhatsApp part avec les valeurs de la fiche', async () => {
    const page = await ouvrir(chrome, 'module=module5');
    await semer(page, PENSIONS, [{ num_quittance: 'PEN-7', resident_payeur: 'Maman Agathe', montant_attendu: 240000, statut: 'Acompte familial reçu' }]);
    await page.getByRole('button', { name: 'Ouvrir', exact: true }).click();
    await page.getByTestId('whatsapp-module5').click();
    await expect.poll(() => message(page).textContent()).toContain('WhatsApp ouvert avec le récapitulatif de la fiche.');
    const [lien] = await page.evaluate(() => (window as unknown as { __essai: { ouvertures: string[] } }).__essai.ouvertures);
    const texte = new URL(lien).searchParams.get('text') ?? '';
    expect(texte.split('\n')).toEqual([
      '*Résidence Ombreval — Quittance de pension mensuelle*',
      '- N° facture / quittance : PEN-7',
      '- Résident & famille payeuse : Maman Agathe',
      '- Montant mensuel facturé : 240\u00a0000 FCFA',
      '- Montant réglé : 0 FCFA',
      '- Reste à régler : 0 FCFA',
      '- Statut : Acompte familial reçu',
    ]);
    await page.close();
  });

  test('alignement : une colonne centrée, une de ses cellules à droite, partout dans le tableau et l’aperçu A4', async () => {
    const page = await ouvrir(chrome, 'module=module5');
    await semer(page, PENSIONS, [
      { num_quittance: 'Q-1', resident_payeur: 'Famille A', montant_attendu: 100000, montant_verse: 100000 },
      { num_quittance: 'Q-2', resident_payeur: 'Famille B', montant_attendu: 150000, montant_verse: 50000 },
    ]);
    await page.getByTestId('btn-outils-mobile').click();
    await page.getByTestId('alignement-cellules-module5').click();
    const cible = page.getByTestId('alignement-cible');
    await expect.poll(() => cible.textContent()).toMatch(/^Ligne 1 · /);
    await page.locator('th', { hasText: 'Résident & famille payeuse' }).click();
    await expect.poll(() => cible.textContent()).toBe('En-tête · Résident & famille payeuse');
    await expect.poll(() => page.getByTestId('alignement-portee-colonne').getAttribute('aria-pressed')).toBe('true');
    await page.getByTestId('alignement-h-center').click();
    const cellules = page.locator('td[data-cell-key$="::resident_payeur"]');
    await expect.poll(() => cellules.evaluateAll((tds) => tds.map((td) => td.getAttribute('data-align-h')))).toEqual(['center', 'center']);
    await cellules.nth(1).click();
    await expect.poll(() => cible.textContent()).toBe('Ligne 2 · Résident & famille payeuse');
    // The target: an accent outline inset over a light tint, its text left as it is.
    const apparence = (element: Element) => {
      const style = getComputedStyle(element);
      return {
        contour: `${style.outlineWidth} ${style.outlineStyle} ${style.outlineColor}`,
        retrait: style.outlineOffset,
        texte: style.color,
        fond: style.backgroundColor,
      };
    };
    const accent = 'rgb(29, 63, 145)';
    await expect
      .poll(async () => {
        const visee = await cellules.nth(1).evaluate(apparence);
        return [visee.contour, visee.retrait, visee.texte === 'rgb(255, 255, 255)', [accent, 'rgba(0, 0, 0, 0)'].includes(visee.fond)];
      })
      .toEqual([`2px solid ${accent}`, '-2px', false, false]);
    await expect
      .poll(async () => {
        const etiquette = await cible.evaluate(apparence);
        return [etiquette.texte, etiquette.fond === 'rgba(0, 0, 0, 0)'];
      })
      .toEqual([accent, false]);
    // Any other cell takes a light tint under the mouse, and no outline.
    const autre = page.locator('td[data-cell-key$="::num_quittance"]').first();
    const fondAuRepos = (await autre.evaluate(apparence)).fond;
    await autre.hover();
    await expect.poll(() => autre.evaluate((td) => getComputedStyle(td).backgroundColor)).not.toBe(fondAuRepos);
    await expect.poll(() => autre.evaluate((td) => getComputedStyle(td).outlineStyle)).toBe('none');
    await page.getByTestId('alignement-h-right').click();
    await expect.poll(() => cellules.evaluateAll((tds) => tds.map((td) => getComputedStyle(td).textAlign))).toEqual(['center', 'right']);
    // With a target, "Compact" pads that cell only; the cell and the column count as two settings.
    await page.getByTestId('alignement-pad-compact').click();
    await page.getByTestId('btn-outils-mobile').click();
    await expect.poll(() => page.getByTestId('alignement-cellules-module5').textContent()).toBe('Alignement (2)');

    // The list preview draws the same alignments; its totals row follows the columns.
    const [premiere, seconde] = await cellules.allTextContents();
    await page.getByTestId('apercu-module5').click();
    const feuille = page.getByTestId('apercu-feuille-a4');
    await feuille.waitFor();
    // Each row's cell in the payer column: its text, alignment and top padding, once the sheet is drawn.
    const colonnePayeur = () =>
      feuille.evaluate((sheet) => {
        const j = Array.from(sheet.querySelectorAll('th')).findIndex((th) => th.textContent === 'Résident & famille payeuse');
        if (j < 0) return {};
        return Object.fromEntries(
          Array.from(sheet.querySelectorAll('tbody tr')).map((tr) => {
            const td = tr.children[j];
            return [td.textContent ?? '', `${getComputedStyle(td).textAlign} ${getComputedStyle(td).paddingTop}`];
          }),
        );
      });
    await expect.poll(colonnePayeur).toEqual({
      [premiere]: 'center 10px',
      [seconde]: 'right 6px',
    });
    await expect.poll(() => feuille.locator('tr.tot td').first().textContent()).toBe('TOTAL (2)');
    await page.getByTestId('fermer-apercu').click();
    await expect.poll(() => page.getByTestId('apercu-feuille-a4').count()).toBe(0);
    await page.close();
  });

  test('le CSV exporté de module5 se réimporte en copies identiques', async () => {
    const page = await ouvrir(chrome, 'module=module5');
    await semer(page, PENSIONS, [
      { num_quittance: 'PEN-1', date_echeance: '05/11/2026', resident_payeur: 'Papa Roger; Dr Paul', montant_attendu: 280000, montant_verse: 180000, reste_a_payer: 100000, statut: 'Acompte familial reçu', observations: '=1+1' },
      { num_quittance: 'PEN-2', date_echeance: '08/11/2026', resident_payeur: 'Maman Agathe', montant_attendu: 240000, montant_verse: 240000, reste_a_payer: 0, statut: 'Pension soldée & Quittance émise', observations: '' },
    ]);
    await expect.poll(() => compte(page).textContent()).toBe('2 éléments');
    await page.getByTestId('btn-outils-mobile').click();
    const [telechargement] = await Promise.all([page.waitForEvent('download'), page.getByTestId('csv-export-module5').click()]);
    const chemin = await telechargement.path();
    const octets = await readFile(chemin);
    expect(telechargement.suggestedFilename()).toMatch(/^module5-\d{2}-\d{2}-\d{4}\.csv$/);
    expect([...octets.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    const texte = octets.toString('utf8');
    expect(texte).toContain('"Papa Roger; Dr Paul"');
    expect(texte).toContain(";'=1+1");
    await expect.poll(() => message(page).textContent()).toContain('2 ligne(s) CSV exportée(s).');

    await page.getByTestId('csv-import-module5').setInputFiles({ name: 'import.csv', mimeType: 'text/csv', buffer: octets });
    await expect.poll(() => message(page).textContent()).toContain('2 ligne(s) importée(s) depuis le fichier CSV.');
    await expect.poll(() => compte(page).textContent()).toBe('4 éléments');
    const fiches = await lire(page, PENSIONS);
    const champs = ['num_quittance', 'date_echeance', 'resident_payeur', 'montant_attendu', 'montant_verse', 'reste_a_payer', 'statut', 'observations'];
    const valeurs = (f: Record<string, unknown>) => champs.map((c) => f[c]);
    const parQuittance = (n: string) => fiches.filter((f) => f.num_quittance === n);
    for (const n of ['PEN-1', 'PEN-2']) {
      const [a, b] = parQuittance(n);
      expect(valeurs(a)).toEqual(valeurs(b));
      expect(a.id).not.toBe(b.id);
    }
    expect(parQuittance('PEN-1')[0].observations).toBe('=1+1');
    await page.close();
  });
});

describe('écran module sur téléphone', () => {
  test('la liste téléphone : trois colonnes courtes, badge, totaux et feuille d’actions', async () => {
    const page = await ouvrir(telephone, 'module=module5');
    await semer(page, PENSIONS, [
      { num_quittance: 'PEN-1', resident_payeur: 'Papa Roger', montant_attendu: 280000, montant_verse: 180000, statut: 'Acompte familial reçu' },
      { num_quittance: 'PEN-2', resident_payeur: 'Maman Agathe', montant_attendu: 240000, montant_verse: 240000, statut: 'Acompte familial reçu' },
    ]);
    const table = page.locator('[data-mobile-table="1"] table');
    await table.waitFor();
    await expect.poll(async () => (await table.locator('thead th').allTextContents()).slice(1, 4)).toEqual(['Réf.', 'Date ▼', 'Montant']);
    const totaux = page.getByTestId('ligne-totaux-module5');
    // The label spans the reference and the date, up to the amount it totals.
    await expect.poll(async () => (await totaux.locator('td').allTextContents()).slice(1, 3)).toEqual(['Total (2)', '520\u00a0000 FCFA']);
    await expect.poll(() => totaux.locator('td').nth(1).getAttribute('colspan')).toBe('2');
    await page.getByRole('button', { name: 'Actions pour' }).first().click();
    await page.getByTestId('menu-actions-ligne-module5').waitFor();
    const articles = await page
      .getByTestId('menu-actions-ligne-module5')
      .locator('button')
      .evaluateAll((boutons) => boutons.map((b) => [b.textContent?.trim(), b.querySelector('img.kestro-icone')?.getAttribute('src')]));
    expect(articles).toEqual([
      ['Retour', './icones/chevron-gauche.svg'],
      ['Fermer', './icones/fermer.svg'],
      ['Ouvrir la fiche détaillée', './icones/document.svg'],
      ["Modifier l'enregistrement", './icones/crayon.svg'],
      ['Aperçu & PDF A4', './icones/apercu.svg'],
      ['Imprimer A4', './icones/imprimer.svg'],
      ['Supprimer', './icones/corbeille.svg'],
    ]);
    await page.getByTestId('action-ouvrir-module5').click();
    await page.getByTestId('fiche-module5').waitFor();
    await expect.poll(() => page.getByTestId('menu-actions-ligne-module5').count()).toBe(0);
    await page.close();
  });
});

describe('import CSV long', () => {
  test('la progression s’affiche pendant l’import, puis le message final ; l’écran reste utilisable', async () => {
    const page = await ouvrir(chrome, 'module=module1');
    // Every text the information strip shows, as it comes.
    await page.evaluate(() => {
      const vus: string[] = [];
      (window as unknown as { __messages: string[] }).__messages = vus;
      new MutationObserver(() => {
        const t = document.querySelector('[data-testid="message-info-module"]')?.textContent;
        if (t && vus[vus.length - 1] !== t) vus.push(t);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    const lignes = Array.from({ length: 300 }, (_, i) => `CH-${i};Résident ${i}`);
    const csv = ['num_resident;nom_resident', ...lignes].join('\n');
    await page.getByTestId('btn-outils-mobile').click();
    await page.getByTestId('csv-import-module1').setInputFiles({ name: 'long.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
    // As long as the import goes on: the lines it has processed, one more once it has said its end.
    const avancement = async () => {
      const texte = (await message(page).textContent()) ?? '';
      if (texte.includes('300 ligne(s) importée(s) depuis le fichier CSV.')) return 301;
      return Number(/Import CSV en cours : (\d+) \//.exec(texte)?.[1] ?? 0);
    };
    await attendreTantQueCaAvance(avancement, 301);
    const vus = await page.evaluate(() => (window as unknown as { __messages: string[] }).__messages);
    const progression = vus.filter((t) => t.includes('Import CSV en cours'));
    expect(progression.length).toBeGreaterThan(1);
    expect(progression.every((t) => / \d+ \/ 300 ligne\(s\) traitée\(s\)…/.test(t))).toBe(true);
    await expect.poll(() => compte(page).textContent()).toBe('300 éléments');
    // Usable afterwards: the search narrows the list.
    await page.getByTestId('recherche-module1').fill('Résident 299');
    await expect.poll(() => compte(page).textContent()).toBe('1 élément');
    await page.close();
    // A bound for an import that keeps progressing on a slow machine; a stalled one fails sooner.
  }, 600_000);
});

describe('liste téléphone lisible de 360 px à 390 px', () => {
  // Long texts and the largest amounts a residence writes, in every module.
  function fichesLongues(config: DefinitionModule): Record<string, unknown>[] {
    return [1, 2].map((n) =>
      Object.fromEntries(
        config.champs.map((c) => {
          if (estChampMontant(c.cle, c.type)) return [c.cle, 9_999_999];
          if (c.type === 'entier' || c.type === 'decimal') return [c.cle, 1234];
          if (c.type === 'date') return [c.cle, '31/12/2026'];
          if ((c.type === 'statut' || c.type === 'select') && c.options?.length) return [c.cle, c.options[c.options.length - 1]];
          return [c.cle, `Texte très long numéro ${n} pour ${c.libelle}`];
        }),
      ),
    );
  }

  for (const [largeur, hauteur] of [
    [360, 640],
    [390, 844],
  ]) {
    test(`à ${largeur} × ${hauteur}, aucun montant ni total n’est coupé ou caché, dans les cinq modules`, async () => {
      const page = await ouvrir(telephone, 'module=module1');
      await page.setViewportSize({ width: largeur, height: hauteur });
      // The application's main area has 12 px of padding on phones.
      await page.addStyleTag({ content: '#root { padding: 12px; }' });
      for (const config of modulesMetier) {
        await page.evaluate((id) => (window as unknown as { __essai: { changerModule(m: string): void } }).__essai.changerModule(id), config.id);
        await semer(page, config.table, fichesLongues(config));
        const table = page.locator('[data-mobile-table="1"] table');
        await expect.poll(() => table.locator('tbody tr').count()).toBe(2);
        const mesure = await page.evaluate(() => {
          const cadre = document.querySelector('[data-mobile-table="1"]') as HTMLElement;
          const tableau = cadre.querySelector('table') as HTMLTableElement;
          const colonneActions = (tr: Element) => (tr.lastElementChild as HTMLElement).getBoundingClientRect();
          const defauts: string[] = [];
          for (const tr of Array.from(tableau.querySelectorAll('tbody tr, tfoot tr'))) {
            const actions = colonneActions(tr);
            const cellules = Array.from(tr.children).slice(1, -1) as HTMLElement[];
            for (const td of cellules) {
              const texte = td.textContent ?? '';
              const montant = /\d\u00a0\d{3}/.test(texte) || td.closest('tfoot') !== null;
              if (!montant) continue;
              const r = td.getBoundingClientRect();
              if (td.scrollWidth > td.clientWidth + 0.5) defauts.push(`coupé : ${texte}`);
              if (r.right > actions.left + 0.5) defauts.push(`sous la colonne d’actions : ${texte}`);
              if (r.right > window.innerWidth) defauts.push(`hors de l’écran : ${texte}`);
            }
          }
          return { defauts, largeurTable: tableau.getBoundingClientRect().width, largeurCadre: cadre.clientWidth };
        });
        expect(mesure.defauts, config.id).toEqual([]);
        expect(mesure.largeurTable, config.id).toBeLessThanOrEqual(mesure.largeurCadre + 0.5);
      }
      await page.close();
    });
  }
});

describe('écran module sur un appareil collaborateur', () => {
  type Essai = {
    mutations: Record<string, unknown>[];
    reponses: Record<string, unknown>[];
    semerExterne(t: string, f: unknown[]): void;
  };
  const essai = <T>(page: Page, f: (e: Essai) => T) =>
    page.evaluate(`(${f.toString()})(window.__essai)`) as Promise<Awaited<T>>;

  function ficheMaitre(id: string, num: string, version: number, modifie: string) {
    return {
      id,
      op_uuid: `op-${id}`,
      version_enregistrement: version,
      cree_le: '2026-01-01T00:00:00.000Z',
      modifie_le: modifie,
      est_exemple: false,
      est_formation: false,
      num_resident: num,
      date_entree: '01/02/2026',
      nom_resident: `Résident ${num}`,
      niveau_autonomie: 'Senior autonome valide · Pavillon Jardin',
      famille_referente: 'Famille',
      age_resident: 80,
      forfait_mensuel: 1000,
      statut: 'Résident permanent actif',
    };
  }

  test('une modification part avec sa version ; un conflit ramène à la liste sans rien écrire en local', async () => {
    const page = await ouvrir(chrome, 'module=module1&collab=1');
    await page.evaluate(
      (fiches) => (window as unknown as { __essai: Essai }).__essai.semerExterne('residents_seniors_chambres', fiches),
      [ficheMaitre('a', 'CH-A', 3, '2026-01-03T00:00:00.000Z'), { ...ficheMaitre('f', 'CH-F', 1, '2026-01-04T00:00:00.000Z'), est_formation: true }],
    );
    await expect.poll(() => compte(page).textContent()).toBe('1 élément');
    await page.getByTestId('modifier-ligne-module1').click();
    await page.getByTestId('champ-famille_referente').fill('Fils cadet');
    await page.getByRole('button', { name: 'Mettre à jour' }).click();
    await expect.poll(() => message(page).textContent()).toContain('Modifications enregistrées.');
    const [envoi] = await essai(page, (e) => e.mutations);
    expect(envoi).toMatchObject({ type: 'upsert', table: RESIDENTS, base_version: 3 });
    expect(envoi.record).toMatchObject({ id: 'a', version_enregistrement: 4, famille_referente: 'Fils cadet', est_formation: false });
    await expect.poll(() => page.getByTestId('liste-module1').textContent()).toContain('Fils cadet');

    await essai(page, (e) => e.reponses.push({ ok: false, conflit: true }));
    await page.getByTestId('modifier-ligne-module1').click();
    await page.getByTestId('champ-famille_referente').fill('Autre');
    await page.getByRole('button', { name: 'Mettre à jour' }).click();
    await expect.poll(() => message(page).textContent()).toContain('Conflit détecté : choisissez la version dans la fenêtre de résolution.');
    await expect.poll(() => page.getByTestId('ajouter-module1').isVisible()).toBe(true);
    await expect.poll(() => lire(page, RESIDENTS)).toEqual([]);
    await page.close();
  });

  test('trois suppressions dont la deuxième est refusée : la première part, la troisième n’est pas envoyée', async () => {
    const page = await ouvrir(chrome, 'module=module1&collab=1');
    await page.evaluate(
      (fiches) => (window as unknown as { __essai: Essai }).__essai.semerExterne('residents_seniors_chambres', fiches),
      [
        ficheMaitre('a', 'CH-A', 1, '2026-01-03T00:00:00.000Z'),
        ficheMaitre('b', 'CH-B', 1, '2026-01-02T00:00:00.000Z'),
        ficheMaitre('c', 'CH-C', 1, '2026-01-01T00:00:00.000Z'),
      ],
    );
    await expect.poll(() => compte(page).textContent()).toBe('3 éléments');
    await page.getByRole('checkbox', { name: 'Tout sélectionner' }).check();
    await essai(page, (e) => e.reponses.push({ ok: true }, { ok: false, message: 'Suppression interdite pour ce rôle.' }));
    await page.getByRole('button', { name: 'Supprimer (3)' }).click();
    await expect.poll(() => page.getByRole('dialog', { name: 'Confirmer la suppression' }).textContent()).toContain('3 élément(s) sélectionné(s)');
    await page.getByTestId('confirmer-suppression').click();
    await expect.poll(() => message(page).textContent()).toContain('Suppression interdite pour ce rôle.');
    expect((await essai(page, (e) => e.mutations)).map((m) => m.id)).toHaveLength(2);
    await expect.poll(() => compte(page).textContent()).toBe('2 éléments');
    // The deleted id left the selection; the two others stay selected.
    await expect.poll(() => page.getByRole('button', { name: 'Supprimer (2)' }).isVisible()).toBe(true);
    await page.close();
  });

  test('un import CSV interrompu dit combien de lignes sont passées et les montre', async () => {
    const page = await ouvrir(chrome, 'module=module1&collab=1');
    await essai(page, (e) => e.reponses.push({ ok: true }, { jeter: true } as never));
    const csv = 'num_resident;nom_resident\nCH-1;Un\nCH-2;Deux\nCH-3;Trois\n';
    await page.getByTestId('btn-outils-mobile').click();
    await page.getByTestId('csv-import-module1').setInputFiles({ name: 'a.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
    await expect.poll(() => message(page).textContent()).toContain(
      "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes. 1 ligne(s) enregistrée(s) avant l'erreur.",
    );
    await expect.poll(() => compte(page).textContent()).toBe('1 élément');
    expect(await essai(page, (e) => e.mutations.length)).toBe(2);
    await page.close();
  });
});
