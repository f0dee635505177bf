// A record changed on two devices: what the conflict dialog shows of it, field by field.
import { moduleParTable } from '../catalogue';
import type { ConflitSync } from '../shell';

export type ChoixConflit = 'local' | 'distant';

/** Members the comparison table leaves out. */
export const champsIgnoresConflit: readonly string[] = [
  'id',
  'op_uuid',
  'cree_le',
  'modifie_le',
  'version_enregistrement',
  'est_exemple',
  'est_formation',
];

export interface LigneConflit {
  cle: string;
  libelle: string;
  valeurLocale: string;
  valeurDistante: string;
  differente: boolean;
}

/** "Conflit de synchronisation (3 restants)". */
export function titreConflits(nombre: number): string {
  return `Conflit de synchronisation (${nombre} ${nombre > 1 ? 'restants' : 'restant'})`;
}

/** The module's name for a table, or the table's own name when no module uses it. */
export function nomModuleConflit(table: string): string {
  return moduleParTable(table)?.nom ?? table;
}

export function badgeSourceConflit(source: ConflitSync['source']): string {
  return source === 'wifi' ? 'Conflit Wi-Fi (HTTP 409)' : 'Conflit paquet local (.json)';
}

/** The version a heading shows: the record's, 1 when it has none. */
export function versionAfficheeConflit(fiche: Readonly<Record<string, unknown>>): unknown {
  const version = fiche.version_enregistrement;
  return version === undefined || version === null ? 1 : version;
}

/** A value as the table shows it: a missing or null value as "—", 0 as "0", "" as "". */
export function texteValeurConflit(valeur: unknown): string {
  if (valeur === undefined || valeur === null) return '—';
  if (typeof valeur === 'object') return JSON.stringify(valeur);
  return String(valeur);
}

/**
 * The rows of the comparison: the local record's members in their order, then those only the
 * distant one has, less the bookkeeping members; labels from the module's fields when known.
 */
export function lignesConflit(conflit: Pick<ConflitSync, 'table' | 'local' | 'distant'>): LigneConflit[] {
  const champs = moduleParTable(conflit.table)?.champs ?? [];
  const cles = [...Object.keys(conflit.local ?? {})];
  for (const cle of Object.keys(conflit.distant ?? {})) if (!cles.includes(cle)) cles.push(cle);
  return cles
    .filter((cle) => !champsIgnoresConflit.includes(cle))
    .map((cle) => {
      const valeurLocale = texteValeurConflit(conflit.local?.[cle]);
      const valeurDistante = texteValeurConflit(conflit.distant?.[cle]);
      return {
        cle,
        libelle: champs.find((c) => c.cle === cle)?.libelle ?? cle,
        valeurLocale,
        valeurDistante,
        differente: valeurLocale !== valeurDistante,
      };
    });
}
