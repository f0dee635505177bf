// The create/edit form as pure functions: defaults, drafts, computed fields, validation, titles.
import { appliquerChampsCalcules, valeursParDefaut, validerDate, type DefinitionChamp, type DefinitionModule } from '../catalogue';
import type { FicheModule } from '../store';

export type ValeursFormulaire = Record<string, unknown>;
export type SousVue = 'liste' | 'formulaire' | 'fiche';

/** The fields shown (and checked) for these values: those without a condition or whose condition holds. */
export function champsAffiches(champs: readonly DefinitionChamp[], valeurs: ValeursFormulaire): DefinitionChamp[] {
  return champs.filter((c) => !c.afficheSi || c.afficheSi(valeurs));
}

function estVide(valeur: unknown): boolean {
  return valeur === undefined || valeur === null || String(valeur).trim() === '';
}

/** At most one error per field, the first that applies, for every shown field. */
export function validerValeurs(champs: readonly DefinitionChamp[], valeurs: ValeursFormulaire): Record<string, string> {
  const erreurs: Record<string, string> = {};
  for (const champ of champsAffiches(champs, valeurs)) {
    const valeur = valeurs[champ.cle];
    if (champ.obligatoire && estVide(valeur)) {
      erreurs[champ.cle] = `Le champ « ${champ.libelle} » est obligatoire.`;
    } else if (champ.type === 'date' && !estVide(valeur)) {
      const resultat = validerDate(String(valeur));
      if (!resultat.valide) erreurs[champ.cle] = resultat.erreur ?? '';
    } else if (
      (champ.type === 'entier' || champ.type === 'montant') &&
      valeur !== undefined &&
      valeur !== null &&
      valeur !== '' &&
      Number(valeur) < 0
    ) {
      erreurs[champ.cle] = `Le champ « ${champ.libelle} » ne peut pas être négatif.`;
    }
  }
  return erreurs;
}

/**
 * The errors shown once a field has changed: the field's own error goes as soon as its value
 * passes the checks of a save (computed fields worked out as a save does); the others stay until
 * the next attempt.
 */
export function erreursApresSaisie(
  definition: DefinitionModule,
  erreurs: Record<string, string>,
  cle: string,
  valeurs: ValeursFormulaire,
): Record<string, string> {
  if (erreurs[cle] === undefined) return erreurs;
  if (validerValeurs(definition.champs, appliquerChampsCalcules(definition, valeurs))[cle] !== undefined) return erreurs;
  const restantes = { ...erreurs };
  delete restantes[cle];
  return restantes;
}

/**
 * Draft key of a module: separate drafts for training and operational records and, on a staff phone
 * that several members share, for each member (`membre`, the account's identifier).
 */
export function cleBrouillon(moduleId: string, modeFormation: boolean, membre = ''): string {
  const cle = `kestro-draft-${moduleId}-${modeFormation ? 'form' : 'op'}`;
  return membre ? `${cle}-${encodeURIComponent(membre)}` : cle;
}

/** The draft of a module's new record, as one member's form reads and writes it. */
export interface BrouillonFormulaire {
  lire(): ValeursFormulaire;
  ecrire(valeurs: ValeursFormulaire): void;
  effacer(): void;
}

/**
 * The draft of `membre` (none: the device's one draft). A draft kept before drafts had a member is
 * read by the next member who opens the form, and leaves once a draft of theirs takes its place.
 */
export function brouillonDe(moduleId: string, modeFormation: boolean, membre = ''): BrouillonFormulaire {
  const cle = cleBrouillon(moduleId, modeFormation, membre);
  const ancienne = membre ? cleBrouillon(moduleId, modeFormation) : null;
  return {
    lire() {
      const brouillon = lireBrouillon(cle);
      return Object.keys(brouillon).length > 0 || !ancienne ? brouillon : lireBrouillon(ancienne);
    },
    ecrire(valeurs) {
      ecrireBrouillon(cle, valeurs);
      if (ancienne) effacerBrouillon(ancienne);
    },
    effacer() {
      effacerBrouillon(cle);
      if (ancienne) effacerBrouillon(ancienne);
    },
  };
}

/** The stored draft, or empty when absent, unreadable or not an object. */
export function lireBrouillon(cle: string): ValeursFormulaire {
  try {
    const texte = globalThis.localStorage?.getItem(cle);
    if (!texte) return {};
    const valeur: unknown = JSON.parse(texte);
    return valeur && typeof valeur === 'object' && !Array.isArray(valeur) ? (valeur as ValeursFormulaire) : {};
  } catch {
    return {};
  }
}

