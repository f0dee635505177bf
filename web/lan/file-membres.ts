// Whose a kept change is, and in what order kept changes leave. A change made on a phone carries
// the member who made it and goes only under that member's session: on a phone that several
// members share, the others' changes wait for their next sign-in. A member's changes leave in the
// order they were made; one the owner's device keeps failing on (the same server error, not a busy
// 503 nor a silence) stops holding back the later ones once it was answered so `seuilEchecsRepetes`
// times in a row, except the later changes of the same record, which build on it. Pure rules over
// the queue; the loop applies them.
import type { CompteSession } from '../shell';
import type { AuteurMutation, MutationWifi } from './stockage';

/** How many times in a row the same server error makes a change stop holding back the later ones. */
export const seuilEchecsRepetes = 3;

/** The member a change made now belongs to. */
export function auteurDuCompte(compte: CompteSession): AuteurMutation {
  return { id: compte.id, identifiant: compte.identifiant, nom: compte.nom_complet || compte.identifiant };
}

/**
 * Whether the change may go under `compte`'s session: it is that member's, or it was kept by an
 * earlier version of the application, which did not say whose it was (those go as they always did).
 */
export function estDuMembre(mutation: MutationWifi, compte: CompteSession | null): boolean {
  if (!mutation.auteur) return compte !== null;
  return compte !== null && mutation.auteur.id === compte.id;
}

/** The changes that go under `compte`'s session, in their order. */
export function fileDuMembre(file: readonly MutationWifi[], compte: CompteSession | null): MutationWifi[] {
  return file.filter((m) => estDuMembre(m, compte));
}

/** The record a change is about. */
export function cleFiche(mutation: MutationWifi): string {
  const id = mutation.record && typeof mutation.record.id === 'string' ? mutation.record.id : mutation.id ?? '';
  return `${mutation.table}:${id}`;
}

/** The owner's device answered this change with the same server error `seuilEchecsRepetes` times in a row. */
export function enEchecRepete(mutation: MutationWifi): boolean {
  return (mutation.echec_serveur?.fois ?? 0) >= seuilEchecsRepetes;
}

/** The change once more answered with server error `statut`. */
export function apresEchecServeur(mutation: MutationWifi, statut: number): MutationWifi {
  const fois = mutation.echec_serveur?.statut === statut ? mutation.echec_serveur.fois + 1 : 1;
  return { ...mutation, echec_serveur: { statut, fois } };
}

/** A server error that counts towards the rule: any 5xx but 503, which says the owner's device is busy. */
export function echecQuiCompte(statut: unknown): statut is number {
  return typeof statut === 'number' && statut >= 500 && statut !== 503;
}

/**
 * The next change to send under `compte`'s session: the oldest of that member's that this round has
 * not sent yet and that no change left failing before it, on the same record, holds back.
 */
export function prochaineEntree(
  file: readonly MutationWifi[],
  compte: CompteSession | null,
  envoyees: ReadonlySet<string>,
  fichesRetenues: ReadonlySet<string>,
): MutationWifi | null {
  for (const mutation of file) {
    if (!estDuMembre(mutation, compte) || envoyees.has(mutation.op_uuid)) continue;
    if (fichesRetenues.has(cleFiche(mutation))) continue;
    return mutation;
  }
  return null;
}

/** The member's entries marked withdrawn or not (`identifiant` or `id` names the member). */
export function marquerRetrait(mutation: MutationWifi, membre: { id?: string; identifiant?: string }, retire: boolean): MutationWifi {
  const auteur = mutation.auteur;
  if (!auteur) return mutation;
  const sien =
    (membre.id !== undefined && auteur.id === membre.id) ||
    (membre.identifiant !== undefined && auteur.identifiant.trim().toLowerCase() === membre.identifiant.trim().toLowerCase());
  if (!sien || (auteur.retire === true) === retire) return mutation;
  const { retire: _ancien, ...reste } = auteur;
  return { ...mutation, auteur: retire ? { ...reste, retire: true } : reste };
}

/** Said of changes kept by an earlier version, which go under whoever signs in next. */
export function texteFileSansMembre(n: number): string {
  return `${n} opération(s) en attente sur ce téléphone : elles partiront dès votre reconnexion.`;
}

/** Said of another member's changes that wait on this phone. */
export function texteFileDeMembre(n: number, nom: string, retire = false): string {
  return retire
    ? `${n} opération(s) de ${nom} en attente : elles restent sur ce téléphone et ne partiront que si le patron réactive son compte.`
    : `${n} opération(s) de ${nom} en attente : elles partiront à sa prochaine connexion.`;
}

