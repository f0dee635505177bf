// Short labels, placeholders, hints and display texts of fields, derived from their definition alone.

import { formaterMontant, type DefinitionChamp } from '../catalogue';
import { estChampMontant } from './champ-montant';
import { formaterNombreFrancais, grouperChiffres, lireNombreAffiche } from './format-nombre';
import { largeurEstimeeEm, majusculeInitiale, nettoyerFinLibelle } from './texte-libelle';

export { largeurEstimeeEm, majusculeInitiale, nettoyerFinLibelle } from './texte-libelle';

export interface ProfilLibelleChamp {
  /** Short label; for amounts followed by " (<currency>)". */
  label: string;
  labelComplet: string;
  placeholder: string;
  hint: string;
  tooltip: string;
  /** Width in em of `label`, followed by " *" when the field is required. */
  largeurEmEstimee: number;
  compatibleDemiColonne: boolean;
  compatibleTiersColonne: boolean;
}

const DEVISE_PAR_DEFAUT = 'FCFA';

function lignes(entrees: ReadonlyArray<readonly [string, readonly string[]]>): Readonly<Record<string, string>> {
  const dictionnaire: Record<string, string> = {};
  for (const [libelle, cles] of entrees) for (const cle of cles) dictionnaire[cle] = libelle;
  return Object.freeze(dictionnaire);
}

/** Short labels by field key (the key in lower case). */
export const libellesCourtsParCle: Readonly<Record<string, string>> = lignes([
  ['Cat. C', ['contrib_cat_c', 'contribution_cat_c', 'plafond_cat_c', 'cat_c_fcfa']],
  ['Cat. B', ['contrib_cat_b', 'contribution_cat_b', 'plafond_cat_b', 'cat_b_fcfa']],
  ['Cat. A', ['contrib_cat_a', 'contribution_cat_a', 'plafond_cat_a', 'cat_a_fcfa']],
  ['Conditions particulières', ['conditions_particulieres']],
  ['Jours réservés', ['jours_reserves', 'jours_reserves_proprietaire', 'jours_proprietaire']],
  ['Préacquisition (mois)', ['duree_preacquisition_mois', 'preacquisition_mois', 'mois_preacquisition']],
  ['Réparations', ['plafond_reparation', 'reparations_charge', 'prise_en_charge_reparations']],
  ['Date signalement', ['date_signalement']],
  ['Date accident', ['date_accident']],
  ['% Propriétaire', ['part_proprietaire_pct', 'pct_proprietaire']],
  ['% Chauffeur', ['part_conducteur_pct', 'part_chauffeur_pct', 'pct_chauffeur']],
  ['% Contrôleur', ['part_controleur_pct', 'pct_controleur']],
  ['Part propriétaire', ['part_proprietaire_montant', 'part_proprietaire']],
  ['Part chauffeur', ['part_conducteur_montant', 'part_chauffeur_montant', 'part_conducteur']],
  ['Part contrôleur', ['part_controleur_montant', 'part_controleur']],
  ['Kilométrage (km)', ['kilometrage', 'kilometrage_actuel']],
  ['Km départ', ['kilometrage_depart']],
  ['Km retour', ['kilometrage_retour']],
  ['Versement réf.', ['montant_versement_ref']],
  ['Moyenne indic.', ['moyenne_indicative']],
  ['Recette déclarée', ['recette_declaree']],
  ['Charges déduct.', ['charges_deductibles']],
  ['Pièces détachées', ['cout_pieces']],
  ["Main-d'œuvre", ['cout_main_oeuvre']],
  ['Coût total', ['cout_total']],
  ['N° facture / bon', ['reference_facture']],
  ['Réf. versement', ['reference_versement']],
  ['Réf. dossier', ['reference_dossier']],
  ['N° interne', ['numero_interne']],
  ['N° contrat', ['numero_contrat']],
  ['N° châssis', ['numero_chassis']],
  ['N° permis', ['permis_numero']],
  ['Fin assurance', ['date_expiration_assurance']],
  ['Fin visite tech.', ['date_visite_technique']],
  ["Date d'achat", ['date_acquisition']],
  ["Valeur d'achat", ['valeur_acquisition']],
  ['Tél. WhatsApp', ['telephone_conducteur']],
  ['État technique', ['etat_technique']],
  ['Catégorie', ['categorie_vehicule']],
  ['Modalité financière', ['mode_calcul']],
  ['Compte affecté', ['compte_affectation']],
  ['Période couverte', ['periode_concernee']],
  ['Date versement', ['date_versement']],
  ['Date saisie', ['date_enregistrement']],
  ['Intervention', ['type_intervention']],
  ['Urgence', ['urgence']],
  ['Justificatif', ['nature_piece']],
  ['Catégorie retenue', ['categorie_provisoire']],
]);

