// Numbers in the form's inputs, and amounts written in French words for financial documents.

import { formaterNombreFrancais, grouperChiffres, lireNombreAffiche } from './format-nombre';

/** The text a number input shows: plain while editing, grouped French format otherwise. */
export function afficherNombre(valeur: unknown, type: string, enEdition: boolean): string {
  if (valeur === undefined || valeur === null || valeur === '') return '';
  if (enEdition) return String(valeur);
  const nombre = lireNombreAffiche(valeur);
  if (nombre === undefined || typeof valeur === 'boolean') return String(valeur);
  if (type === 'decimal') return formaterNombreFrancais(nombre, 4);
  const signe = nombre < 0 ? '-' : '';
  return signe + grouperChiffres(Math.trunc(Math.abs(nombre)));
}

const NOMBRE_SAISI = /^-?(?:\d+\.?\d*|\.\d+)$/;

/**
 * Reads what the user typed in a number input. Without the decimal flag a separator is
 * dropped, not honoured ("12,5" gives 125), so "entier" and "montant" fields store whole
 * numbers only. Gives the empty text when nothing usable was typed.
 */
export function lireNombre(texte: string, decimal: boolean): number | '' {
  const sansEspaces = String(texte ?? '').replace(/\s+/g, '').replace(',', '.');
  const garde = decimal ? sansEspaces.replace(/[^0-9.-]/g, '') : sansEspaces.replace(/[^0-9-]/g, '');
  if (garde === '' || garde === '-' || garde === '.' || garde === '-.') return '';
  if (!NOMBRE_SAISI.test(garde)) return '';
  const nombre = Number(garde);
  return Number.isFinite(nombre) ? nombre : '';
}

export const motsNombresUnites: readonly string[] = Object.freeze([
  'zéro', 'un', 'deux', 'trois', 'quatre', 'cinq', 'six', 'sept', 'huit', 'neuf',
  'dix', 'onze', 'douze', 'treize', 'quatorze', 'quinze', 'seize', 'dix-sept', 'dix-huit', 'dix-neuf',
]);

/** By tens digit 1 to 9 (index 0 unused). */
export const motsNombresDizaines: readonly string[] = Object.freeze([
  '', 'dix', 'vingt', 'trente', 'quarante', 'cinquante', 'soixante', 'soixante', 'quatre-vingt', 'quatre-vingt',
]);

/** Largest magnitude (excluded) that has words; beyond it numbers are written in digits. */
export const limiteNombresEnLettres = 1e12;

function moinsDeCent(n: number, groupeMilliers: boolean): string {
  if (n < 20) return motsNombresUnites[n];
  const dizaine = Math.floor(n / 10);
  const unite = n % 10;
  const mot = motsNombresDizaines[dizaine];
  if (dizaine === 7 || dizaine === 9) {
    if (n === 71) return 'soixante et onze';
    return `${mot}-${motsNombresUnites[10 + unite]}`;
  }
  if (dizaine === 8) {
    if (unite === 0) return groupeMilliers ? 'quatre-vingt' : 'quatre-vingts';
    return `${mot}-${motsNombresUnites[unite]}`;
  }
  if (unite === 0) return mot;
  if (unite === 1) return `${mot} et un`;
  return `${mot}-${motsNombresUnites[unite]}`;
}

function groupeDeTrois(n: number, groupeMilliers: boolean): string {
  if (n < 100) return moinsDeCent(n, groupeMilliers);
  const centaines = Math.floor(n / 100);
  const reste = n % 100;
  let mots = centaines === 1 ? 'cent' : `${motsNombresUnites[centaines]} cent`;
  if (centaines > 1 && reste === 0 && !groupeMilliers) mots += 's';
  return reste === 0 ? mots : `${mots} ${moinsDeCent(reste, groupeMilliers)}`;
}

/**
 * A number in French words ("deux cent quatre-vingt mille"), from its whole part. A value
 * that is not a finite number counts 0; a magnitude of 10^12 or more has no words here and
 * is written in digits instead.
 */
export function nombreEnLettres(nombre: number, separateurChiffres = '\u202F'): string {
  const valeur = typeof nombre === 'number' && Number.isFinite(nombre) ? nombre : 0;
  const entier = Math.trunc(Math.abs(valeur));
  const prefixe = valeur < 0 && entier > 0 ? 'moins ' : '';
  if (entier >= limiteNombresEnLettres) return prefixe + grouperChiffres(entier, separateurChiffres);
  if (entier === 0) return 'zéro';
  const milliards = Math.floor(entier / 1e9);
  const millions = Math.floor(entier / 1e6) % 1000;
  const milliers = Math.floor(entier / 1000) % 1000;
  const unites = entier % 1000;
  const parties: string[] = [];
  if (milliards > 0) parties.push(`${groupeDeTrois(milliards, false)} ${milliards > 1 ? 'milliards' : 'milliard'}`);
  if (millions > 0) parties.push(`${groupeDeTrois(millions, false)} ${millions > 1 ? 'millions' : 'million'}`);
  if (milliers === 1) parties.push('mille');
  else if (milliers > 0) parties.push(`${groupeDeTrois(milliers, true)} mille`);
  if (unites > 0) parties.push(groupeDeTrois(unites, false));
  return prefixe + parties.join(' ');
}

/** The currency's name in words, singular or plural. */
export function libelleDeviseEnLettres(devise: string, pluriel: boolean): string {
  const code = (devise ?? '').trim().toUpperCase() || 'FCFA';
  if (code === 'CDF') return pluriel ? 'francs congolais' : 'franc congolais';
  if (code === 'EUR' || code === '€') return pluriel ? 'euros' : 'euro';
  if (code === 'USD' || code === '$') return pluriel ? 'dollars américains' : 'dollar américain';
  return pluriel ? 'francs CFA' : 'franc CFA';
}

/** "Deux cent quatre-vingt mille francs CFA": the amount rounded to a whole unit, in words. */
export function montantEnLettres(montant: unknown, devise = 'FCFA'): string {
  const arrondi = Math.round(lireNombreAffiche(montant) ?? 0);
  const mots = `${nombreEnLettres(arrondi, '\u00A0')} ${libelleDeviseEnLettres(devise, Math.abs(arrondi) > 1)}`;
  return mots.charAt(0).toUpperCase() + mots.slice(1);
}

const MOTS_FINANCIERS = [
  'contrat', 'reçu', 'recu', 'quittance', 'facture', 'vente', 'versement', 'caisse', 'encaissement', 'paiement',
  'paie', 'bulletin', 'cotisation', 'loyer', 'acompte', 'solde', 'décharge', 'decharge', 'indemnit',
  'contribution', 'honoraire', 'devis', 'commande', 'règlement', 'reglement',
];

/** Whether two texts (a document's title and object, say) speak of money. */
export function estDocumentFinancier(texteA: string, texteB: string): boolean {
  const texte = `${texteA ?? ''} ${texteB ?? ''}`.toLowerCase();
  return MOTS_FINANCIERS.some((m) => texte.includes(m));
}
