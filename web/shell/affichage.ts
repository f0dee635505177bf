// Display preferences kept in the browser's local storage: the theme, the form display (field
// height and label gap, one record per form factor and per account), and the form factor itself.

export type Theme = 'clair' | 'sombre';

export const CLE_THEME = 'kestro-theme';
export const CLE_AFFICHAGE_BUREAU = 'kestro-form-affichage';
export const CLE_AFFICHAGE_TELEPHONE = 'kestro-form-affichage-android';
export const CLASSE_TELEPHONE = 'kestro-apk-phone';

export interface AffichageFormulaire {
  hauteurChampPx: number;
  espacementLibellePx: number;
  personnaliseParUtilisateur: boolean;
  versionSchema: 2;
}

const HAUTEUR = { min: 40, max: 56 };
const ESPACEMENT = { min: 2, max: 16 };

function stockage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

function lireCle(cle: string): string | null {
  try {
    return stockage()?.getItem(cle) ?? null;
  } catch {
    return null;
  }
}

function ecrireCle(cle: string, valeur: string): void {
  try {
    stockage()?.setItem(cle, valeur);
  } catch {
    // A full or refused storage leaves the value in memory only.
  }
}

function racineDocument(): HTMLElement | null {
  return typeof document === 'undefined' ? null : document.documentElement;
}

// ---------------------------------------------------------------------------------------------
// Form factor

/** Phone: at most 639 px wide, or a coarse pointer in a window at most 920 × 500 (phone in landscape). */
export function estFormatTelephone(): boolean {
  if (typeof window === 'undefined') return false;
  const racine = racineDocument();
  const largeur = window.innerWidth || racine?.clientWidth || 1024;
  const hauteur = window.innerHeight || racine?.clientHeight || 800;
  if (largeur <= 639) return true;
  let pointeurGrossier: boolean;
  try {
    pointeurGrossier = typeof window.matchMedia === 'function' && window.matchMedia('(pointer: coarse)').matches;
  } catch {
    pointeurGrossier = false;
  }
  return pointeurGrossier && hauteur <= 500 && largeur <= 920;
}

export function estEcranTelephone(): boolean {
  return estFormatTelephone();
}

export function appliquerModeTelephone(): boolean {
  const racine = racineDocument();
  if (!racine) return false;
  const telephone = estEcranTelephone();
  racine.classList.toggle(CLASSE_TELEPHONE, telephone);
  return telephone;
}

// ---------------------------------------------------------------------------------------------
// Theme

function estTheme(valeur: unknown): valeur is Theme {
  return valeur === 'clair' || valeur === 'sombre';
}

/** The device-wide theme wins whenever it is set; else the account's copy; else "clair". */
export function lireTheme(compteId?: string): Theme {
  const general = lireCle(CLE_THEME);
  if (estTheme(general)) return general;
  if (compteId) {
    const duCompte = lireCle(`${CLE_THEME}-${compteId}`);
    if (estTheme(duCompte)) return duCompte;
  }
  return 'clair';
}

export function appliquerTheme(theme: Theme, compteId?: string): void {
  racineDocument()?.setAttribute('data-theme', theme);
  ecrireCle(CLE_THEME, theme);
  if (compteId) ecrireCle(`${CLE_THEME}-${compteId}`, theme);
}

// ---------------------------------------------------------------------------------------------
// Form display

export function affichageFormulaireParDefaut(): AffichageFormulaire {
  return estFormatTelephone()
    ? { hauteurChampPx: 40, espacementLibellePx: 2, personnaliseParUtilisateur: false, versionSchema: 2 }
    : { hauteurChampPx: 44, espacementLibellePx: 8, personnaliseParUtilisateur: false, versionSchema: 2 };
}

function cleAffichage(): string {
  return estFormatTelephone() ? CLE_AFFICHAGE_TELEPHONE : CLE_AFFICHAGE_BUREAU;
}

function borner(valeur: number, bornes: { min: number; max: number }): number {
  return Math.min(bornes.max, Math.max(bornes.min, valeur));
}

/** A stored size: a number other than 0, else the default; then held within its bounds. */
function tailleLue(valeur: unknown, defaut: number, bornes: { min: number; max: number }): number {
  const nombre = typeof valeur === 'number' ? valeur : typeof valeur === 'string' ? Number(valeur) : NaN;
  return borner(Number.isFinite(nombre) && nombre !== 0 ? nombre : defaut, bornes);
}

/** The account's copy when there is one, else the device's record; undefined when neither is stored. */
function lireEnregistrement(cle: string, compteId?: string): unknown {
  const texte = (compteId ? lireCle(`${cle}-${compteId}`) : null) ?? lireCle(cle);
  return texte === null ? undefined : JSON.parse(texte);
}

function ecrireEnregistrement(cle: string, compteId: string | undefined, affichage: AffichageFormulaire): void {
  const texte = JSON.stringify(affichage);
  ecrireCle(cle, texte);
  if (compteId) ecrireCle(`${cle}-${compteId}`, texte);
}