export interface RegleLibelleCourt {
  readonly motif: RegExp;
  readonly libelle: string;
}

// Pattern pieces. Accented vowels are written as sets so that unaccented typing matches too;
// "(?:\s.*)?$" means "the word ends here, any tail may follow" (a plain \b would not work
// after an accented letter, which is not a word character).
const SUITE = String.raw`(?:\s.*)?$`;
const APOS = String.raw`['’]\s*`;
const NUMERO = String.raw`(?:n[°o]\.?|num[ée]ro)\s+`;
const PROPRIETAIRE = String.raw`propri[ée]taire`;
const CHAUFFEUR = String.raw`(?:chauffeur|conducteur)`;
const CONTROLEUR = String.raw`contr[ôo]leur`;

function regle(motif: string, libelle: string): RegleLibelleCourt {
  return { motif: new RegExp(motif, 'i'), libelle };
}

function regleCategorie(lettre: string): RegleLibelleCourt {
  return regle(String.raw`^(?:(?:contrib(?:ution)?|plafond|part)\s+)?cat(?:[ée]gorie\s+|\.\s*|\s+)${lettre}$`, `Cat. ${lettre.toUpperCase()}`);
}

function reglePourcentage(personne: string, libelle: string): RegleLibelleCourt {
  return regle(
    String.raw`^(?:(?:part|pourcentage|quote-part)\s+(?:du\s+)?${personne}\s*(?:\(\s*%\s*\)|%|en\s+%)|%\s*(?:part\s+)?(?:du\s+)?${personne})$`,
    libelle,
  );
}

function reglePart(personne: string, libelle: string): RegleLibelleCourt {
  return regle(String.raw`^(?:part|quote-part|montant\s+(?:de\s+la\s+)?part)\s+(?:du\s+)?${personne}$`, libelle);
}

