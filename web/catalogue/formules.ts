// Formulas of computed fields and indicators, defaults of a new record: pure functions
// driven by the module definitions.

import { dateDuJour } from './dates';
import { formaterMontant } from './montant';
import { lireNombre } from './lecture-nombre';
import type {
  DefinitionChamp,
  DefinitionModule,
  IndicateurModule,
  ValeurChamp,
  ValeursFiche,
} from './modele';

/** No module offers this status; amount sums skip it should a record ever carry it. */
export const STATUT_ANNULE = 'Annulée';

// ---- Computed fields ----

/** a × b, or 0 when the product is negative. */
export function produitPlancherZero(cleA: string, cleB: string): (valeurs: ValeursFiche) => number {
  return (valeurs) => Math.max(0, lireNombre(valeurs[cleA]) * lireNombre(valeurs[cleB]));
}

/** a − b, or 0 when the difference is negative. */
export function differencePlancherZero(cleA: string, cleB: string): (valeurs: ValeursFiche) => number {
  return (valeurs) => Math.max(0, lireNombre(valeurs[cleA]) - lireNombre(valeurs[cleB]));
}

/**
 * Copy of the values with every computed field evaluated in form order; each result is
 * written before the next formula runs, so a formula sees the computed fields before it.
 */
export function appliquerChampsCalcules<T extends ValeursFiche>(definition: DefinitionModule, valeurs: T): T {
  const resultat: Record<string, unknown> = { ...valeurs };
  for (const champ of definition.champs) {
    if (champ.type === 'calcule' && champ.calcule) {
      const valeur = champ.calcule(resultat);
      // A formula never stores NaN or an infinity in a record.
      resultat[champ.cle] = Number.isFinite(valeur) ? valeur : 0;
    }
  }
  return resultat as T;
}

// ---- Defaults of a new record ----

export function valeurParDefaut(champ: DefinitionChamp): ValeurChamp {
  if (champ.auto) return champ.auto();
  if (champ.type === 'date') return dateDuJour();
  if ((champ.type === 'statut' || champ.type === 'select') && champ.options && champ.options.length > 0) {
    return champ.options[0];
  }
  if (champ.type === 'booleen') return true;
  return '';
}

/** Default value of every field of the module, by key, in form order. */
export function valeursParDefaut(definition: DefinitionModule): Record<string, ValeurChamp> {
  const valeurs: Record<string, ValeurChamp> = {};
  for (const champ of definition.champs) valeurs[champ.cle] = valeurParDefaut(champ);
  return valeurs;
}

/** "ACT-2026-4821": the current local year, then the last four digits of the epoch milliseconds. */
export function codeAtelierParDefaut(maintenant: Date = new Date()): string {
  return `ACT-${maintenant.getFullYear()}-${String(maintenant.getTime()).slice(-4)}`;
}

// ---- Indicators ----

function texteStatut(fiche: ValeursFiche): string {
  const statut = fiche.statut;
  return statut === undefined || statut === null ? '' : String(statut);
}

/** Sum of an amount field over every record not marked "Annulée"; unreadable values count 0. */
export function indicateurSommeMontant(libelle: string, cle: string): IndicateurModule {
  return Object.freeze({
    libelle,
    estMontant: true,
    formule: (fiches: readonly ValeursFiche[]) =>
      fiches.reduce(
        (total, fiche) => (texteStatut(fiche) === STATUT_ANNULE ? total : total + lireNombre(fiche[cle])),
        0,
      ),
  });
}

/** Number of records whose status is exactly the given option (the module's first status). */
export function indicateurCompteParStatut(libelle: string, statut: string): IndicateurModule {
  return Object.freeze({
    libelle,
    formule: (fiches: readonly ValeursFiche[]) => fiches.filter((fiche) => fiche.statut === statut).length,
  });
}

export function indicateurCompteTotal(libelle: string): IndicateurModule {
  return Object.freeze({ libelle, formule: (fiches: readonly ValeursFiche[]) => fiches.length });
}

/**
 * The records indicators are computed over: the real records when there is at least one,
 * otherwise all of them (so a fresh installation shows its examples' figures).
 */
export function fichesPourIndicateurs<T extends ValeursFiche>(fiches: readonly T[]): readonly T[] {
  const reelles = fiches.filter((fiche) => fiche.est_exemple !== true);
  return reelles.length > 0 ? reelles : fiches;
}

/** The indicator's value; a formula result that is not a finite number counts 0. */
export function evaluerIndicateur(indicateur: IndicateurModule, fiches: readonly ValeursFiche[]): number {
  const valeur = indicateur.formule(fiches);
  return Number.isFinite(valeur) ? valeur : 0;
}

/** An amount in the organisation's currency, else the number followed by its unit when it has one. */
export function afficherValeurIndicateur(indicateur: IndicateurModule, valeur: number, devise: string): string {
  if (indicateur.estMontant) return formaterMontant(valeur, devise);
  return indicateur.unite ? `${valeur} ${indicateur.unite}` : String(valeur);
}

/** "Total encaissé : 770 000 FCFA · Total pensions : 3", as the synthesis report writes a module. */
export function resumeIndicateurs(
  definition: DefinitionModule,
  fiches: readonly ValeursFiche[],
  devise: string,
): string {
  return definition.indicateurs
    .map((indicateur) => `${indicateur.libelle} : ${afficherValeurIndicateur(indicateur, evaluerIndicateur(indicateur, fiches), devise)}`)
    .join(' · ');
}

/** The module's status field: the first field of type "statut". */
export function champStatut(definition: DefinitionModule): DefinitionChamp | undefined {
  return definition.champs.find((champ) => champ.type === 'statut');
}
