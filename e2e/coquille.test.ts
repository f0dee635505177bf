// The application shell in real chromium: the frame at each form factor, the back rule, the
// unsaved-form dialog, the menus by role, the theme across a reload, and the built page itself.
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { DOSSIER_DIST, lancerChromium, servirDossier, type Navigateur } from './outils/navigateur';
import { servirPage, type PageServie } from './outils/page-essai';

let serveur: PageServie;
let chrome: Navigateur;

beforeAll(async () => {
  // The icons and the logo are loaded by path, as in the built application.
  serveur = await servirPage(fileURLToPath(new URL('./coquille/', import.meta.url)), 'coquille', { icones: true, logo: true });
  chrome = await lancerChromium();
});

afterAll(async () => {
  await chrome?.fermer();
  await serveur?.fermer();
});

interface EtatLu {
  ecranCourant: string;
  moduleCourant: string;
  pileNavigation: { ecran: string; moduleId?: string }[];
  formulaireModifie: boolean;
  menuModulesOuvert: boolean;
  menuPlusOuvert: boolean;
}

async function ouvrir(largeur: number, requete = '', hauteur = 800): Promise<Page> {
  const page = await chrome.contexte.newPage();
  await page.setViewportSize({ width: largeur, height: hauteur });
  await page.goto(`${serveur.url}?${requete}`);
  await page.locator('.kestro-dashboard').waitFor();
  // The root's mount effects (history guard, listeners, preferences) have run.
  await page.waitForFunction(() => (history.state as { kestroGuard?: number } | null)?.kestroGuard === 1);
  return page;
}

function etat(page: Page): Promise<EtatLu> {
  return page.evaluate(() => {
    const e = (window as unknown as { __racine: { lire(): EtatLu } }).__racine.lire();
    return {
      ecranCourant: e.ecranCourant,
      moduleCourant: e.moduleCourant,
      pileNavigation: e.pileNavigation,
      formulaireModifie: e.formulaireModifie,
      menuModulesOuvert: e.menuModulesOuvert,
      menuPlusOuvert: e.menuPlusOuvert,
    };
  });
}

/** One back step from the page history, as the browser's back gesture gives it. */
async function retourHistorique(page: Page) {
  await page.goBack({ waitUntil: 'commit' }).catch(() => undefined);
  await page.waitForTimeout(30);
}

async function boite(page: Page, testId: string) {
  return page.getByTestId(testId).boundingBox();
}