/** Label patterns tested on the label without its currency brackets; the first match wins. */
export const reglesLibellesCourts: readonly RegleLibelleCourt[] = Object.freeze([
  regleCategorie('c'),
  regleCategorie('b'),
  regleCategorie('a'),
  regle(String.raw`^conditions?\s+particuli[èe]res?${SUITE}`, 'Conditions particulières'),
  regle(String.raw`^(?:nombre\s+de\s+)?jours?\s+r[ée]serv[ée]s?${SUITE}`, 'Jours réservés'),
  regle(String.raw`^(?:dur[ée]e\s+(?:de\s+(?:la\s+)?)?)?pr[ée][- ]?acquisition${SUITE}`, 'Préacquisition (mois)'),
  regle(String.raw`^(?:plafond\s+(?:des\s+)?|prise\s+en\s+charge\s+(?:des\s+)?)?r[ée]parations?${SUITE}`, 'Réparations'),
  regle(String.raw`^date\s+(?:de\s+|du\s+)?signalement${SUITE}`, 'Date signalement'),
  regle(String.raw`^date\s+(?:de\s+l${APOS}|d${APOS}|du\s+)?accident${SUITE}`, 'Date accident'),
  reglePourcentage(PROPRIETAIRE, '% Propriétaire'),
  reglePourcentage(CHAUFFEUR, '% Chauffeur'),
  reglePourcentage(CONTROLEUR, '% Contrôleur'),
  reglePart(PROPRIETAIRE, 'Part propriétaire'),
  reglePart(CHAUFFEUR, 'Part chauffeur'),
  reglePart(CONTROLEUR, 'Part contrôleur'),
  regle(String.raw`^kilom[ée]trage\b.*$`, 'Kilométrage (km)'),
  regle(String.raw`^(?:${NUMERO}(?:d${APOS})?)?immatriculation${SUITE}`, 'Immatriculation'),
  regle(String.raw`^cat[ée]gorie\s+(?:du\s+|de\s+)?(?:v[ée]hicule|permis)$`, 'Catégorie'),
  regle(String.raw`^marque\s*(?:/|&|et)?\s*mod[èe]le${SUITE}`, 'Marque / Modèle'),
  regle(String.raw`^${CHAUFFEUR}\s+(?:affect[ée]|attitr[ée]|titulaire)${SUITE}`, 'Conducteur affecté'),
  regle(String.raw`^${NUMERO}(?:de\s+|du\s+)?permis(?:\s+de\s+conduire)?$`, 'N° permis'),
  regle(String.raw`^permis\s+de\s+conduire(?:\s+(?:n[°o]|num[ée]ro))?$`, 'N° permis'),
  regle(String.raw`^${NUMERO}(?:de\s+|du\s+)?whats\s*app${SUITE}`, 'N° WhatsApp'),
  regle(String.raw`^t[ée]l(?:[ée]phone|\.)?\s*(?:/\s*)?whats\s*app${SUITE}`, 'Tél. WhatsApp'),
  regle(String.raw`^whats\s*app${SUITE}`, 'N° WhatsApp'),
  regle(String.raw`^num[ée]ro\s+de\s+t[ée]l[ée]phone$`, 'Téléphone'),
  regle(
    String.raw`^(?:date\s+(?:d${APOS}|de\s+)?(?:expiration|[ée]ch[ée]ance|fin)\s+(?:de\s+l${APOS}|d${APOS}|du\s+)?|fin\s+(?:de\s+l${APOS}|d${APOS})?)assurance$`,
    'Fin assurance',
  ),
  regle(String.raw`^(?:date\s+(?:de\s+(?:la\s+)?)?(?:prochaine\s+)?|fin\s+(?:de\s+(?:la\s+)?)?)visite\s+technique${SUITE}`, 'Fin visite tech.'),
  regle(
    String.raw`^(?:date\s+(?:d${APOS}|de\s+)?(?:expiration|fin)\s+(?:de\s+(?:la\s+)?)?|fin\s+de\s+(?:la\s+)?|expiration\s+(?:de\s+(?:la\s+)?)?)licence${SUITE}`,
    'Fin de licence',
  ),
  regle(String.raw`^date\s+d${APOS}expiration$`, 'Expiration'),
  regle(String.raw`^statut\s+(?:actuel|g[ée]n[ée]ral|du\s+\S.*|de\s+(?:la\s+|l${APOS})?\S.*)$`, 'Statut'),
  regle(String.raw`^montant\s+(?:r[ée]ellement\s+)?vers[ée]${SUITE}`, 'Montant versé'),
  regle(String.raw`^montant\s+(?:total\s+)?attendu${SUITE}`, 'Montant attendu'),
  regle(String.raw`^(?:montant\s+)?(?:reste\s+(?:d[ûu]|[àa]\s+verser)|restant\s+d[ûu])$`, 'Reste dû'),
  regle(String.raw`^(?:montant\s+)?(?:reste|restant)\s+[àa]\s+payer$`, 'Reste à payer'),
  regle(String.raw`^(?:montant\s+(?:des\s+)?)?arri[ée]r[ée]s?${SUITE}`, 'Arriérés'),
  regle(String.raw`^(?:montant\s+(?:des\s+)?)?avances?(?:\s+(?:re[çc]ues?|vers[ée]es?|consenties?))?$`, 'Avances'),
  regle(String.raw`^(?:montant\s+(?:du\s+)?)?trop[- ]per[çc]us?$`, 'Trop-perçu'),
  regle(String.raw`^prix\s+d${APOS}(?:achat|acquisition)$`, "Prix d'achat"),
  regle(String.raw`^(?:total\s+(?:des\s+)?)?d[ée]penses?(?:\s+(?:engag[ée]es?|totales?|du\s+mois|r[ée]alis[ée]es?))?$`, 'Dépenses'),
  regle(String.raw`^(?:quantit[ée]|qt[ée])\s+command[ée]e?s?$`, 'Qté commandée'),
  regle(String.raw`^(?:quantit[ée]|qt[ée])\s+livr[ée]e?s?$`, 'Qté livrée'),
  regle(String.raw`^(?:(?:date\s+(?:de\s+)?)?livraison\s+pr[ée]vue|date\s+pr[ée]vue\s+de\s+(?:la\s+)?livraison)$`, 'Livraison prévue'),
  regle(String.raw`^date\s+(?:de\s+|du\s+)?retrait$`, 'Date retrait'),
  regle(String.raw`^date\s+(?:de\s+(?:la\s+)?)?livraison(?:\s+(?:effective|r[ée]elle))?$`, 'Date livraison'),
  regle(String.raw`^date\s+(?:de\s+(?:la\s+)?)?r[ée]ception$`, 'Date réception'),
  regle(String.raw`^date\s+(?:de\s+)?d[ée]but${SUITE}`, 'Date début'),
  regle(String.raw`^date\s+(?:de\s+)?fin${SUITE}`, 'Date fin'),
  regle(String.raw`^(?:nom\s+(?:du\s+)?)?signataire${SUITE}`, 'Signataire'),
  regle(String.raw`^(?:fonction(?:\s+du\s+signataire)?|qualit[ée]\s+du\s+signataire)$`, 'Fonction'),
  regle(String.raw`^(?:(?:nom\s+de\s+l${APOS})?entreprise${SUITE}|raison\s+sociale$)`, 'Entreprise'),
  regle(String.raw`^(?:(?:ville|lieu)\s+(?:de\s+)?signature|fait\s+[àa])$`, 'Ville signature'),
  regle(String.raw`^mentions?\s+(?:d${APOS}|de\s+l${APOS}|en\s+)?en[- ]?t[êe]te${SUITE}`, 'Mentions en-tête'),
  regle(String.raw`^mode\s+de\s+r[èe]glement(\s+utilis[ée])?$`, 'Mode règlement'),
  regle(String.raw`^(?:dur[ée]e\s+de\s+)?validit[ée](?:\s+(?:en\s+jours|\(\s*j(?:ours)?\s*\)|du\s+devis|de\s+l${APOS}offre))?$`, 'Validité (j)'),
  regle(String.raw`^(?:nom\s+du\s+)?b[ée]n[ée]ficiaire${SUITE}`, 'Bénéficiaire'),
  regle(String.raw`^(?:identifiant|id)\s+(?:de\s+l${APOS})?application$`, 'ID application'),
  regle(String.raw`^(?:r[ée]f[ée]rence\s+(?:du\s+)?|r[ée]f\.?\s+)document$`, 'Réf. document'),
  regle(String.raw`^${NUMERO}(?:de\s+(?:la\s+)?)?facture$`, 'N° facture'),
  regle(String.raw`^date\s+(?:de\s+)?cr[ée]ation$`, 'Date création'),
  regle(String.raw`^(?:nombre\s+(?:total\s+)?(?:de\s+)?|total\s+(?:des\s+)?)clients?$`, 'Total clients'),
  regle(String.raw`^informations\s+compl[ée]mentaires$`, 'Observations'),
  regle(String.raw`^mot\s+de\s+passe${SUITE}`, 'Mot de passe'),
  regle(String.raw`^pin${SUITE}`, 'PIN (6 chiffres)'),
  regle(String.raw`^code\s+pin${SUITE}`, 'Code PIN (6 ch.)'),
  regle(String.raw`^(?:nom\s+(?:du\s+)?(?:r[ée]seau\s+)?wi-?fi|ssid)${SUITE}`, 'Nom Wi-Fi'),
  regle(String.raw`^phrase\s+(?:secr[èe]te|de\s+passe)${SUITE}`, 'Phrase secrète'),
]);