/** Writes the draft; a storage failure is ignored (the form then starts from the defaults next time). */
export function ecrireBrouillon(cle: string, valeurs: ValeursFormulaire): void {
  try {
    globalThis.localStorage?.setItem(cle, JSON.stringify(valeurs));
  } catch {
    /* storage full or refused: the draft is only a convenience */
  }
}

export function effacerBrouillon(cle: string): void {
  try {
    globalThis.localStorage?.removeItem(cle);
  } catch {
    /* ignored, as for writing */
  }
}

/** What the draft keeps of a new form: every field as typed; computed fields are worked out again on reading. */
export function valeursBrouillon(definition: DefinitionModule, valeurs: ValeursFormulaire): ValeursFormulaire {
  const brouillon: ValeursFormulaire = {};
  for (const champ of definition.champs) {
    if (champ.type !== 'calcule' && Object.prototype.hasOwnProperty.call(valeurs, champ.cle)) brouillon[champ.cle] = valeurs[champ.cle];
  }
  return brouillon;
}

/**
 * Values of a new form: the draft's value of each field, and the field's default where the draft
 * leaves it missing or empty. Only field keys are taken from the draft.
 */
export function valeursCreation(definition: DefinitionModule, brouillon: ValeursFormulaire): ValeursFormulaire {
  const defauts = valeursParDefaut(definition);
  const valeurs: ValeursFormulaire = {};
  for (const champ of definition.champs) {
    const v = Object.prototype.hasOwnProperty.call(brouillon, champ.cle) ? brouillon[champ.cle] : undefined;
    valeurs[champ.cle] = v === undefined || v === null || v === '' ? defauts[champ.cle] : v;
  }
  return valeurs;
}

/** Values of the edit form: every field's stored value (missing as empty text) and the record's id. */
export function valeursEdition(definition: DefinitionModule, fiche: FicheModule): ValeursFormulaire {
  const valeurs: ValeursFormulaire = {};
  for (const champ of definition.champs) valeurs[champ.cle] = fiche[champ.cle] ?? '';
  valeurs.id = fiche.id;
  return valeurs;
}

/** The version a record was opened with (1 when it has none). */
export function versionDeFiche(fiche: FicheModule): number {
  const v = fiche.version_enregistrement;
  return typeof v === 'number' && Number.isFinite(v) ? v : 1;
}

/** Title told to the root for a sub-view. */
export function titreVue(sousVue: SousVue, edition: boolean, config: DefinitionModule): string {
  if (sousVue === 'formulaire') return `${edition ? 'Modifier' : 'Nouveau'} — ${config.objetCentral}`;
  if (sousVue === 'fiche') return `Fiche — ${config.objetCentral}`;
  return config.nom;
}

/** Title of the contextual bar outside the list. */
export function titreBarreContextuelle(sousVue: SousVue, edition: boolean, config: DefinitionModule): string {
  if (sousVue === 'formulaire') return `${edition ? 'Modifier' : 'Nouveau'} · ${config.objetCentral}`;
  return `Fiche · ${config.objetCentral}`;
}

/** What names a record on its detail sheet: its first list column's value, else the start of its id. */
export function cleTitreFiche(config: DefinitionModule, fiche: FicheModule): string {
  const premiere = config.colonnes[0];
  const valeur = premiere ? fiche[premiere] : undefined;
  return estVide(valeur) ? String(fiche.id ?? '').slice(0, 8) : String(valeur);
}

export type LargeurEntree = 'full' | 'half';

/**
 * Layout of the detail sheet's entries: long entries span the width; the others pair up in order;
 * a short entry left alone before a long entry, or at the end, spans the width too.
 */
export function largeursEntreesFiche(longues: readonly boolean[]): LargeurEntree[] {
  const largeurs: LargeurEntree[] = new Array(longues.length);
  let enAttente = -1;
  longues.forEach((longue, i) => {
    if (longue) {
      if (enAttente >= 0) largeurs[enAttente] = 'full';
      enAttente = -1;
      largeurs[i] = 'full';
    } else if (enAttente >= 0) {
      largeurs[enAttente] = 'half';
      largeurs[i] = 'half';
      enAttente = -1;
    } else {
      enAttente = i;
    }
  });
  if (enAttente >= 0) largeurs[enAttente] = 'full';
  return largeurs;
}

