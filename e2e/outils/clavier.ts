// Test helpers for the keyboard alone: what holds the focus as a person hears it, each move of the
// focus while a step runs, the focus over a stretch of time, a key pressed on a control, and a
// screen's code held back as a slow link or a busy device would.
import type { Locator, Page, Route } from 'playwright-core';

/** How `decrire` names the page's resting place for a focus that waits. */
export const REPOS_DE_LA_PAGE = 'la page, au début de la zone de l’écran';

/**
 * An element as a person hears it: its kind, its name and the record row it sits in. Without an
 * element: the one holding the focus, and when that is a heading, whether it shows a focus ring.
 * The page's resting place for a focus that waits (an empty element at the start of the main
 * area) is the page too, named apart (`REPOS_DE_LA_PAGE`, written out here: the function is also
 * sent into the page as text).
 */
export function decrire(element?: Element | null): string {
  const focus = element === undefined;
  const e = focus ? document.activeElement : element;
  if (!e || e === document.body || e === document.documentElement) return 'la page';
  if (e.hasAttribute('data-kestro-repos-focus')) return 'la page, au début de la zone de l’écran';
  const nom = (e.getAttribute('aria-label') ?? e.textContent ?? '').replace(/\s+/g, ' ').trim();
  const ligne = e.closest('[data-fiche-id]')?.getAttribute('data-fiche-id');
  const anneau = focus && /^H[1-6]$/.test(e.tagName) && getComputedStyle(e).outlineStyle !== 'none';
  return `${e.tagName.toLowerCase()} « ${nom} »${ligne ? ` de la ligne ${ligne}` : ''}${anneau ? ' avec anneau' : ''}`;
}

/** What holds the focus now, described as `decrire` describes it. */
export function focusActuel(page: Page): Promise<string> {
  return page.evaluate(decrire, undefined);
}

/** An element, described as `decrire` describes the focus once it is on it. */
export function description(element: Locator): Promise<string> {
  return element.evaluate(decrire);
}

/** Moves the keyboard to `controle` and presses `touche` on it. */
export async function appuyer(page: Page, controle: Locator, touche = 'Enter'): Promise<void> {
  await controle.focus();
  await page.keyboard.press(touche);
}

/**
 * From now on, every element the focus moves to in `page` (until it loads again), described as
 * `decrire` describes it, the page's body included; read with `mouvementsDuFocus`.
 */
export async function suivreLeFocus(page: Page): Promise<void> {
  await page.evaluate(`(() => {
    const decrire = ${decrire.toString()};
    const vus = [];
    window.__kestroFocusVus = vus;
    document.addEventListener('focusin', (e) => vus.push(decrire(e.target)), true);
    // Dropped to the page: no focusin says so.
    document.addEventListener('focusout', (e) => {
      if (e.relatedTarget === null) queueMicrotask(() => { if (document.activeElement === document.body) vus.push('la page'); });
    }, true);
  })()`);
}

/** What a screen reader has to say of the element `selecteur` finds: the role and the name the browser gives it. */
export async function ceQueDitUnLecteurDEcran(page: Page, selecteur: string): Promise<{ role: string; nom: string }> {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { root } = await cdp.send('DOM.getDocument', { depth: 0 });
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: selecteur });
    const { nodes } = await cdp.send('Accessibility.getPartialAXTree', { nodeId, fetchRelatives: false });
    const noeud = nodes[0];
    return { role: String(noeud?.role?.value ?? ''), nom: String(noeud?.name?.value ?? '') };
  } finally {
    await cdp.detach();
  }
}

export function mouvementsDuFocus(page: Page): Promise<string[]> {
  return page.evaluate(() => (window as unknown as { __kestroFocusVus?: string[] }).__kestroFocusVus ?? []);
}

/**
 * What held the focus, frame after frame, over `dureeMs`: each holder once, in order. One holder
 * throughout: nothing took the focus from it.
 */
export function focusPendant(page: Page, dureeMs: number): Promise<string[]> {
  return page.evaluate(`new Promise((fini) => {
    const decrire = ${decrire.toString()};
    const vus = [];
    const fin = performance.now() + ${dureeMs};
    const noter = () => {
      const actuel = decrire();
      if (vus[vus.length - 1] !== actuel) vus.push(actuel);
      if (performance.now() < fin) requestAnimationFrame(noter);
      else fini(vus);
    };
    noter();
  })`) as Promise<string[]>;
}

export interface ChargementRetenu {
  /** Lets the held requests through, and those to come. */
  liberer(): void;
  /** Makes the held requests fail, and those to come, as a link that drops. */
  echouer(): void;
  /** Until the page asked for it at least once. */
  demande: Promise<void>;
}

/** Holds back the page's requests whose address matches `motif` until the test lets them go. */
export async function retenirChargement(page: Page, motif: RegExp): Promise<ChargementRetenu> {
  let issue: 'attente' | 'passe' | 'echoue' = 'attente';
  const retenues: Route[] = [];
  let signalerDemande = () => {};
  const demande = new Promise<void>((ok) => (signalerDemande = ok));
  const conclure = (route: Route) => (issue === 'passe' ? route.continue() : route.abort('connectionfailed'));
  await page.route(motif, async (route) => {
    signalerDemande();
    if (issue === 'attente') retenues.push(route);
    else await conclure(route);
  });
  const regler = (choix: 'passe' | 'echoue') => {
    issue = choix;
    for (const route of retenues.splice(0)) void conclure(route);
  };
  return { liberer: () => regler('passe'), echouer: () => regler('echoue'), demande };
}
