// Helpers of the module lists: phone columns and their titles, money totals, status badges,
// and the text that names a record.

import type { DefinitionChamp, DefinitionModule } from '../catalogue';
import { lireNombreAffiche } from './format-nombre';
import { estChampMontant } from './libelles';
import { sansAccents } from './texte-libelle';

export type AlignementColonne = 'right' | 'center' | 'left';

/**
 * How a phone column takes its width: `texte` columns show at least `caracteresMin` characters
 * (then cut with an ellipsis) and the one `extensible` column takes what is left; `contenu`
 * columns (dates, amounts, numbers, statuses) are as wide as their longest value, never cut.
 */
export interface ColonneTelephone {
  cle: string;
  libelleCourt: string;
  type: string;
  align: AlignementColonne;
  estMontant: boolean;
  largeur: 'texte' | 'contenu';
  /** For text columns: characters always shown (a short reference 3, on two lines, any other text 12). */
  caracteresMin: number;
  extensible: boolean;
}

/** Tests a text, lower-cased and without accents, against unaccented keywords. */
function normaliser(texte: string): string {
  return sansAccents(texte.toLowerCase());
}

const commencePar = (texte: string, debuts: readonly string[]) => debuts.some((d) => texte.startsWith(d));

/** A short column title for the phone list ("Réf.", "Date", "Montant", or the label's first word). */
export function titreColonneCourt(champ: DefinitionChamp | undefined, repli = ''): string {
  const texte = (champ?.libelle || repli).replace(/\([^)]*\)/g, '').trim();
  const t = normaliser(texte);
  if (champ?.type === 'statut' || t.startsWith('statut')) return 'Statut';
  if (t.startsWith('immatriculation')) return 'Véhicule';
  if (commencePar(t, ['numero', 'n°', 'reference', 'ref.'])) return 'Réf.';
  if (t.startsWith('categorie')) return 'Cat.';
  if (t.startsWith('conducteur')) return 'Conducteur';
  if (t.startsWith('date')) return 'Date';
  if (commencePar(t, ['montant reellement verse', 'verse'])) return 'Versé';
  if (commencePar(t, ['montant attendu', 'attendu'])) return 'Attendu';
  if (t.startsWith('reste a verser') || t.includes('arrier')) return 'Arriéré';
  if (t.startsWith('solde')) return 'Solde';
  if (t.startsWith('cout')) return 'Coût';
  if (commencePar(t, ['montant', 'total'])) return 'Montant';
  if (commencePar(t, ['prix', 'valeur'])) return 'Prix';
  if (texte.length <= 12) return texte;
  const premierMot = texte.split(/\s+/)[0] ?? '';
  return premierMot.length >= 3 && premierMot.length <= 12 ? premierMot : texte;
}

/** The phone list's columns: the first list columns, the first money column, then the status. */
export function colonnesTelephone(module: DefinitionModule, nombre = 3): ColonneTelephone[] {
  const champParCle = new Map(module.champs.map((c) => [c.cle, c] as const));
  const candidats = module.colonnes.length > 0 ? [...module.colonnes] : module.champs.slice(0, nombre).map((c) => c.cle);
  if (candidats.length === 0) return [];
  const typeDe = (cle: string) => champParCle.get(cle)?.type ?? 'texte';
  const cleStatut = candidats.find((cle) => typeDe(cle) === 'statut');
  const cleMontant = candidats.slice(1).find((cle) => estChampMontant(cle, typeDe(cle)));
  const limite = cleStatut !== undefined ? nombre - 1 : nombre;

  const choisies: string[] = [];
  const choisir = (cle: string) => {
    if (!choisies.includes(cle) && choisies.length < nombre) choisies.push(cle);
  };
  choisir(candidats[0]);
  for (const cle of candidats) {
    if (choisies.length >= limite) break;
    if (cle !== cleStatut && cle !== cleMontant) choisir(cle);
  }
  if (cleMontant !== undefined) {
    if (choisies.length < limite) choisir(cleMontant);
    else if (!choisies.includes(cleMontant)) {
      if (choisies.length >= 2) choisies[choisies.length - 1] = cleMontant;
      else choisir(cleMontant);
    }
  }
  if (cleStatut !== undefined) choisir(cleStatut);

  const colonnes = choisies.map((cle): ColonneTelephone => {
    const champ = champParCle.get(cle);
    const type = typeDe(cle);
    const estMontant = estChampMontant(cle, type);
    let align: AlignementColonne = 'left';
    if (estMontant || type === 'entier' || type === 'decimal') align = 'right';
    else if (type === 'statut' || type === 'date') align = 'center';
    const texte = align === 'left';
    return {
      cle,
      libelleCourt: titreColonneCourt(champ, cle),
      type,
      align,
      estMontant,
      largeur: texte ? 'texte' : 'contenu',
      caracteresMin: texte ? (champ?.court ? caracteresReference : caracteresNom) : 0,
      extensible: false,
    };
  });
  // The longest text (a name rather than a short reference) takes the room left.
  const extensible = colonnes.find((c) => c.largeur === 'texte' && c.caracteresMin === caracteresNom) ?? colonnes.find((c) => c.largeur === 'texte');
  if (extensible) extensible.extensible = true;
  return colonnes;
}

