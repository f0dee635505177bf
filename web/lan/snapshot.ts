// The snapshot the owner's device hands to its own LAN server: the organisation, the accounts,
// the invitations, every module record outside training and the deletion markers.
import { configApplication, modulesMetier } from '../catalogue';
import { structureDepuisValeur, type Structure } from '../settings';
import { baseLocale, lireTombstones, texteFichesHorsFormationEnTransaction } from '../store';
import { lireMutationsTireesAppliquees } from './mutations-tirees';

/** Invitations as the server reads them: each with its expiry in epoch milliseconds. */
export function invitationsPourServeur(invitations: readonly unknown[]): unknown[] {
  return invitations.map((invitation) => {
    if (!invitation || typeof invitation !== 'object') return invitation;
    const i = invitation as Record<string, unknown>;
    if (i.expire_le_ms !== undefined) return i;
    const ms = typeof i.expire_le === 'string' ? Date.parse(i.expire_le) : Number.NaN;
    return { ...i, expire_le_ms: Number.isFinite(ms) ? ms : undefined };
  });
}

export interface SourceSnapshot {
  /** The root's settings, used when none are stored. */
  structure: Structure;
  /** The root's invitations, used when none are stored. */
  invitations: readonly unknown[];
}

/**
 * The snapshot's JSON text. The module tables, megabytes in a large residence, are joined from
 * the records' texts that the store keeps up to date; the rest is read and written afresh. The
 * text is the one `JSON.stringify` gives of the whole snapshot object.
 */
export async function construireSnapshotWifi(source: SourceSnapshot): Promise<string> {
  // One read transaction: a change is in the tables exactly when its operation is named applied. A
  // change present but not named would stay laid over the snapshot at the server, hiding the
  // owner's later edits; one named but absent would leave the server's tables.
  const perimetre = [baseLocale.meta, baseLocale.comptes, baseLocale.parametres, ...modulesMetier.map((m) => baseLocale.tableModule(m.table))];
  const { tireesAppliquees, textesTables, comptes, ligneInvitations, tombstones, ligneStructure } = await baseLocale.transaction(
    'r',
    perimetre,
    async () => {
      // Read first: the tables' texts are asked once the transaction has started.
      const tireesAppliquees = await lireMutationsTireesAppliquees();
      const [textesTables, comptes, ligneInvitations, tombstones, ligneStructure] = await Promise.all([
        Promise.all(modulesMetier.map((m) => texteFichesHorsFormationEnTransaction(m.table))),
        baseLocale.comptes.toArray(),
        baseLocale.meta.get('invitations_equipe'),
        lireTombstones(),
        baseLocale.parametres.get('structure'),
      ]);
      return { tireesAppliquees, textesTables, comptes, ligneInvitations, tombstones, ligneStructure };
    },
  );
  const valeurStructure = ligneStructure?.valeur;
  const structure =
    valeurStructure !== undefined && valeurStructure !== null ? structureDepuisValeur(valeurStructure) : source.structure;
  const invitations = Array.isArray(ligneInvitations?.valeur) ? ligneInvitations.valeur : source.invitations;
  const tete = JSON.stringify({
    app_nom: configApplication.nom,
    app_version: configApplication.version,
    identifiant_paquet: configApplication.identifiantPaquet,
    structure,
    comptes,
    invitations: invitationsPourServeur(invitations),
  });
  const tables = modulesMetier.map((m, i) => `${JSON.stringify(m.table)}:${textesTables[i]}`).join(',');
  // The members that follow `invitations`, in their order.
  return `${tete.slice(0, -1)},"tables":{${tables}},"tombstones":${JSON.stringify(tombstones)},"mutations_tirees_appliquees":${JSON.stringify(tireesAppliquees)}}`;
}