export interface ReecritureLibelle {
  readonly motif: RegExp;
  readonly remplacement: string;
}

function reecriture(motif: string, remplacement: string, casse = 'i'): ReecritureLibelle {
  return { motif: new RegExp(motif, `g${casse}`), remplacement };
}

const MOTIF_CROCHETS_DEVISE = String.raw`\s*\(\s*(?:FCFA|XAF|XOF|CDF|USD|EUR|F\s*CFA)[^)]*\)`;

/** Rewrites applied in order to a label that neither the dictionary nor a rule shortened. */
export const reecrituresLibelles: readonly ReecritureLibelle[] = Object.freeze([
  reecriture(MOTIF_CROCHETS_DEVISE, ''),
  reecriture(String.raw`\s*\([^)]{9,}\)`, '', ''),
  reecriture(String.raw`\bMoyenne\s+indicative\s*\/\s*jour\s+ouvr[ée]\b`, 'Moyenne / jour ouvré'),
  reecriture(
    String.raw`\s*\((?:[^)]*(?:si\s+|modifiable|anti-doublon|aucune\s+faute|facultatif|obligatoire|auto|calcul|exemple|ex\.|non\s+une)[^)]*)\)`,
    '',
  ),
  reecriture(String.raw`\bNum[ée]ro\s+d['’]`, 'N° '),
  reecriture(String.raw`\bNum[ée]ro\s+de\s+la\s+`, 'N° '),
  reecriture(String.raw`\bNum[ée]ro\s+du\s+`, 'N° '),
  reecriture(String.raw`\bNum[ée]ro\s+de\s+`, 'N° '),
  reecriture(String.raw`\bNum[ée]ro\s+`, 'N° '),
  reecriture(String.raw`\bDate\s+d['’]expiration\s+(?:de\s+l['’]|de\s+la\s+|du\s+)?`, 'Fin '),
  reecriture(String.raw`\bDate\s+de\s+mise\s+en\s+`, 'Date '),
  reecriture(String.raw`\bDate\s+pr[ée]vue\s+de\s+`, 'Date '),
  reecriture(String.raw`\bMontant\s+total\s+`, 'Total '),
  reecriture(String.raw`\bMontant\s+restant\s+[àa]\s+`, 'Reste à '),
  reecriture(String.raw`\bQuantit[ée]\s+totale\s+`, 'Qté '),
  reecriture(String.raw`\bQuantit[ée]\s+`, 'Qté '),
  reecriture(String.raw`\bNombre\s+total\s+de\s+`, 'Nb '),
  reecriture(String.raw`\bNombre\s+de\s+`, 'Nb '),
  reecriture(String.raw`\bR[ée]f[ée]rence\s+(?:du\s+|de\s+la\s+|d['’])?`, 'Réf. '),
  reecriture(String.raw`\bactuellement\s+`, ''),
  reecriture(String.raw`\bconcern[ée]e?s?\b`, ''),
  reecriture(String.raw`\bconstat[ée]e?s?\b`, ''),
  reecriture(String.raw`\benregistr[ée]e?s?\b`, ''),
  reecriture(String.raw`\s{2,}`, ' ', ''),
]);