describe('le cadre selon la largeur', () => {
  test('639 px : téléphone — barre du bas et barre contextuelle, pas de barre latérale', async () => {
    const page = await ouvrir(639);
    await expect.poll(() => page.getByTestId('barre-navigation-bas').isVisible()).toBe(true);
    await expect.poll(() => page.locator('.kestro-sidebar').isVisible()).toBe(false);
    await expect.poll(() => page.getByTestId('bouton-theme').isVisible()).toBe(false);
    await expect.poll(() => page.getByTestId('bouton-menu-mobile').isVisible()).toBe(true);
    await expect.poll(() => page.getByTestId('bouton-menu-mobile').getByText('Modules').isVisible()).toBe(false);
    expect((await page.locator('.kestro-header').boundingBox())!.height).toBe(56);
    // The bottom bar: the first three modules then "Plus", four equal columns.
    const boutons = page.locator('[data-testid="barre-navigation-bas"] .kestro-nav-btn');
    await expect.poll(() => boutons.count()).toBe(4);
    const largeurs = await boutons.evaluateAll((b) => b.map((x) => Math.round(x.getBoundingClientRect().width)));
    expect(new Set(largeurs).size).toBe(1);
    // A secondary screen shows the contextual bar with its title and both buttons.
    await page.getByTestId('bouton-menu-mobile').click();
    await page.getByTestId('drawer-modules').getByRole('button', { name: 'Aide interactive' }).click();
    const barre = page.getByTestId('barre-contextuelle-ecran');
    await barre.waitFor();
    await expect.poll(() => barre.textContent()).toContain('Aide interactive');
    expect((await barre.boundingBox())!.height).toBe(48);
    await expect.poll(() => page.getByTestId('btn-accueil-contextuel').isVisible()).toBe(true);
    await expect.poll(() => page.getByTestId('barre-navigation-bas').isVisible()).toBe(false);
    await expect.poll(() => page.getByTestId('btn-retour-header').isVisible()).toBe(false);
    await page.getByTestId('btn-retour-contextuel').click();
    await page.locator('.kestro-dashboard').waitFor();
    await page.close();
  });

  test('640 px : tablette — barre latérale de 80 px, ni barre du bas ni barre contextuelle', async () => {
    const page = await ouvrir(640);
    await expect.poll(() => page.getByTestId('barre-navigation-bas').isVisible()).toBe(false);
    expect((await page.locator('.kestro-sidebar').boundingBox())!.width).toBe(80);
    await expect.poll(() => page.getByTestId('bouton-menu-mobile').getByText('Modules').isVisible()).toBe(true);
    await expect.poll(() => page.getByTestId('bouton-barre-laterale').isVisible()).toBe(false);
    await expect.poll(() => page.getByTestId('btn-retour-header').count()).toBe(0);
    // Short labels on tablets.
    await expect.poll(() => page.getByTestId('nav-module1').innerText()).toBe('Résidents');
    await expect.poll(() => page.getByTestId('nav-mises-a-jour').innerText()).toBe('MAJ');
    await page.getByTestId('nav-aide').click();
    await expect.poll(() => page.getByTestId('barre-contextuelle-ecran').isVisible()).toBe(false);
    await page.getByTestId('btn-retour-header').click();
    await page.locator('.kestro-dashboard').waitFor();
    expect((await etat(page)).ecranCourant).toBe('accueil');
    await page.close();
  });

  test('1024 px : ordinateur — en-tête de 64 px, barre latérale de 248 px repliable', async () => {
    const page = await ouvrir(1024);
    expect((await page.locator('.kestro-header').boundingBox())!.height).toBe(64);
    expect((await page.locator('.kestro-sidebar').boundingBox())!.width).toBe(248);
    await expect.poll(() => page.getByTestId('bouton-menu-mobile').isVisible()).toBe(false);
    await expect.poll(() => page.getByTestId('nav-module1').innerText()).toBe("Résidents Seniors, Chambres & Niveau d'Autonomie");
    const bascule = page.getByTestId('bouton-barre-laterale');
    await expect.poll(() => bascule.getAttribute('aria-label')).toBe('Masquer menu');
    await bascule.click();
    await expect.poll(() => page.locator('.kestro-sidebar').isVisible()).toBe(false);
    await expect.poll(() => bascule.getAttribute('aria-label')).toBe('Afficher menu');
    await bascule.click();
    await expect.poll(() => page.locator('.kestro-sidebar').isVisible()).toBe(true);
    await page.close();
  });

  test('un téléphone tenu en paysage (pointeur grossier, 800 × 400) garde le cadre du téléphone, plus bas', async () => {
    const page = await chrome.contexte.newPage();
    await page.setViewportSize({ width: 800, height: 400 });
    const cdp = await chrome.contexte.newCDPSession(page);
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
    await page.goto(serveur.url);
    await page.locator('.kestro-dashboard').waitFor();
    await expect.poll(() => page.evaluate(() => matchMedia('(pointer: coarse)').matches)).toBe(true);
    expect((await page.locator('.kestro-header').boundingBox())!.height).toBe(48);
    expect((await page.getByTestId('barre-navigation-bas').boundingBox())!.height).toBe(50);
    await expect.poll(() => page.locator('.kestro-sidebar').isVisible()).toBe(false);
    await expect.poll(() => page.getByTestId('bouton-theme').isVisible()).toBe(false);
    await expect.poll(() => page.locator('html').getAttribute('class')).toContain('kestro-apk-phone');
    await page.getByTestId('bouton-menu-mobile').click();
    await page.getByTestId('drawer-modules').getByRole('button', { name: 'Formation' }).click();
    expect((await page.getByTestId('barre-contextuelle-ecran').boundingBox())!.height).toBe(42);
    await page.close();
  });

  test('les tiroirs s’excluent l’un l’autre et toute navigation les ferme', async () => {
    const page = await ouvrir(390);
    await page.getByTestId('btn-nav-plus').click();
    await expect.poll(() => page.getByTestId('drawer-plus').isVisible()).toBe(true);
    const plus = await boite(page, 'drawer-plus');
    expect(Math.round(plus!.x)).toBe(10);
    expect(Math.round(plus!.width)).toBe(390 - 20);
    await page.getByTestId('bouton-menu-mobile').click();
    await expect.poll(() => page.getByTestId('drawer-plus').count()).toBe(0);
    await expect.poll(() => page.getByTestId('bouton-menu-mobile').getAttribute('aria-expanded')).toBe('true');
    await page.getByTestId('btn-nav-plus').click();
    await expect.poll(() => page.getByTestId('drawer-modules').count()).toBe(0);
    // Modules after the first three are in the "Plus" drawer.
    await page.getByTestId('drawer-plus').getByRole('button', { name: /^Pensions/ }).click();
    await expect.poll(() => page.getByTestId('drawer-plus').count()).toBe(0);
    await expect.poll(() => etat(page)).toMatchObject({ ecranCourant: 'module', moduleCourant: 'module5' });
    await page.close();
  });
});

