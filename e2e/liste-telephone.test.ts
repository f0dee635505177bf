// The phone list in real chromium, on a staff phone signed in to the real host's LAN server:
// at 360 x 640 and 390 x 844, in each of the five modules, the first row shows without
// scrolling (above the bottom bar), no name is cut to fewer than 12 characters (a short
// reference beside it to fewer than its own least), and no amount or total is cut or covered,
// nor pushed out of the screen.
import { randomUUID } from 'node:crypto';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { modulesMetier } from '../web/catalogue';
import { ecrireTable } from './outils/base-page';
import { attendreComptePublie, compteEquipe, demarrerPosteEquipe, type PosteEquipe } from './outils/equipe';

const DELAI = 30_000;
const AGENT_ANDROID = 'Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36';

let poste: PosteEquipe;
let navigateur: Browser;
let urlMaitre: string;

const lea = compteEquipe('lea', 'Léa Mbemba', 'operateur', '975311');

beforeAll(async () => {
  poste = await demarrerPosteEquipe();
  ({ urlMaitre, navigateur } = poste);
  const patron = poste.patron;
  // Every module's example rows (long names, amounts in the hundreds of thousands) and one
  // resident whose name and amount are longer still.
  await patron.getByTestId('charger-exemples-accueil').click();
  await patron.getByTestId('charger-exemples-accueil').waitFor({ state: 'detached', timeout: DELAI });
  const maintenant = new Date().toISOString();
  await ecrireTable(patron, 'residents_seniors_chambres', [
    {
      id: randomUUID(),
      op_uuid: randomUUID(),
      version_enregistrement: 1,
      cree_le: maintenant,
      modifie_le: maintenant,
      est_exemple: false,
      est_formation: false,
      num_resident: 'CH-2026-PAVILLON-JARDIN-104',
      nom_resident: 'Maman Marie-Hélène Nkounkou-Mabiala',
      forfait_mensuel: 1_250_000,
      statut: 'Résident permanent actif',
    },
  ]);
  await ecrireTable(patron, 'comptes', [lea]);
  await attendreComptePublie(urlMaitre, lea, DELAI);
}, 180_000);

afterAll(async () => {
  await poste?.fermer();
});

async function telephoneConnecte(largeur: number, hauteur: number): Promise<Page> {
  const contexte = await navigateur.newContext({
    viewport: { width: largeur, height: hauteur },
    deviceScaleFactor: 2,
    isMobile: true,
    hasTouch: true,
    userAgent: AGENT_ANDROID,
    locale: 'fr-FR',
  });
  const page = await contexte.newPage();
  await page.goto(`${urlMaitre}/rejoindre-equipe`);
  await page.getByTestId('onglet-connexion-directe').click();
  await page.getByTestId('wifi-login-identifiant').fill('lea');
  await page.getByTestId('wifi-login-pin').fill('975311');
  await page.getByTestId('btn-connexion-collaborateur-wifi').click();
  await page.getByTestId('statut-wifi-secondaire').waitFor({ timeout: DELAI });
  return page;
}

/** What a person sees of the list at the top of the screen, measured in the page. */
function mesurerListe(page: Page, moduleId: string) {
  return page.evaluate((id) => {
    const table = document.querySelector<HTMLTableElement>(`[data-testid="liste-${id}"]`);
    if (!table) return null;
    const premiere = table.tBodies[0]?.rows[0];
    if (!premiere) return null;
    const barre = document.querySelector('[data-testid="barre-navigation-bas"]')?.getBoundingClientRect();
    const basVisible = barre && barre.height > 0 ? barre.top : window.innerHeight;
    const ligne = premiere.getBoundingClientRect();
    const defauts: string[] = [];
    // The width a text takes in the same font as the element.
    const largeurTexte = (element: Element, texte: string) => {
      const style = getComputedStyle(element);
      const essai = document.createElement('span');
      essai.style.cssText = `position:absolute;visibility:hidden;white-space:pre;font:${style.font};letter-spacing:${style.letterSpacing}`;
      essai.textContent = texte;
      document.body.append(essai);
      const largeur = essai.getBoundingClientRect().width;
      essai.remove();
      return largeur;
    };
    const lignes = [...table.tBodies[0].rows].filter((r) => r.getBoundingClientRect().top < basVisible);
    for (const r of [...lignes, ...(table.tFoot ? [...table.tFoot.rows] : [])]) {
      const cellules = [...r.cells];
      cellules.forEach((cellule, i) => {
        const boite = cellule.getBoundingClientRect();
        if (boite.right > window.innerWidth + 0.5) defauts.push(`hors de l'écran : ${cellule.textContent}`);
        const voisine = cellules[i + 1]?.getBoundingClientRect();
        const texte = cellule.querySelector('.kestro-cell-mob-txt');
        if (texte && cellule.classList.contains('kestro-col-texte')) {
          // A name keeps at least 12 characters in view; a short reference its own least.
          const minimum = Number(cellule.getAttribute('data-caracteres-min'));
          const visible = texte.clientWidth;
          const contenu = texte.textContent ?? '';
          if (!(minimum > 0)) defauts.push(`colonne sans largeur minimale : ${contenu}`);
          if (texte.scrollWidth > visible + 0.5 && largeurTexte(texte, contenu.slice(0, minimum)) > visible + 0.5) {
            defauts.push(`texte coupé avant ${minimum} caractères : ${contenu} (${visible} px)`);
          }
          if (texte.scrollHeight > texte.clientHeight + 0.5 && getComputedStyle(texte).webkitLineClamp === 'none') {
            defauts.push(`texte caché sous la ligne : ${contenu}`);
          }
        } else if (i > 0 && i < cellules.length - 1) {
          // Amounts, dates, totals: whole, and not over the next cell.
          if (cellule.scrollWidth > cellule.clientWidth + 0.5) defauts.push(`valeur coupée : ${cellule.textContent}`);
          for (const enfant of cellule.querySelectorAll('*')) {
            const b = enfant.getBoundingClientRect();
            if (b.right > boite.right + 0.5 || (voisine && b.right > voisine.left + 0.5)) defauts.push(`valeur recouverte : ${cellule.textContent}`);
          }
          const plage = document.createRange();
          plage.selectNodeContents(cellule);
          const b = plage.getBoundingClientRect();
          if (b.width > 0 && (b.right > boite.right + 0.5 || b.left < boite.left - 0.5)) defauts.push(`valeur débordante : ${cellule.textContent}`);
        }
      });
    }
    return { haut: ligne.top, bas: ligne.bottom, basVisible, lignesVues: lignes.length, defauts };
  }, moduleId);
}

describe.each([
  [360, 640],
  [390, 844],
])('liste du téléphone à %i x %i', (largeur, hauteur) => {
  let page: Page;
  beforeAll(async () => {
    page = await telephoneConnecte(largeur, hauteur);
  }, 120_000);
  afterAll(async () => {
    await page?.context().close();
  });

  test.each(modulesMetier.map((m) => [m.id, m.nom] as const))('%s : première ligne visible, rien de coupé ni recouvert', async (id, nom) => {
    await page.getByTestId('bouton-menu-mobile').click();
    await page.getByTestId('drawer-modules').getByRole('button', { name: nom }).click();
    await page.getByTestId(`liste-${id}`).waitFor({ timeout: DELAI });
    await expect.poll(() => page.evaluate(() => window.scrollY)).toBe(0);
    await expect
      .poll(async () => {
        const m = await mesurerListe(page, id);
        return m && { visible: m.haut >= 0 && m.bas <= m.basVisible, defauts: m.defauts };
      })
      .toEqual({ visible: true, defauts: [] });
  });
});