/** Characters a phone list always shows of a name, and of a short reference (which may wrap). */
export const caracteresNom = 12;
export const caracteresReference = 3;

/** Sums of the money columns over the records, rounded to cents; null when there is nothing to sum. */
export function totauxColonnes(
  fiches: ReadonlyArray<Readonly<Record<string, unknown>>>,
  colonnes: ReadonlyArray<Pick<ColonneTelephone, 'cle' | 'estMontant'>>,
): Record<string, number> | null {
  const colonnesMontant = colonnes.filter((c) => c.estMontant);
  if (fiches.length === 0 || colonnesMontant.length === 0) return null;
  const totaux: Record<string, number> = {};
  for (const colonne of colonnesMontant) {
    let somme = 0;
    for (const fiche of fiches) {
      const nombre = lireNombreAffiche(fiche[colonne.cle]);
      if (nombre !== undefined) somme += nombre;
    }
    totaux[colonne.cle] = Math.round(somme * 100) / 100;
  }
  return totaux;
}

const STATUTS_COURTS: ReadonlyArray<readonly [readonly string[], string]> = [
  [['conforme', 'en regle'], 'Conforme'],
  [['acquisition'], 'Acquisition'],
  [['partiel'], 'Partiel'],
  [['reparation', 'garage', 'immobilis', 'maintenance'], 'Réparation'],
  [['declare', 'signale'], 'Déclaré'],
  [['versee', 'contribution vers'], 'Versée'],
  [['verse', 'encaisse', 'solde'], 'Versé'],
  [['clos', 'cloture', 'archive', 'resolu', 'termine'], 'Clos'],
  [['en service', 'actif', 'active', 'exploitation'], 'Actif'],
  [['attente', 'a valider', 'a prevoir'], 'En attente'],
  [['en cours', 'suivi'], 'En cours'],
  [['retard', 'impaye', 'arriere', 'echu'], 'Retard'],
  [['annule', 'rejete', 'suspendu', 'resilie'], 'Annulé'],
  [['paye', 'regle'], 'Payé'],
  [['valide', 'confirme', 'approuve'], 'Validé'],
];

/** The short form of a status for phone badges. */
export function libelleStatutCourt(statut: unknown): string {
  const texte = String(statut ?? '').trim();
  if (texte === '') return '—';
  const t = normaliser(texte);
  for (const [mots, court] of STATUTS_COURTS) if (mots.some((m) => t.includes(m))) return court;
  if (texte.length <= 12) return texte;
  const premier = texte.split(/\s|—|–|-|\//)[0] ?? '';
  return premier.length >= 4 && premier.length <= 12 ? premier : texte;
}

export type CouleurStatut = 'vert' | 'orange' | 'rouge' | 'gris' | '';

const COULEURS_STATUT: ReadonlyArray<readonly [readonly string[], CouleurStatut]> = [
  [['impay'], 'rouge'],
  [['pay', 'valid', 'term', 'actif', 'service', 'confirm', 'conform', 'vers'], 'vert'],
  [['attent', 'cours', 'bas', 'planif', 'garage', 'répar', 'repar', 'partiel', 'acquis', 'déclar', 'declar', 'suivi'], 'orange'],
  [['annul', 'rejet', 'retard', 'suspend'], 'rouge'],
  [['archiv', 'clos', 'clôtur'], 'gris'],
];

/** The badge colour of a status; the empty text stands for the default (blue) badge. */
export function couleurStatut(statut: unknown): CouleurStatut {
  const t = String(statut ?? '').toLowerCase();
  for (const [mots, couleur] of COULEURS_STATUT) if (mots.some((m) => t.includes(m))) return couleur;
  return '';
}

const MEMBRES_NOMMANTS = [
  'numero_evenement', 'numero_contrat', 'reference_versement', 'reference_dossier', 'immatriculation',
  'nom_complet', 'designation', 'libelle', 'numero_dossier', 'code_client', 'code_produit', 'reference_article',
  'numero', 'id',
];

function texteNonVide(valeur: unknown): string | undefined {
  if (valeur === undefined || valeur === null) return undefined;
  const texte = String(valeur).trim();
  return texte === '' ? undefined : texte;
}

/** The text that names a record in lists and messages. */
export function cleAffichageFiche(fiche: Readonly<Record<string, unknown>>): string {
  for (const membre of MEMBRES_NOMMANTS) {
    const texte = texteNonVide(fiche[membre]);
    if (texte !== undefined) return texte;
  }
  for (const [membre, valeur] of Object.entries(fiche)) {
    if (!/^(?:numero|reference|code)/.test(membre)) continue;
    const texte = texteNonVide(valeur);
    if (texte !== undefined) return texte;
  }
  return String(fiche.id ?? '');
}