export function lireAffichageFormulaire(compteId?: string): AffichageFormulaire {
  const telephone = estFormatTelephone();
  const defauts = affichageFormulaireParDefaut();
  try {
    const cle = cleAffichage();
    const stocke = lireEnregistrement(cle, compteId);
    if (stocke === undefined) return defauts;
    const objet = (stocke && typeof stocke === 'object' ? stocke : {}) as Record<string, unknown>;
    const hauteur = tailleLue(objet.hauteurChampPx, defauts.hauteurChampPx, HAUTEUR);
    const espacement = tailleLue(objet.espacementLibellePx, defauts.espacementLibellePx, ESPACEMENT);
    const personnalise = objet.personnaliseParUtilisateur === true;
    // A phone that inherited the desktop defaults gets the phone's own defaults once.
    if (telephone && !personnalise && hauteur === 44 && espacement === 8) {
      const migre: AffichageFormulaire = {
        hauteurChampPx: 40,
        espacementLibellePx: 2,
        personnaliseParUtilisateur: false,
        versionSchema: 2,
      };
      ecrireEnregistrement(cle, compteId, migre);
      return migre;
    }
    return { hauteurChampPx: hauteur, espacementLibellePx: espacement, personnaliseParUtilisateur: personnalise, versionSchema: 2 };
  } catch {
    return defauts;
  }
}

export function appliquerAffichageFormulaire(
  affichage: Pick<AffichageFormulaire, 'hauteurChampPx' | 'espacementLibellePx'>,
  compteId?: string,
  personnalise?: boolean,
): void {
  const cle = cleAffichage();
  const hauteur = borner(Number(affichage.hauteurChampPx) || 0, HAUTEUR);
  const espacement = borner(Number(affichage.espacementLibellePx) || 0, ESPACEMENT);
  const racine = racineDocument();
  racine?.style.setProperty('--kestro-field-height', `${hauteur}px`);
  racine?.style.setProperty('--kestro-label-gap', `${espacement}px`);
  let drapeau = personnalise;
  if (drapeau === undefined) {
    try {
      const stocke = lireEnregistrement(cle, compteId);
      drapeau = Boolean(stocke && typeof stocke === 'object' && (stocke as Record<string, unknown>).personnaliseParUtilisateur);
    } catch {
      drapeau = false;
    }
  }
  ecrireEnregistrement(cle, compteId, {
    hauteurChampPx: hauteur,
    espacementLibellePx: espacement,
    personnaliseParUtilisateur: drapeau,
    versionSchema: 2,
  });
}

// ---------------------------------------------------------------------------------------------
// Virtual keyboard

export const CLASSE_CLAVIER_OUVERT = 'kestro-kb-open';
const TYPES_NON_SAISIE = new Set(['checkbox', 'range', 'file']);

export function estChampSaisie(element: unknown): boolean {
  if (!element || typeof element !== 'object') return false;
  const nom = (element as { tagName?: unknown }).tagName;
  if (nom !== 'INPUT' && nom !== 'TEXTAREA' && nom !== 'SELECT') return false;
  const type = String((element as { type?: unknown }).type ?? '').toLowerCase();
  return !TYPES_NON_SAISIE.has(type);
}

/**
 * Watches focus and viewport size to tell when a phone's on-screen keyboard is probably open
 * (the page then hides its bottom bar). Returns the function that removes every listener.
 */
export function installerDetectionClavier(): () => void {
  if (typeof window === 'undefined' || typeof document === 'undefined') return () => {};
  const racine = document.documentElement;
  let attente: ReturnType<typeof setTimeout> | null = null;

  const mettreAJour = (element?: EventTarget | null) => {
    if (window.innerWidth >= 640) {
      racine.classList.remove(CLASSE_CLAVIER_OUVERT);
      return;
    }
    const vue = window.visualViewport;
    const ouvert =
      (vue != null && vue.height < window.innerHeight * 0.78) ||
      estChampSaisie(document.activeElement) ||
      estChampSaisie(element);
    racine.classList.toggle(CLASSE_CLAVIER_OUVERT, ouvert);
  };
  const annulerAttente = () => {
    if (attente !== null) clearTimeout(attente);
    attente = null;
  };
  const surRedimensionnement = () => mettreAJour();
  const surFocusEntrant = (e: FocusEvent) => {
    annulerAttente();
    mettreAJour(e.target);
  };
  const surFocusSortant = () => {
    annulerAttente();
    attente = setTimeout(() => {
      attente = null;
      mettreAJour();
    }, 40);
  };

  window.visualViewport?.addEventListener('resize', surRedimensionnement);
  window.addEventListener('resize', surRedimensionnement);
  document.addEventListener('focusin', surFocusEntrant);
  document.addEventListener('focusout', surFocusSortant);
  return () => {
    annulerAttente();
    window.visualViewport?.removeEventListener('resize', surRedimensionnement);
    window.removeEventListener('resize', surRedimensionnement);
    document.removeEventListener('focusin', surFocusEntrant);
    document.removeEventListener('focusout', surFocusSortant);
    racine.classList.remove(CLASSE_CLAVIER_OUVERT);
  };
}
