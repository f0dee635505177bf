// The one save path of module records, and deletion: the local store on the owner's device and in
// training, the LAN client on a collaborator device.
import { enregistrerFiche, genererUuid, supprimerFiches, type FicheModule } from '../store';
import type { ValeursFormulaire } from './formulaire';

/** What the screen hands to the LAN client on a collaborator device. */
export type MutationExterne =
  | { type: 'upsert'; table: string; record: FicheModule; base_version?: number }
  | { type: 'delete'; table: string; id: string };

/** What the LAN client answers. */
export interface ResultatMutationExterne {
  ok: boolean;
  record?: FicheModule;
  horsLigne?: boolean;
  conflit?: boolean;
  message?: string;
  /**
   * A refusal: the refused change the device keeps for its member (its operation id), until a form
   * takes it up and saves it, or the member lets it go.
   */
  refus?: string;
  /** Kept on the device, not yet answered (`horsLigne`): its operation id, answered later. */
  op?: string;
}

/** A change of this device that the owner's device refused, kept for the member who made it. */
export interface RefusExterne {
  /** The refused change's operation id. */
  op: string;
  type: 'upsert' | 'delete';
  /** Upsert: the record as it was sent. */
  record?: FicheModule;
  /** Delete: the record's id. */
  id?: string;
  /** Upsert of a record that existed: the version the edit started from. */
  base_version?: number;
  /** The owner's device's words. */
  message: string;
  /** False when the phone's storage had no room for it: only the page holds it. */
  gardee?: boolean;
}

/** What the save path gives. */
export interface ResultatEnregistrement {
  ok: boolean;
  record?: FicheModule;
  conflit: boolean;
  message: string;
  /** As in `ResultatMutationExterne`. */
  refus?: string;
  /** As in `ResultatMutationExterne`: kept on the device, its answer still to come. */
  op?: string;
}

/**
 * The LAN client's hand-over: `quandGardee` is called once the change is kept on the device (it then
 * goes out even if the page closes before the owner's device answers).
 */
export type EnvoiMutationExterne = (mutation: MutationExterne, quandGardee?: () => void) => Promise<ResultatMutationExterne>;

/** Who saves, and where the save goes. */
export interface ContexteEnregistrement {
  utilisateur: string;
  modeFormation: boolean;
  onMutationExterne?: EnvoiMutationExterne;
  /** Told when the LAN client has kept this save's change on the device, before its answer. */
  quandGardee?: () => void;
  /** Lets go a refused change the device keeps (shown to the person, or taken up again). */
  onOublierRefus?: (op: string) => void;
}

function texteNonVide(valeur: unknown): string | undefined {
  return typeof valeur === 'string' && valeur !== '' ? valeur : undefined;
}

/** The complete record of an upsert sent to the owner's device. */
export function construireRecordUpsert(
  valeurs: ValeursFormulaire,
  versionBase: number | undefined,
  maintenant: string = new Date().toISOString(),
): FicheModule {
  return {
    ...valeurs,
    id: texteNonVide(valeurs.id) ?? genererUuid(),
    op_uuid: texteNonVide(valeurs.op_uuid) ?? genererUuid(),
    version_enregistrement: versionBase === undefined ? 1 : versionBase + 1,
    cree_le: texteNonVide(valeurs.cree_le) ?? maintenant,
    modifie_le: maintenant,
    // Form and CSV values always carry false; an example never travels as a new write.
    est_exemple: valeurs.est_exemple === true,
    est_formation: false,
  };
}

function estCollaborateur(ctx: ContexteEnregistrement): ctx is ContexteEnregistrement & {
  onMutationExterne: NonNullable<ContexteEnregistrement['onMutationExterne']>;
} {
  return ctx.onMutationExterne !== undefined && !ctx.modeFormation;
}

/**
 * Saves one record. A failure of the local write, or of the hand-over itself, reaches the caller as a
 * rejection (the form and the CSV import each report it in their own words).
 */
export async function enregistrerFicheModule(
  ctx: ContexteEnregistrement,
  table: string,
  valeurs: ValeursFormulaire,
  versionBase?: number,
): Promise<ResultatEnregistrement> {
  if (!estCollaborateur(ctx)) {
    const record = await enregistrerFiche(table, valeurs, ctx.utilisateur, ctx.modeFormation);
    return { ok: true, record, conflit: false, message: '' };
  }
  const record = construireRecordUpsert(valeurs, versionBase);
  const mutation: MutationExterne =
    versionBase === undefined ? { type: 'upsert', table, record } : { type: 'upsert', table, record, base_version: versionBase };
  const reponse = await ctx.onMutationExterne(mutation, ctx.quandGardee);
  if (reponse?.conflit) {
    return {
      ok: false,
      conflit: true,
      message: reponse.message || 'Conflit détecté : choisissez la version dans la fenêtre de résolution.',
    };
  }
  if (reponse?.horsLigne) {
    return {
      ok: true,
      record,
      conflit: false,
      message: reponse.message || 'Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.',
      ...(reponse.op ? { op: reponse.op } : {}),
    };
  }
  if (reponse?.ok) return { ok: true, record: reponse.record ?? record, conflit: false, message: reponse.message ?? '' };
  return {
    ok: false,
    conflit: false,
    message: reponse?.message || "Enregistrement refusé par l'appareil maître.",
    ...(reponse?.refus ? { refus: reponse.refus } : {}),
  };
}

/** Outcome of a deletion: the ids now deleted, and the refusal that stopped it, if any. */
export interface ResultatSuppression {
  supprimes: string[];
  refus?: string;
  /**
   * Those of `supprimes` only kept on the device (a collaborator device that could not send them
   * yet): their operation ids, and what the device said of them. Final once the owner's device took them.
   */
  gardees?: { nombre: number; ops: string[]; message: string };
}

/**
 * Deletes records: all at once in the local store, or one by one through the LAN client, stopping at
 * the first refusal (the ids sent before it stay deleted).
 */
export async function supprimerFichesModule(
  ctx: ContexteEnregistrement,
  table: string,
  ids: readonly string[],
): Promise<ResultatSuppression> {
  if (!estCollaborateur(ctx)) {
    await supprimerFiches(table, [...ids], ctx.utilisateur);
    return { supprimes: [...ids] };
  }
  const supprimes: string[] = [];
  const gardees = { nombre: 0, ops: [] as string[], message: '' };
  const avecGardees = () => (gardees.nombre > 0 ? { gardees } : {});
  for (const id of ids) {
    const reponse = await ctx.onMutationExterne({ type: 'delete', table, id });
    if (!reponse?.ok && !reponse?.horsLigne) {
      // Said here at once, and nothing typed is lost: the device need not keep the refusal.
      if (reponse?.refus) ctx.onOublierRefus?.(reponse.refus);
      return { supprimes, refus: reponse?.message || "Suppression refusée par l'appareil maître.", ...avecGardees() };
    }
    supprimes.push(id);
    if (reponse?.horsLigne) {
      gardees.nombre += 1;
      if (reponse.op) gardees.ops.push(reponse.op);
      gardees.message = reponse.message || gardees.message;
    }
  }
  return { supprimes, ...avecGardees() };
}