describe('la règle du retour', () => {
  test('le visualiseur ferme avant le tiroir ; la page ne quitte jamais l’application', async () => {
    const page = await ouvrir(800);
    await page.evaluate(() => {
      const racine = (window as unknown as { __racine: { modifier(c: object): void } }).__racine;
      racine.modifier({
        menuModulesOuvert: true,
        documentOuvert: {
          nomBaseFichier: 'synthese',
          orientation: 'portrait',
          construireOptions: (o: string) => ({ titre: `Synthèse ${o}` }),
        },
      });
    });
    await expect.poll(() => page.getByTestId('visualiseur-essai').textContent()).toContain('synthese-portrait.pdf');
    await expect.poll(() => page.getByTestId('drawer-modules').isVisible()).toBe(true);
    const adresse = page.url();
    await retourHistorique(page);
    await expect.poll(() => page.getByTestId('visualiseur-essai').count()).toBe(0);
    await expect.poll(() => page.getByTestId('drawer-modules').isVisible()).toBe(true);
    await retourHistorique(page);
    await expect.poll(() => page.getByTestId('drawer-modules').count()).toBe(0);
    // On the dashboard with an empty stack the back gesture changes nothing and stays on the page.
    await retourHistorique(page);
    await retourHistorique(page);
    expect(page.url()).toBe(adresse);
    await expect.poll(() => page.locator('.kestro-dashboard').isVisible()).toBe(true);
    await page.close();
  });

  test('le bouton retour de l’hôte Android fait une étape de retour', async () => {
    const page = await chrome.contexte.newPage();
    await page.addInitScript(() => {
      const fenetre = window as unknown as { Capacitor: unknown; __retourAndroid?: () => void };
      fenetre.Capacitor = {
        isNativePlatform: () => true,
        Plugins: {
          App: {
            addListener: (evenement: string, rappel: () => void) => {
              if (evenement === 'backButton') fenetre.__retourAndroid = rappel;
              return { remove: () => undefined };
            },
          },
        },
      };
    });
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.goto(serveur.url);
    await page.waitForFunction(() => typeof (window as unknown as { __retourAndroid?: unknown }).__retourAndroid === 'function');
    await page.getByTestId('nav-module3').click();
    await page.getByTestId('nav-formation').click();
    const appuyer = () => page.evaluate(() => (window as unknown as { __retourAndroid: () => void }).__retourAndroid());
    await appuyer();
    await expect.poll(() => etat(page)).toMatchObject({ ecranCourant: 'module', moduleCourant: 'module3' });
    // What the person sees: the module they came from, marked in the side bar.
    await page.getByTestId('module-module3').waitFor();
    await expect.poll(() => page.getByTestId('nav-module3').getAttribute('class')).toContain('actif');
    await appuyer();
    await page.locator('.kestro-dashboard').waitFor();
    await page.close();
  });

  test('une pile vide hors du tableau de bord y revient et recompte les fiches', async () => {
    const page = await ouvrir(1200);
    await page.getByTestId('charger-exemples-accueil').click();
    await expect.poll(async () => Number(await page.getByTestId('kpi-total-fiches').locator('.kestro-kpi-value').textContent())).toBeGreaterThan(0);
    // Records vanish behind the dashboard's back (another tab): coming back recounts them.
    await page.evaluate(() => (window as unknown as { __racine: { ouvrirEcran(e: string, r: boolean): void } }).__racine.ouvrirEcran('apropos', true));
    expect((await etat(page)).pileNavigation).toEqual([]);
    await page.evaluate(
      () =>
        new Promise<void>((ok, ko) => {
          const requete = indexedDB.open('kestro_com_kestro_ombreval');
          requete.onsuccess = () => {
            const base = requete.result;
            const tables = [...base.objectStoreNames].filter((n) => !['comptes', 'parametres', 'journal', 'meta', 'formation'].includes(n));
            const tx = base.transaction(tables, 'readwrite');
            for (const t of tables) tx.objectStore(t).clear();
            tx.oncomplete = () => {
              base.close();
              ok();
            };
            tx.onerror = () => ko(tx.error);
          };
          requete.onerror = () => ko(requete.error);
        }),
    );
    await page.evaluate(() => window.dispatchEvent(new Event('kestro-back')));
    await page.locator('.kestro-dashboard').waitFor();
    await expect.poll(() => page.getByTestId('kpi-total-fiches').locator('.kestro-kpi-value').textContent()).toBe('0');
    await expect.poll(() => page.getByTestId('charger-exemples-accueil').isVisible()).toBe(true);
    await page.close();
  });

  test('41 déplacements gardent 40 places ; 41 retours finissent sur le tableau de bord', async () => {
    const page = await ouvrir(1200);
    const modules = ['module1', 'module2', 'module3', 'module4', 'module5'];
    for (let i = 0; i < 41; i++) await page.getByTestId(`nav-${modules[i % 5]}`).click();
    const apres = await etat(page);
    expect(apres.pileNavigation).toHaveLength(40);
    // The oldest place (the dashboard) was dropped; the newest is the module before the last.
    expect(apres.pileNavigation[0]).toEqual({ ecran: 'module', moduleId: 'module1' });
    expect(apres.pileNavigation[39]).toEqual({ ecran: 'module', moduleId: 'module5' });
    // Opening the same module again pushes nothing.
    await page.getByTestId('nav-module1').click();
    expect((await etat(page)).pileNavigation).toHaveLength(40);
    for (let i = 0; i < 40; i++) await page.evaluate(() => window.dispatchEvent(new Event('kestro-back')));
    await expect.poll(() => etat(page)).toMatchObject({ ecranCourant: 'module', moduleCourant: 'module1', pileNavigation: [] });
    await page.evaluate(() => window.dispatchEvent(new Event('kestro-back')));
    await page.locator('.kestro-dashboard').waitFor();
    await page.close();
  });
});

