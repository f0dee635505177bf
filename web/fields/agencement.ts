// Form layout computed from the field definitions alone: rows of weighted fields on wide
// screens, full / half / third lines on phones. Pure functions, recomputed on every render.

import type { DefinitionChamp } from '../catalogue';
import { profilLibelleChamp, type ProfilLibelleChamp } from './libelles';
export { ajusterTexteUneLigne, type OptionsAjustement } from './ajustement-texte';

/** The most fields in one wide-screen row. */
export const champsMaxParLigne = 4;

export type ProfilLargeur = 'pleine_largeur' | 'compact' | 'modere' | 'genereux' | 'etendu';

export const poidsProfilsLargeur: Readonly<Record<ProfilLargeur, number>> = Object.freeze({
  pleine_largeur: 100,
  compact: 10,
  modere: 20,
  genereux: 30,
  etendu: 40,
});

export interface PlacementChamp {
  cle: string;
  profil: ProfilLargeur;
  poidsBase: number;
  /** Integer share of its row; a row's shares sum to 100. */
  pourcentage: number;
  ligneIndex: number;
}

export type PlacementTelephone = 'full' | 'half' | 'third';

export const motifPleineLargeur =
  /observations?|commentaires?|remarques?|notes?_?long|description_?long|protocole|programme_?detail|consignes|bibliographie/i;
export const motifPetitNombre =
  /^(?:age|coefficient|coef|credits?(?:_ects|_valides)?|seuil|seuil_alerte|seuil_mini|(?:nb_|nombre_)[a-z0-9_]+|quantite|quantite_stock|qte|effectif|effectif_presents|nouveaux_visiteurs|taille_foyer|duree|duree_jours|duree_minutes|heures|heures_prevues|temps_compose|note|note_obtenue|note_visee|taux|pourcent|pourcentage|rang|etage|places|chambres|pax|score|code_postal|cp)$/i;
export const motifGrandNombre =
  /kilometr|compteur|annee|surface|superficie|montant|prix|cout|valeur|budget|solde|reste|verse|attendu|salaire|loyer|taxe/i;
export const motifNomEtendu = new RegExp(
  [
    'nom_complet', 'nom_prenom', 'client_nom', 'patient_nom', 'conducteur_nom', 'nom_patient', 'nom_client',
    'nom_fidele', 'nom_organisme', 'nom_structure', 'signataire_nom', 'chauffeur', 'beneficiaire', 'employe',
    'salarie', 'fidele', 'responsable', 'prescripteur', 'enseignant', 'designation', 'intitule', 'libelle',
    'motif', 'sujet', 'theme', 'objet', 'formation', 'matiere', 'medicament', 'article', 'prestation',
    'evenement', 'email', 'courriel',
  ].join('|'),
  'i',
);
export const motifLieuGenereux = new RegExp(
  [
    'adresse', 'rue', 'avenue', 'boulevard', 'voie', 'lieu', 'emplacement', 'etablissement', 'universite',
    'centre', 'organisme', 'prestataire', 'fournisseur', 'grossiste', 'bailleur', 'compagnie', 'hotel',
    'destination', 'consulat', 'departement', 'ministere', 'classe_therapeutique', 'categorie', 'rubrique',
    'poste', 'volet', 'bloc', 'service', 'guichet', 'chapitre', 'procedure', 'itineraire', 'trajet', 'bien',
    'logement', 'immeuble', 'fonction', 'signataire_fonction', 'mutuelle', 'entite',
  ].join('|'),
  'i',
);
export const motifCodeModere = new RegExp(
  [
    'ville', 'commune', 'localite', 'quartier', 'cellule', 'pays', 'zone', 'telephone', 'tel', 'whatsapp',
    'date', 'statut', 'etat', 'mode_', 'sens', 'type_', 'session', 'serie', 'niveau', 'salle', 'amphi', 'rayon',
    'creneau', 'plaque', 'immatriculation', 'lot', 'code', 'ref', 'reference', 'numero', 'num', 'matricule',
    'civilite', 'sexe', 'genre', 'pin', 'identifiant', 'kilometr', 'surface', 'superficie',
  ].join('|'),
  'i',
);