const CODES_DEVISES = new RegExp(MOTIF_CROCHETS_DEVISE, 'gi');

function echapperMotif(texte: string): string {
  return texte.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/** The label without its currency brackets ("Pension (FCFA)" → "Pension"), spaces collapsed, tidied. */
function retirerDevises(libelle: string, devise: string): string {
  const saDevise = new RegExp(String.raw`\s*\(\s*${echapperMotif(devise)}[^)]*\)`, 'gi');
  return nettoyerFinLibelle(libelle.replace(saDevise, '').replace(CODES_DEVISES, '').replace(/\s+/g, ' ').trim());
}

/** The label with the currency in brackets for a money field, and without any other currency bracket. */
export function libelleAvecDevise(libelle: string, estMontant: boolean, devise: string = DEVISE_PAR_DEFAUT): string {
  const code = devise.trim() === '' ? DEVISE_PAR_DEFAUT : devise.trim();
  const base = retirerDevises(libelle, code);
  return estMontant ? `${base} (${code})` : base;
}

/** A field key names a telephone: it contains "telephone" or "whatsapp", or has "tel" as one of its words. */
export function estCleTelephone(cle: string): boolean {
  const bas = cle.toLowerCase();
  return bas.includes('telephone') || bas.includes('whatsapp') || bas.split('_').includes('tel');
}

export { estChampMontant };

export function estChampKilometrage(cle: string, libelle: string): boolean {
  const texte = `${cle} ${libelle}`.toLowerCase();
  const bas = cle.toLowerCase();
  if (['tarif', 'prix', 'cout', 'montant'].some((m) => bas.includes(m))) return false;
  return texte.includes('kilometr') || /\bkm\b/.test(texte);
}

export function estChampPourcentage(cle: string, libelle: string): boolean {
  if (cle.toLowerCase().includes('montant')) return false;
  const texte = `${cle} ${libelle}`.toLowerCase();
  return (
    texte.includes('_pct') ||
    /\bpct\b/.test(texte) ||
    texte.includes('pourcent') ||
    texte.startsWith('%') ||
    /\(%?\)\s*$/.test(texte)
  );
}

const CLES_TEXTE_LONG = [
  'nom_complet', 'conducteur_nom', 'client_nom', 'patient_nom', 'beneficiaire', 'prestataire', 'fournisseur',
  'adresse', 'designation', 'intitule', 'objet', 'motif', 'marque_modele', 'conditions', 'observations',
  'commentaire', 'description', 'historique', 'circonstances',
];
const DEBUTS_TEXTE_COURT = [
  'code', 'ref', 'reference', 'numero', 'num', 'matricule', 'immatriculation', 'plaque', 'permis', 'chassis',
  'telephone', 'tel', 'whatsapp', 'heure', 'creneau', 'ville', 'commune', 'quartier', 'lieu', 'salle', 'lot',
  'categorie', 'serie', 'session', 'genre', 'sexe', 'civilite', 'pin',
];
const CONTENUS_TEXTE_COURT = ['telephone', 'tel', 'whatsapp', 'immatriculation', 'permis', 'heure', 'code', 'numero', 'matricule'];

/** Whether a text field is short enough to take half a phone row. */
export function estChampTexteCourt(champ: DefinitionChamp): boolean {
  if (champ.type === 'textarea') return false;
  const bas = champ.cle.toLowerCase();
  if (CLES_TEXTE_LONG.some((m) => bas.includes(m))) return false;
  if (champ.auto) return true;
  if (DEBUTS_TEXTE_COURT.some((m) => bas.startsWith(m))) return true;
  if (CONTENUS_TEXTE_COURT.some((m) => bas.includes(m))) return true;
  return champ.court === true;
}

/** The rule of `reglesLibellesCourts` that shortens a label (currency brackets already removed), if any. */
export function regleLibelleCourt(libelleNu: string): RegleLibelleCourt | undefined {
  return reglesLibellesCourts.find((r) => r.motif.test(libelleNu));
}

const PREMIERE_PARENTHESE = /\(([^)]*)\)/;
const ET_ENTRE_ESPACES = /\s+et\s+/i;

