// Page side of the sync package benchmark: real IndexedDB in chromium. The driver calls
// window.bancPaquets.
import { modulesMetier } from '../../web/catalogue';
import type { ContexteRacine, EtatApplication } from '../../web/shell';
import { etatInitial } from '../../web/shell/etat';
import { baseLocale, lireTableModule, type FicheModule } from '../../web/store';
import { importerTextePaquetSync } from '../../web/team';

const TABLES = modulesMetier.map((m) => m.table);

function fiche(n: number): FicheModule {
  return {
    id: `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`,
    op_uuid: `op-${n}`,
    version_enregistrement: 2,
    cree_le: '2026-03-01T08:00:00.000Z',
    modifie_le: '2026-03-02T08:00:00.000Z',
    est_exemple: false,
    est_formation: false,
    num_resident: `CH-${n}`,
    nom_resident: `Résident numéro ${n}`,
    niveau_autonomie: 'Senior autonome valide · Pavillon Jardin',
    famille_referente: 'Famille Mabiala',
    age_resident: 70 + (n % 25),
    forfait_mensuel: 350000,
    observations: 'Régime sans sel, téléphone de la fille : +242 06 000 00 00',
  };
}

/** Members in ascending key order, as a record comes back from the host. */
function triee(f: FicheModule): FicheModule {
  return Object.fromEntries(Object.keys(f).sort().map((c) => [c, f[c]])) as FicheModule;
}

/**
 * 10,000 local records spread over the five tables, and a package of the same 10,000 ids: half
 * equal (keys sorted, other operation id and stamp), a quarter newer, a quarter conflicting.
 */
function jeu(nombre: number) {
  const locales: Record<string, FicheModule[]> = Object.fromEntries(TABLES.map((t) => [t, []]));
  const recues: Record<string, FicheModule[]> = Object.fromEntries(TABLES.map((t) => [t, []]));
  for (let n = 0; n < nombre; n++) {
    const table = TABLES[n % TABLES.length]!;
    const locale = fiche(n);
    locales[table]!.push(locale);
    const quart = n % 4;
    if (quart < 2) recues[table]!.push(triee({ ...locale, op_uuid: `autre-${n}`, modifie_le: '2026-03-05T08:00:00.000Z' }));
    else if (quart === 2) recues[table]!.push({ ...locale, version_enregistrement: 3, nom_resident: `Résident ${n} (modifié)` });
    else recues[table]!.push({ ...locale, observations: 'Changé sur l’autre appareil' });
  }
  const texte = JSON.stringify(
    { version_format: 1, appareil_emetteur: 'QMV-0000000B', genere_le: new Date().toISOString(), tables: recues, tombstones: [] },
    null,
    2,
  );
  return { locales, texte };
}

async function remettre(locales: Record<string, FicheModule[]>) {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
  for (const table of TABLES) await baseLocale.tableModule(table).bulkPut(locales[table]!);
}

function racineBanc(): ContexteRacine & { etat: EtatApplication } {
  let etat = etatInitial();
  return {
    get etat() {
      return etat;
    },
    lire: () => etat,
    modifier: (c) => {
      etat = { ...etat, ...(typeof c === 'function' ? c(etat) : c) };
    },
    recompterFiches: async () => {
      for (const table of TABLES) await lireTableModule(table);
    },
  } as unknown as ContexteRacine & { etat: EtatApplication };
}

const mediane = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)]!;

async function importer(nombre: number, essais = 3) {
  const { locales, texte } = jeu(nombre);
  const nous: number[] = [];
  const brut: number[] = [];
  let message = '';
  let conflits = 0;
  for (let i = 0; i < essais; i++) {
    await remettre(locales);
    const racine = racineBanc();
    let t = performance.now();
    await importerTextePaquetSync(racine, texte);
    nous.push(performance.now() - t);
    message = racine.etat.messageEquipe;
    conflits = racine.etat.conflits.length;

    // Beside it, the least any import must do: parse, read each table, write the newer records.
    await remettre(locales);
    t = performance.now();
    const paquet = JSON.parse(texte) as { tables: Record<string, FicheModule[]> };
    for (const table of TABLES) {
      await lireTableModule(table);
      const nouvelles = paquet.tables[table]!.filter((f) => f.version_enregistrement === 3);
      await baseLocale.tableModule(table).bulkPut(nouvelles);
    }
    brut.push(performance.now() - t);
  }
  return { import: mediane(nous), brut: mediane(brut), essais: nous, message, conflits, octets: texte.length };
}

(window as unknown as { bancPaquets: unknown }).bancPaquets = { importer };