describe('le formulaire non enregistré', () => {
  test('« Continuer la saisie » garde le formulaire ; « Quitter sans enregistrer » fait la navigation retenue', async () => {
    const page = await ouvrir(1200);
    await page.getByTestId('nav-module1').click();
    await page.getByTestId('ajouter-module1').click();
    const champ = page.locator('form input.kestro-input:not([readonly]):not([type="hidden"])').first();
    await champ.fill('Modification en cours');
    await expect.poll(async () => (await etat(page)).formulaireModifie).toBe(true);
    const pileAvant = (await etat(page)).pileNavigation;

    await page.getByTestId('nav-module2').click();
    const dialogue = page.getByTestId('modal-protection-nav');
    await dialogue.waitFor();
    await expect.poll(() => dialogue.getAttribute('aria-label')).toBe('Quitter le formulaire en cours');
    await expect.poll(() => dialogue.textContent()).toContain('Modifications non enregistrées');
    await expect.poll(() => dialogue.textContent()).toContain(
      'Un formulaire en cours comporte des modifications non enregistrées. Voulez-vous rester sur ce formulaire ou quitter sans enregistrer ?',
    );
    await dialogue.getByRole('button', { name: 'Continuer la saisie' }).click();
    await expect.poll(() => dialogue.count()).toBe(0);
    await expect.poll(() => champ.inputValue()).toBe('Modification en cours');
    await expect.poll(() => etat(page)).toMatchObject({ ecranCourant: 'module', moduleCourant: 'module1', pileNavigation: pileAvant });

    // The back gesture closes the dialog as "Continuer la saisie" does.
    await page.getByTestId('nav-aide').click();
    await dialogue.waitFor();
    await retourHistorique(page);
    await expect.poll(() => dialogue.count()).toBe(0);
    expect((await etat(page)).ecranCourant).toBe('module');

    await page.getByTestId('nav-aide').click();
    await dialogue.getByRole('button', { name: 'Quitter sans enregistrer' }).click();
    await expect.poll(() => etat(page)).toMatchObject({
      ecranCourant: 'aide',
      formulaireModifie: false,
      pileNavigation: [...pileAvant, { ecran: 'module', moduleId: 'module1' }],
    });
    await page.close();
  });

  test('la barre du bas disparaît pendant le formulaire et revient sur la liste', async () => {
    const page = await ouvrir(390);
    const barre = page.getByTestId('barre-navigation-bas');
    await barre.getByRole('button', { name: 'Résidents' }).click();
    await expect.poll(() => barre.isVisible()).toBe(true);
    await page.getByTestId('ajouter-module1').click();
    await expect.poll(() => barre.isVisible()).toBe(false);
    await page.evaluate(() => window.dispatchEvent(new Event('kestro-back')));
    await expect.poll(() => barre.isVisible()).toBe(true);
    await page.close();
  });
});