/** Shortens a label by the rewrites, then cuts an overlong label at its first comma or "et". */
function raccourcirParReecritures(libelleNu: string): string {
  let texte = libelleNu;
  for (const { motif, remplacement } of reecrituresLibelles) texte = texte.replace(motif, remplacement);
  texte = nettoyerFinLibelle(majusculeInitiale(texte));
  if (texte.length > 30 && texte.includes(',')) {
    const avant = nettoyerFinLibelle(texte.slice(0, texte.indexOf(',')));
    if (avant.length >= 10) texte = avant;
  }
  const et = ET_ENTRE_ESPACES.exec(texte);
  if (texte.length > 32 && et) {
    const avant = nettoyerFinLibelle(texte.slice(0, et.index));
    if (avant.length >= 12) texte = avant;
  }
  return texte === '' ? nettoyerFinLibelle(libelleNu) : texte;
}

/** The short label of a field, before the currency is appended. */
function libelleCourtNu(champ: DefinitionChamp, libelleNu: string): string {
  const parCle = libellesCourtsParCle[champ.cle.trim().toLowerCase()];
  if (parCle !== undefined) return parCle;
  const regleTrouvee = regleLibelleCourt(libelleNu);
  if (regleTrouvee) return regleTrouvee.libelle;
  return raccourcirParReecritures(libelleNu);
}