/**
 * Said of the changes the owner's device keeps failing on: not refused (they stay and go again), and
 * only the changes of other records go past them.
 */
export function texteEchecsRepetes(n: number, statut: number): string {
  return `${n} opération(s) que le poste patron n'a pas pu enregistrer ${seuilEchecsRepetes} fois de suite (erreur ${statut}) : gardée(s) sur ce téléphone et renvoyée(s) à chaque synchronisation ; les opérations sur d'autres fiches partent sans l'attendre, celles sur la même fiche l'attendent.`;
}

/** Said of another member's conflicts that wait on this phone. */
export function texteConflitsDeMembre(n: number, nom: string): string {
  return `${n} conflit(s) de version de ${nom} à arbitrer : proposé(s) à sa prochaine connexion.`;
}

/** Said of another member's changes that the owner's device refused. */
export function texteRefusDeMembre(n: number, nom: string): string {
  return `${n} saisie(s) de ${nom} refusée(s) par le poste patron : gardée(s) sur ce téléphone jusqu'à sa prochaine connexion.`;
}

/** Said to the member of their own refused changes, with the modules where they are taken up again. */
export function texteRefusDuMembre(n: number, modules: readonly string[]): string {
  return `${n} saisie(s) refusée(s) par le poste patron, gardée(s) sur ce téléphone : à reprendre ou abandonner dans ${modules.join(', ')}.`;
}

/** Whether an item of a member (a conflict, a refusal) is `compte`'s; one of no member is anyone's. */
function estAuMembre(auteur: { id: string } | undefined, compte: { id: string } | null): boolean {
  return !auteur || (compte !== null && auteur.id === compte.id);
}

/**
 * One sentence per other member with conflicts or refused changes waiting on this phone (with
 * nobody signed in, every member), conflicts first, in the order of their first item.
 */
export function lignesConflitsEtRefus(
  conflits: readonly { auteur?: { id: string; nom: string; identifiant: string } }[],
  refus: readonly { mutation: MutationWifi }[],
  compte: CompteSession | null,
): string[] {
  const compter = (auteurs: ({ id: string; nom: string; identifiant: string } | undefined)[]) => {
    const parMembre = new Map<string, { nom: string; n: number }>();
    for (const auteur of auteurs) {
      if (!auteur || estAuMembre(auteur, compte)) continue;
      const groupe = parMembre.get(auteur.id) ?? { nom: auteur.nom || auteur.identifiant, n: 0 };
      groupe.n += 1;
      parMembre.set(auteur.id, groupe);
    }
    return [...parMembre.values()];
  };
  return [
    ...compter(conflits.map((c) => c.auteur)).map((g) => texteConflitsDeMembre(g.n, g.nom)),
    ...compter(refus.map((r) => r.mutation.auteur)).map((g) => texteRefusDeMembre(g.n, g.nom)),
  ];
}

/** The refused changes that are `compte`'s to take up again or let go, oldest first. */
export function refusDuMembre<R extends { mutation: MutationWifi }>(refus: readonly R[], compte: { id: string } | null): R[] {
  return compte ? refus.filter((r) => estAuMembre(r.mutation.auteur, compte)) : [];
}

/**
 * One sentence per member whose changes wait on this phone and will not go under `compte`'s
 * session, in the order of their first change; with nobody signed in, also the changes of no one.
 */
export function lignesFileGardee(file: readonly MutationWifi[], compte: CompteSession | null): string[] {
  const parMembre = new Map<string, { nom: string; n: number; retire: boolean }>();
  let sansMembre = 0;
  for (const mutation of file) {
    if (estDuMembre(mutation, compte)) continue;
    const auteur = mutation.auteur;
    if (!auteur) {
      sansMembre += 1;
      continue;
    }
    const groupe = parMembre.get(auteur.id) ?? { nom: auteur.nom || auteur.identifiant, n: 0, retire: false };
    groupe.n += 1;
    groupe.retire ||= auteur.retire === true;
    parMembre.set(auteur.id, groupe);
  }
  const lignes = [...parMembre.values()].map((g) => texteFileDeMembre(g.n, g.nom, g.retire));
  if (sansMembre > 0) lignes.push(texteFileSansMembre(sansMembre));
  return lignes;
}

/** The sentence on `compte`'s changes that the owner's device keeps failing on, or an empty text. */
export function ligneEchecsRepetes(file: readonly MutationWifi[], compte: CompteSession | null): string {
  const enEchec = fileDuMembre(file, compte).filter(enEchecRepete);
  if (enEchec.length === 0) return '';
  return texteEchecsRepetes(enEchec.length, enEchec[0].echec_serveur?.statut ?? 500);
}
