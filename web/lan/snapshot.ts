// The snapshot the owner's device hands to its own LAN server: the organisation, the accounts,
// the invitations, every module record outside training and the deletion markers.
import { configApplication, modulesMetier } from '../catalogue';
import { structureDepuisValeur, type Structure } from '../settings';
import { baseLocale, lireTableModule, lireTombstones } from '../store';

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

export async function construireSnapshotWifi(source: SourceSnapshot): Promise<string> {
  const [tablesLues, comptes, ligneInvitations, tombstones, ligneStructure] = await Promise.all([
    Promise.all(modulesMetier.map((m) => lireTableModule(m.table))),
    baseLocale.comptes.toArray(),
    baseLocale.meta.get('invitations_equipe'),
    lireTombstones(),
    baseLocale.parametres.get('structure'),
  ]);
  const tables: Record<string, unknown[]> = {};
  modulesMetier.forEach((m, i) => {
    tables[m.table] = tablesLues[i].filter((fiche) => fiche.est_formation !== true);
  });
  const valeurStructure = ligneStructure?.valeur;
  const structure =
    valeurStructure !== undefined && valeurStructure !== null ? structureDepuisValeur(valeurStructure) : source.structure;
  const invitations = Array.isArray(ligneInvitations?.valeur) ? ligneInvitations.valeur : source.invitations;
  return JSON.stringify({
    app_nom: configApplication.nom,
    app_version: configApplication.version,
    identifiant_paquet: configApplication.identifiantPaquet,
    structure,
    comptes,
    invitations: invitationsPourServeur(invitations),
    tables,
    tombstones,
  });
}