const CLES_OPTIONS_LONGUES = ['pays', 'devise', 'modalite', 'mode_calcul', 'type_contrat', 'type_dossier', 'nature_piece'];
const TYPES_DEMI_COLONNE = new Set(['date', 'montant', 'entier', 'decimal', 'calcule', 'statut']);
const TYPES_TIERS_COLONNE = new Set(['decimal', 'entier', 'montant', 'calcule']);
const SOURCES_AIDE_IGNOREES = new Set(['fcfa', 'xaf', 'xof', 'cdf', 'auto']);
/** Neutral sample number in international form for telephone placeholders. */
export const exempleTelephone = '+242 06 000 00 00';

function largeurLibelle(label: string, obligatoire: boolean | undefined): number {
  return largeurEstimeeEm(obligatoire ? `${label} *` : label);
}

/** The label profile of one field: short label, placeholder, hint, tooltip and width. */
export function profilLibelleChamp(champ: DefinitionChamp, devise: string = DEVISE_PAR_DEFAUT): ProfilLibelleChamp {
  const labelComplet = (champ.libelle || champ.cle).trim();
  const cle = champ.cle.trim().toLowerCase();
  const sourceAide = (PREMIERE_PARENTHESE.exec(labelComplet)?.[1] ?? '').trim();
  const libelleNu = labelComplet.replace(CODES_DEVISES, '').trim();
  const estMontant = estChampMontant(champ.cle, champ.type);

  const court = libelleCourtNu(champ, libelleNu);
  const label = libelleAvecDevise(court, estMontant, devise);
  const largeurEmEstimee = largeurLibelle(label, champ.obligatoire);

  const options = champ.options ?? [];
  const plusLongueOption = options.reduce((max, o) => Math.max(max, o.length), 0);
  const optionsCourtes = plusLongueOption <= 24 && !CLES_OPTIONS_LONGUES.some((m) => cle.includes(m));
  const typeCompatible =
    TYPES_DEMI_COLONNE.has(champ.type) ||
    (champ.type === 'select' && optionsCourtes) ||
    (champ.type === 'texte' && estChampTexteCourt(champ));
  const compatibleDemiColonne = typeCompatible && champ.type !== 'textarea' && largeurEmEstimee <= 9.6;
  const compatibleTiersColonne = compatibleDemiColonne && TYPES_TIERS_COLONNE.has(champ.type) && largeurEmEstimee <= 6.8;

  const enMinuscules = court.toLocaleLowerCase('fr-FR');
  let placeholder: string;
  if (estMontant) placeholder = 'Ex. 25 000';
  else if (estChampKilometrage(champ.cle, labelComplet)) placeholder = 'Ex. 148 200';
  else if (champ.type === 'entier') placeholder = 'Ex. 1';
  else if (champ.type === 'decimal') placeholder = 'Ex. 10,5';
  else if (estCleTelephone(champ.cle)) placeholder = `Ex. ${exempleTelephone}`;
  else if (champ.type === 'textarea') placeholder = 'Précisions ou notes (facultatif)';
  else placeholder = `Saisir ${enMinuscules}`;

  let hint: string;
  if (sourceAide !== '' && !SOURCES_AIDE_IGNOREES.has(sourceAide.toLowerCase())) hint = majusculeInitiale(sourceAide);
  else if (estMontant) hint = 'Chiffres uniquement (espaces auto)';
  else if (champ.type === 'calcule') hint = 'Calcul automatique en temps réel';
  else if (champ.type === 'select' || champ.type === 'statut') hint = 'Choisir une option';
  else if (champ.type === 'textarea') hint = 'Notes facultatives';
  else hint = `Renseigner : ${enMinuscules}`;

  return {
    label,
    labelComplet,
    placeholder,
    hint,
    tooltip: `${labelComplet} — ${hint}`,
    largeurEmEstimee,
    compatibleDemiColonne,
    compatibleTiersColonne,
  };
}