const DEBUT_CODE = /^(?:code|ref|reference|numero|num|matricule)(?:_|$)/i;
const MOT_AGE = /\bage\b/i;
const NOM_COMPLET = /\bnom\s+complet\b/i;
const MOT_ADRESSE = /\badresse\b/i;
const MOTS_LIEU_MODERE = /\b(?:ville|commune|localite|t[ée]l[ée]phone)\b/i;

function profil(nom: ProfilLargeur): { profil: ProfilLargeur; poidsBase: number } {
  return { profil: nom, poidsBase: poidsProfilsLargeur[nom] };
}

/** The width profile of a field and its base weight, from its key, label and type. */
export function profilLargeurChamp(champ: DefinitionChamp): { profil: ProfilLargeur; poidsBase: number } {
  const cle = champ.cle.trim();
  const libelle = (champ.libelle ?? '').trim();
  const type = (champ.type || 'texte').toLowerCase();
  if (type === 'textarea' || motifPleineLargeur.test(cle)) return profil('pleine_largeur');
  if (motifPetitNombre.test(cle) || MOT_AGE.test(libelle)) return profil('compact');
  if ((type === 'entier' || type === 'decimal') && !motifGrandNombre.test(cle)) return profil('compact');
  if (['date', 'montant', 'calcule', 'statut', 'booleen'].includes(type)) return profil('modere');
  if (DEBUT_CODE.test(cle)) return profil('modere');
  if (type === 'select') {
    const plusLongue = (champ.options ?? []).reduce((max, o) => Math.max(max, o.length), 0);
    return profil(plusLongue > 24 || motifLieuGenereux.test(cle) ? 'genereux' : 'modere');
  }
  if (motifNomEtendu.test(cle) || NOM_COMPLET.test(libelle)) return profil('etendu');
  if (motifLieuGenereux.test(cle) || MOT_ADRESSE.test(libelle)) return profil('genereux');
  if (motifCodeModere.test(cle) || MOTS_LIEU_MODERE.test(libelle)) return profil('modere');
  if (champ.court) return profil('modere');
  return profil('genereux');
}

/** Integer percentages of a row from its weights, summing to 100, none below 10 unless forced. */
export function repartirPourcentages(poids: readonly number[]): number[] {
  const n = poids.length;
  if (n === 0) return [];
  if (n === 1) return [100];
  const total = poids.reduce((s, p) => s + p, 0);
  if (total <= 0) {
    const part = Math.floor(100 / n);
    const parts = poids.map(() => part);
    parts[0] += 100 - part * n;
    return parts;
  }
  if (total === 100) return [...poids];
  const exactes = poids.map((p) => (p * 100) / total);
  const parts = exactes.map((e) => Math.max(10, Math.floor(e)));
  let difference = 100 - parts.reduce((s, p) => s + p, 0);
  if (difference > 0) {
    const ordre = exactes
      .map((e, i) => ({ i, fraction: e - Math.floor(e), poids: poids[i] }))
      .sort((a, b) => b.fraction - a.fraction || b.poids - a.poids || a.i - b.i);
    for (let pas = 0; difference > 0; pas++, difference--) parts[ordre[pas % n].i] += 1;
  } else if (difference < 0) {
    const ordre = parts.map((p, i) => ({ i, p })).sort((a, b) => b.p - a.p || a.i - b.i);
    for (let pas = 0; difference < 0 && pas < 4 * n; pas++) {
      const { i } = ordre[pas % n];
      if (parts[i] > 10) {
        parts[i] -= 1;
        difference += 1;
      }
    }
  }
  return parts;
}

interface ChampPese {
  cle: string;
  profil: ProfilLargeur;
  poidsBase: number;
}

const sommePoids = (ligne: readonly ChampPese[]) => ligne.reduce((s, c) => s + c.poidsBase, 0);