describe('les menus selon le rôle et l’appareil', () => {
  async function entreesTiroir(page: Page): Promise<string[]> {
    await page.getByTestId('bouton-menu-mobile').click();
    await page.getByTestId('drawer-modules').locator('.kestro-menu-item').first().waitFor();
    const textes = await page.getByTestId('drawer-modules').locator('.kestro-menu-item').allInnerTexts();
    await page.getByTestId('fermer-drawer-modules').click();
    return textes.map((t) => t.trim());
  }

  test('un lecteur ne voit ni paramètres, ni équipe, ni journal, mais garde mises à jour, formation, aide et à propos', async () => {
    const page = await ouvrir(800, 'role=lecteur');
    await expect.poll(() => page.getByTestId('bouton-parametres').count()).toBe(0);
    const entrees = await entreesTiroir(page);
    for (const absente of ['Paramètres', 'Équipe & Wi-Fi', 'Journal SHA-256']) expect(entrees).not.toContain(absente);
    for (const presente of ['Mises à jour & Nouveautés', 'Formation', 'Aide interactive', 'À propos', 'Verrouiller la session']) {
      expect(entrees).toContain(presente);
    }
    await expect.poll(() => page.getByTestId('nav-equipe').count()).toBe(0);
    await expect.poll(() => page.getByTestId('nav-journal').count()).toBe(0);
    await expect.poll(() => page.getByTestId('charger-exemples-accueil').count()).toBe(0);
    // A direct call changes nothing.
    await page.evaluate(() => (window as unknown as { __racine: { ouvrirEcran(e: string): void } }).__racine.ouvrirEcran('parametres'));
    expect((await etat(page)).ecranCourant).toBe('accueil');
    await page.close();
  });

  test('un gestionnaire voit le journal mais ni les paramètres ni l’équipe', async () => {
    const page = await ouvrir(1200, 'role=gestionnaire');
    await expect.poll(() => page.getByTestId('bouton-parametres').count()).toBe(0);
    await expect.poll(() => page.getByTestId('nav-journal').isVisible()).toBe(true);
    await expect.poll(() => page.getByTestId('nav-equipe').count()).toBe(0);
    await expect.poll(() => page.locator('.kestro-dashboard-ligne').innerText()).toContain('Session : Awa Essai (Gestionnaire)');
    await page.close();
  });

  test('le propriétaire voit tout ; le bouton de verrouillage porte son identifiant', async () => {
    const page = await ouvrir(800);
    await expect.poll(() => page.getByTestId('bouton-parametres').isVisible()).toBe(true);
    const entrees = await entreesTiroir(page);
    for (const e of ['Paramètres', 'Mises à jour & Nouveautés', 'Équipe & Wi-Fi', 'Journal SHA-256']) expect(entrees).toContain(e);
    const verrou = page.getByTestId('bouton-verrouiller');
    await expect.poll(() => verrou.getAttribute('aria-label')).toBe('Verrouiller la session');
    await expect.poll(() => verrou.getAttribute('title')).toBe('Verrouiller (awa)');
    await verrou.click();
    await expect.poll(() => page.evaluate(() => (window as unknown as { __verrouillages?: number }).__verrouillages)).toBe(1);
    await expect.poll(() => page.getByTestId('kpi-total-fiches').isVisible()).toBe(true);
    await expect.poll(() => page.getByText('QMV-0A1B2C3D').isVisible()).toBe(true);
    await page.getByTestId('bouton-parametres').click();
    await expect.poll(() => page.getByTestId('btn-retour-header').isVisible()).toBe(true);
    expect((await etat(page)).ecranCourant).toBe('parametres');
    await page.close();
  });

  test('sur un appareil collaborateur, aucun menu n’offre paramètres, équipe, journal ni mises à jour', async () => {
    const page = await ouvrir(800, 'secondaire=1&horsligne=1');
    await expect.poll(() => page.getByTestId('bouton-parametres').count()).toBe(0);
    const entrees = await entreesTiroir(page);
    for (const absente of ['Paramètres', 'Équipe & Wi-Fi', 'Journal SHA-256', 'Mises à jour & Nouveautés']) {
      expect(entrees).not.toContain(absente);
    }
    expect(entrees).toContain('Déconnexion Wi-Fi');
    const verrou = page.getByTestId('bouton-verrouiller');
    await expect.poll(() => verrou.getAttribute('aria-label')).toBe('Déconnecter la session Wi-Fi');
    await expect.poll(() => verrou.getAttribute('title')).toBe('Déconnexion (awa)');
    await expect.poll(() => page.getByTestId('nav-mises-a-jour').count()).toBe(0);
    const carte = page.locator('.kestro-card', { hasText: 'Mode collaborateur' });
    await expect.poll(() => carte.innerText()).toContain('Hors ligne');
    await expect.poll(() => page.getByTestId('charger-exemples-accueil').count()).toBe(0);
    await page.evaluate(() => (window as unknown as { __racine: { ouvrirEcran(e: string): void } }).__racine.ouvrirEcran('equipe'));
    expect((await etat(page)).ecranCourant).toBe('accueil');
    await page.close();
  });
});

describe('les comptes de fiches', () => {
  test('une fiche enregistrée sur l’écran module met à jour les compteurs', async () => {
    const page = await ouvrir(1200);
    const badge = () => page.locator('.kestro-quick-mod-btn[data-module="module1"] .kestro-badge').textContent();
    await expect.poll(() => badge()).toBe('0');
    await page.getByTestId('nav-module1').click();
    await page.getByTestId('ajouter-module1').click();
    await page.getByTestId('champ-num_resident').fill('CH-07');
    await page.getByTestId('champ-nom_resident').fill('Papa Joseph Mabiala');
    await page.getByTestId('champ-famille_referente').fill('Fils');
    await page.getByTestId('champ-age_resident').fill('79');
    await page.getByTestId('champ-forfait_mensuel').fill('200 000');
    await page.getByTestId('bouton-enregistrer').click();
    const compteurs = () =>
      page.evaluate(() => (window as unknown as { __racine: { lire(): { compteursModules: Record<string, number> } } }).__racine.lire().compteursModules.module1);
    await expect.poll(compteurs).toBe(1);
    await page.getByTestId('nav-accueil').click();
    await expect.poll(() => badge()).toBe('1');
    await expect.poll(() => page.getByTestId('kpi-total-fiches').locator('.kestro-kpi-value').textContent()).toBe('1');
    await expect.poll(() => page.getByTestId('charger-exemples-accueil').count()).toBe(0);
    await page.close();
  });
});