/**
 * Profiles of a form's fields by key. Fields whose short labels coincide (case ignored)
 * show their tidied full labels instead, so that the user can tell them apart.
 */
export function profilsLibellesChamps(
  champs: readonly DefinitionChamp[],
  devise: string = DEVISE_PAR_DEFAUT,
): Record<string, ProfilLibelleChamp> {
  const profils: Record<string, ProfilLibelleChamp> = {};
  for (const champ of champs) profils[champ.cle] = profilLibelleChamp(champ, devise);
  const occurrences = new Map<string, number>();
  for (const champ of champs) {
    const cleLabel = profils[champ.cle].label.toLocaleLowerCase('fr-FR');
    occurrences.set(cleLabel, (occurrences.get(cleLabel) ?? 0) + 1);
  }
  for (const champ of champs) {
    const profil = profils[champ.cle];
    if ((occurrences.get(profil.label.toLocaleLowerCase('fr-FR')) ?? 0) < 2) continue;
    const label = libelleAvecDevise(nettoyerFinLibelle(champ.libelle ?? ''), estChampMontant(champ.cle, champ.type), devise);
    profils[champ.cle] = { ...profil, label, largeurEmEstimee: largeurLibelle(label, champ.obligatoire) };
  }
  return profils;
}

const TIRET_CADRATIN = '—';

/** The display text of a value: list cells, detail sheets, documents and summaries. */
export function formaterValeurChamp(champ: DefinitionChamp, valeur: unknown, devise: string = DEVISE_PAR_DEFAUT): string {
  if (estChampMontant(champ.cle, champ.type)) {
    // Read back from its text, as typed: a stored flag or object is no amount (a number stays as it is,
    // so huge amounts keep their digits instead of an exponent writing).
    const lu = typeof valeur === 'number' ? valeur : String(valeur ?? '0');
    return formaterMontant(lireNombreAffiche(lu) ?? 0, devise);
  }
  if (valeur === undefined || valeur === null || (typeof valeur === 'string' && valeur.trim() === '')) return TIRET_CADRATIN;
  const nombre = lireNombreAffiche(valeur);
  const libelle = champ.libelle ?? '';
  if (nombre !== undefined && typeof valeur !== 'boolean') {
    if (estChampKilometrage(champ.cle, libelle)) return `${grouperChiffres(arrondiEntier(nombre))} km`;
    const estNombre = champ.type === 'entier' || champ.type === 'decimal';
    if (estNombre && estChampPourcentage(champ.cle, libelle)) return `${formaterNombreFrancais(nombre, 2)} %`;
    if (estNombre) return formaterNombreFrancais(nombre, champ.type === 'entier' ? 0 : 2);
  }
  const texte = String(valeur).trim();
  return texte === '' ? TIRET_CADRATIN : texte;
}

/** Rounds half away from zero, as the displayed numbers do. */
function arrondiEntier(nombre: number): number {
  return Math.sign(nombre) * Math.round(Math.abs(nombre));
}

/** A plain short title for summary lines. */
export function titreCourtChamp(champ: DefinitionChamp): string {
  const libelle = champ.libelle || champ.cle;
  if (estChampKilometrage(champ.cle, champ.libelle ?? '')) return 'Kilométrage';
  const titre = nettoyerFinLibelle(libelle.replace(/\([^)]*\)/g, '').replace(/\s+/g, ' ').trim());
  return titre === '' ? libelle : titre;
}