/** Wide-screen placement of each field: rows of at most four fields and 100 weight units. */
export function agencerFormulaire(champs: readonly DefinitionChamp[]): Record<string, PlacementChamp> {
  const lignes: ChampPese[][] = [];
  let courante: ChampPese[] = [];
  const fermer = () => {
    if (courante.length > 0) lignes.push(courante);
    courante = [];
  };
  for (const champ of champs) {
    const pese: ChampPese = { cle: champ.cle, ...profilLargeurChamp(champ) };
    if (pese.poidsBase >= 100) {
      fermer();
      lignes.push([pese]);
      continue;
    }
    if (courante.length > 0 && (sommePoids(courante) + pese.poidsBase > 100 || courante.length >= champsMaxParLigne)) fermer();
    courante.push(pese);
  }
  fermer();

  // A narrow field left alone on its row joins the row before, or takes that row's last field with it.
  for (let i = 1; i < lignes.length; i++) {
    const ligne = lignes[i];
    const precedente = lignes[i - 1];
    if (ligne.length !== 1 || ligne[0].poidsBase > 30) continue;
    if (precedente.length === 0 || precedente[0].poidsBase >= 100) continue;
    if (precedente.length < champsMaxParLigne && sommePoids(precedente) + ligne[0].poidsBase <= 115) {
      precedente.push(ligne[0]);
      lignes.splice(i, 1);
      i--;
    } else if (precedente.length >= 2) {
      ligne.unshift(precedente.pop() as ChampPese);
    }
  }

  const placements: Record<string, PlacementChamp> = {};
  lignes.forEach((ligne, ligneIndex) => {
    const pourcentages = repartirPourcentages(ligne.map((c) => c.poidsBase));
    ligne.forEach((c, j) => {
      placements[c.cle] = { cle: c.cle, profil: c.profil, poidsBase: c.poidsBase, pourcentage: pourcentages[j], ligneIndex };
    });
  });
  return placements;
}

export interface ChampEtProfil {
  champ: DefinitionChamp;
  profil: ProfilLibelleChamp;
}

/** Whether three consecutive fields may share a phone row as thirds. */
export function formeTriplet(a: ChampEtProfil, b: ChampEtProfil, c: ChampEtProfil): boolean {
  const trio = [a, b, c];
  if (!trio.every((x) => x.profil.compatibleTiersColonne)) return false;
  const cles = trio.map((x) => x.champ.cle.toLowerCase());
  if (cles.every((k) => k.includes('pct') || k.includes('pourcent'))) return true;
  if (cles.every((k) => k.startsWith('part_'))) return true;
  const jointes = cles.join('|');
  if (['cat_c', 'cat_b', 'cat_a'].some((m) => jointes.includes(m))) return true;
  return a.champ.type === b.champ.type && b.champ.type === c.champ.type;
}

/** Phone placement of each field: a full line, half a line beside a partner, or a third. */
export function planColonnesTelephone(
  champs: readonly DefinitionChamp[],
  devise = 'FCFA',
): Record<string, PlacementTelephone> {
  const avecProfils: ChampEtProfil[] = champs.map((champ) => ({ champ, profil: profilLibelleChamp(champ, devise) }));
  const plan: Record<string, PlacementTelephone> = {};
  let enAttente: ChampEtProfil | undefined;
  let i = 0;
  while (i < avecProfils.length) {
    const courant = avecProfils[i];
    if (!enAttente && i + 2 < avecProfils.length && formeTriplet(courant, avecProfils[i + 1], avecProfils[i + 2])) {
      for (let j = i; j < i + 3; j++) plan[avecProfils[j].champ.cle] = 'third';
      i += 3;
      continue;
    }
    if (courant.profil.compatibleDemiColonne) {
      if (!enAttente) enAttente = courant;
      else {
        plan[enAttente.champ.cle] = 'half';
        plan[courant.champ.cle] = 'half';
        enAttente = undefined;
      }
    } else {
      if (enAttente) plan[enAttente.champ.cle] = 'full';
      enAttente = undefined;
      plan[courant.champ.cle] = 'full';
    }
    i += 1;
  }
  if (enAttente) plan[enAttente.champ.cle] = 'full';
  return plan;
}