describe('les écrans chargés à la première ouverture', () => {
  test('l’écran module : son échec se dit en français, « Réessayer » montre « Chargement... » puis l’écran', async () => {
    const page = await chrome.contexte.newPage();
    await page.setViewportSize({ width: 1200, height: 800 });
    let echouer = true;
    let relacher = () => {};
    const retenue = new Promise<void>((ok) => {
      relacher = ok;
    });
    // The module screen's file: refused first, then held until the loading line has been seen.
    await page.route(/\/EcranModuleMonte-[^/]*\.js$/, async (route) => {
      if (echouer) return route.abort('connectionfailed');
      await retenue;
      return route.continue();
    });
    await page.goto(serveur.url);
    await page.locator('.kestro-dashboard').waitFor();
    await page.getByTestId('nav-module1').click();
    await expect.poll(() => page.getByRole('alert').textContent()).toMatch(/^Cet écran n'a pas pu être chargé : .+\.$/);
    await expect.poll(() => page.getByTestId('module-module1').count()).toBe(0);
    echouer = false;
    await page.getByTestId('reessayer-chargement').click();
    await page.getByText('Chargement...').waitFor();
    await expect.poll(() => page.getByTestId('chargement-ecran').getAttribute('aria-busy')).toBe('true');
    relacher();
    await page.getByTestId('module-module1').waitFor();
    await expect.poll(() => page.getByTestId('chargement-ecran').count()).toBe(0);
    // Loaded once for the page: another module and the way back draw at once.
    await page.getByTestId('nav-module2').click();
    await page.getByTestId('module-module2').waitFor();
    await page.close();
  });
});

describe('préférences d’affichage', () => {
  test('la hauteur des champs stockée est bornée et posée sur la page ; un téléphone a sa propre préférence', async () => {
    const page = await ouvrir(1200);
    await page.evaluate(() => {
      localStorage.setItem('kestro-form-affichage', JSON.stringify({ hauteurChampPx: 80, espacementLibellePx: 0 }));
      localStorage.removeItem('kestro-form-affichage-compte-essai');
    });
    await page.reload();
    await page.locator('.kestro-dashboard').waitFor();
    await page.waitForFunction(() => (history.state as { kestroGuard?: number } | null)?.kestroGuard === 1);
    const proprietes = () =>
      page.evaluate(() => [
        document.documentElement.style.getPropertyValue('--kestro-field-height'),
        document.documentElement.style.getPropertyValue('--kestro-label-gap'),
      ]);
    await expect.poll(proprietes).toEqual(['56px', '8px']);
    // Narrowed to a phone, the phone's record applies (its defaults here), and back again.
    await page.setViewportSize({ width: 400, height: 800 });
    await expect.poll(proprietes).toEqual(['40px', '2px']);
    await expect.poll(() => page.locator('html').getAttribute('class')).toContain('kestro-apk-phone');
    await page.setViewportSize({ width: 1200, height: 800 });
    await expect.poll(proprietes).toEqual(['56px', '8px']);
    await expect.poll(() => page.locator('html').getAttribute('class')).not.toContain('kestro-apk-phone');
    await page.evaluate(() => localStorage.removeItem('kestro-form-affichage'));
    await page.close();
  });

  test('clavier virtuel : une case à cocher ne l’ouvre pas, un champ texte l’ouvre, le quitter le ferme 40 ms après', async () => {
    const page = await ouvrir(400);
    await page.evaluate(() => {
      const zone = document.createElement('div');
      zone.innerHTML = '<input id="essai-case" type="checkbox"><input id="essai-texte" type="text">';
      document.body.append(zone);
    });
    const ouvert = () => page.evaluate(() => document.documentElement.classList.contains('kestro-kb-open'));
    await page.focus('#essai-case');
    await expect.poll(() => ouvert()).toBe(false);
    await page.focus('#essai-texte');
    await expect.poll(ouvert).toBe(true);
    await expect.poll(() => page.getByTestId('barre-navigation-bas').isVisible()).toBe(false);
    // Leaving the field keeps the class for 40 ms (another field may take the focus), then clears it.
    const apresSortie = await page.evaluate(async () => {
      (document.getElementById('essai-texte') as HTMLInputElement).blur();
      const aussitot = document.documentElement.classList.contains('kestro-kb-open');
      await new Promise((ok) => setTimeout(ok, 120));
      return [aussitot, document.documentElement.classList.contains('kestro-kb-open')];
    });
    expect(apresSortie).toEqual([true, false]);
    await expect.poll(() => page.getByTestId('barre-navigation-bas').isVisible()).toBe(true);
    // From 640 px the class is never set.
    await page.setViewportSize({ width: 800, height: 800 });
    await page.focus('#essai-texte');
    await expect.poll(() => ouvert()).toBe(false);
    await page.close();
  });
});

describe('le tableau de bord et les bandeaux', () => {
  test('la carte de version installée : « Fermer » l’acquitte, « Lire le journal » ouvre les mises à jour', async () => {
    let page = await ouvrir(1200, 'version=2.2.0');
    const carte = page.getByTestId('carte-version-installee');
    await expect.poll(() => carte.textContent()).toContain('Version 2.2.0 installée');
    await expect.poll(() => carte.textContent()).toContain("Vos données sont intactes. L'application fonctionne 100 % hors ligne.");
    await carte.getByRole('button', { name: 'Fermer' }).click();
    await expect.poll(() => carte.count()).toBe(0);
    await expect.poll(() => page.evaluate(() => (window as unknown as { __acquittements?: number }).__acquittements)).toBe(1);
    await page.close();

    page = await ouvrir(1200, 'version=2.2.0');
    await page.getByTestId('carte-version-installee').getByRole('button', { name: 'Lire le journal des mises à jour' }).click();
    expect((await etat(page)).ecranCourant).toBe('mises_a_jour');
    await expect.poll(() => page.evaluate(() => (window as unknown as { __acquittements?: number }).__acquittements)).toBe(1);
    await page.getByTestId('nav-accueil').click();
    await expect.poll(() => page.getByTestId('carte-version-installee').count()).toBe(0);
    await page.close();
  });

  test('la pastille de rappel accompagne les trois entrées « Mises à jour »', async () => {
    const page = await ouvrir(390, 'rappel=1');
    await page.getByTestId('bouton-menu-mobile').click();
    await expect.poll(() => page.getByTestId('drawer-mises-a-jour').locator('.kestro-maj-dot').count()).toBe(1);
    await page.getByTestId('btn-nav-plus').click();
    await expect.poll(() => page.getByTestId('drawer-plus-mises-a-jour').locator('.kestro-maj-dot').count()).toBe(1);
    const pastille = page.getByTestId('drawer-plus-mises-a-jour').locator('.kestro-maj-dot');
    await expect.poll(() => pastille.getAttribute('title')).toBe('Pensez à vérifier les mises à jour si vous le souhaitez');
    await expect.poll(() => pastille.getAttribute('aria-hidden')).toBe('true');
    await page.setViewportSize({ width: 800, height: 800 });
    await expect.poll(() => page.getByTestId('nav-mises-a-jour').locator('.kestro-maj-dot').isVisible()).toBe(true);
    await page.close();
    const sans = await ouvrir(800);
    await expect.poll(() => sans.locator('.kestro-maj-dot').count()).toBe(0);
    await sans.close();
  });

  test('le bandeau du mode formation et son retour au mode opérationnel', async () => {
    const page = await ouvrir(800);
    await expect.poll(() => page.locator('.kestro-banner-formation').count()).toBe(0);
    await page.evaluate(() => (window as unknown as { __racine: { modifier(c: object): void } }).__racine.modifier({ modeFormation: true }));
    const bandeau = page.locator('.kestro-banner-formation');
    await expect.poll(() => bandeau.textContent()).toContain('Mode formation — Données fictives isolées');
    await bandeau.getByRole('button', { name: 'Revenir au mode opérationnel' }).click();
    await expect.poll(() => bandeau.count()).toBe(0);
    await page.close();
  });

  test('le titre de l’en-tête tient sur une ligne sur un petit téléphone, et redevient libre sur ordinateur', async () => {
    const page = await ouvrir(320);
    const titre = page.getByTestId('titre-app-header');
    await expect.poll(() => titre.evaluate((e) => e.style.fontSize)).not.toBe('');
    const mesure = await titre.evaluate((e) => [parseFloat(e.style.fontSize), e.scrollWidth <= e.clientWidth + 1]);
    expect(mesure[0]).toBeLessThanOrEqual(16.5);
    expect(mesure[0]).toBeGreaterThanOrEqual(10);
    expect(mesure[1]).toBe(true);
    await page.setViewportSize({ width: 1200, height: 800 });
    await expect.poll(() => titre.evaluate((e) => e.style.fontSize)).toBe('');
    await page.close();
  });
});

describe('le démarrage', () => {
  test('un démarrage qui échoue le dit en français au lieu de charger sans fin', async () => {
    const page = await chrome.contexte.newPage();
    await page.goto(`${serveur.url}?echec=1`);
    const alerte = page.getByRole('alert');
    await alerte.waitFor();
    await expect.poll(() => alerte.textContent()).toContain('Le démarrage de KESTRO Ombreval Pro a échoué : base locale indisponible');
    await expect.poll(() => page.locator('.kestro-shell').count()).toBe(0);
    await page.close();
  });
});

describe('l’historique', () => {
  test('sur « /rejoindre-equipe » le retour du navigateur quitte la page ; ailleurs il reste dans l’application', async () => {
    const page = await chrome.contexte.newPage();
    await page.goto(`${serveur.url}?depart=1`);
    await page.locator('.kestro-dashboard').waitFor();
    await page.goto(`${serveur.url}rejoindre-equipe?invite=123456`);
    await page.locator('.kestro-dashboard').waitFor();
    await expect.poll(() => page.evaluate(() => history.state)).toBeNull();
    await page.goBack();
    await expect.poll(() => page.url()).toBe(`${serveur.url}?depart=1`);
    await page.close();
  });
});

describe('le thème', () => {
  test('le thème choisi reste après un rechargement', async () => {
    const page = await ouvrir(1200);
    const racine = page.locator('html');
    await page.evaluate(() => localStorage.removeItem('kestro-theme'));
    await page.reload();
    await page.locator('.kestro-dashboard').waitFor();
    await expect.poll(() => racine.getAttribute('data-theme')).toBe('clair');
    await page.getByTestId('bouton-theme').click();
    await expect.poll(() => racine.getAttribute('data-theme')).toBe('sombre');
    await expect.poll(() => page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgb(20, 20, 23)');
    await page.reload();
    await page.locator('.kestro-dashboard').waitFor();
    await expect.poll(() => racine.getAttribute('data-theme')).toBe('sombre');
    await expect.poll(() => page.evaluate(() => [localStorage.getItem('kestro-theme'), localStorage.getItem('kestro-theme-compte-essai')])).toEqual([
      'sombre',
      'sombre',
    ]);
    await page.getByTestId('bouton-theme').click();
    await expect.poll(() => racine.getAttribute('data-theme')).toBe('clair');
    await page.close();
  });
});

describe('la page construite', () => {
  test('sa politique de sécurité, ses icônes et chaque fichier qu’elle nomme', async () => {
    const page = await readFile(join(DOSSIER_DIST, 'index.html'), 'utf8');
    const politique = /http-equiv="Content-Security-Policy"\s+content="([^"]+)"/.exec(page)?.[1] ?? '';
    const directives = Object.fromEntries(
      politique.split(';').map((d) => {
        const [nom, ...sources] = d.trim().split(/\s+/);
        return [nom, sources];
      }),
    );
    expect(directives['script-src']).toEqual(["'self'"]);
    expect(directives['object-src']).toEqual(["'none'"]);
    expect(directives['base-uri']).toEqual(["'self'"]);
    expect(directives['img-src']).toEqual(["'self'", 'data:', 'blob:']);
    expect(directives['connect-src']).toContain('http://127.0.0.1:*');
    expect(page).toContain('<title>KESTRO Ombreval Pro — Application hors ligne KESTRO</title>');
    expect(page).toMatch(/<html lang="fr" data-theme="clair">/);

    const icones = (await readdir(join(DOSSIER_DIST, 'icones'))).filter((f) => f.endsWith('.svg'));
    expect(icones).toHaveLength(57);
    for (const nom of ['favicon.svg', 'favicon.ico', 'favicon-16x16.png', 'favicon-32x32.png', 'favicon-48x48.png', 'apple-touch-icon.png']) {
      expect(page).toContain(`./${nom}`);
      await expect(readFile(join(DOSSIER_DIST, nom))).resolves.toBeTruthy();
    }
  });

  test('chargée dans chromium, elle ne viole pas sa politique et ses images se chargent', async () => {
    const dist = await servirDossier();
    const page = await chrome.contexte.newPage();
    const violations: string[] = [];
    const images: { url: string; type: string }[] = [];
    page.on('console', (m) => {
      if (/Content Security Policy/i.test(m.text())) violations.push(m.text());
    });
    page.on('pageerror', (e) => violations.push(e.message));
    page.on('response', (r) => {
      if (/\.(svg|png|ico)$/.test(new URL(r.url()).pathname)) images.push({ url: r.url(), type: r.headers()['content-type'] ?? '' });
    });
    await page.goto(dist.url);
    await page.locator('h1, h2').first().waitFor();
    // The first screen shows before its images' responses are reported: wait for them and for every
    // image of the page to be drawn (an idle network is not waited for: a busy machine may never see one).
    await expect.poll(() => images.length).toBeGreaterThan(0);
    await expect.poll(() => page.evaluate(() => Array.from(document.images).every((i) => i.complete))).toBe(true);
    expect(violations).toEqual([]);
    for (const image of images) expect(image.type, image.url).toMatch(/^image\//);
    await page.close();
    await dist.fermer();
  });
});
