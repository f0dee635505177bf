// Page side of the LAN exchange benchmark: the owner's real pull-and-apply cycle over a real
// IndexedDB, its host commands relayed to the windowless host. The driver calls window.bancLan.
import type { DBCore, DBCoreTable, Middleware } from 'dexie';
import { etatServeurWifi } from '../../web/bridge';
import { construireSnapshotWifi, tirerEtAppliquerMutations, servicesProprietaireNatifs, type ServicesBoucleProprietaire } from '../../web/lan';
import type { ContexteRacine, EtatApplication } from '../../web/shell';
import { etatInitial } from '../../web/shell/etat';
import { modulesMetier } from '../../web/catalogue';
import { baseLocale, enregistrerFiche, lireTableModule } from '../../web/store';

const TABLE = 'residents_seniors_chambres';

let etat: EtatApplication = etatInitial();
let dureeHote = 0;
/** Operation id -> the moment (epoch ms) the owner's database committed its record. */
const arrivees = new Map<string, number>();
/** Each host command as the page saw it: name and duration, in order. */
const commandes: { commande: string; ms: number }[] = [];

// Arrival is the commit of the owner's database write, seen from under the store: the operation
// ids of the records put, noted when their transaction completes.
const suiviArrivees: Middleware<DBCore> = {
  stack: 'dbcore',
  name: 'banc-arrivees',
  create: (bas) => ({
    ...bas,
    table(nom: string): DBCoreTable {
      const table = bas.table(nom);
      if (nom !== TABLE) return table;
      return {
        ...table,
        mutate(requete) {
          if (requete.type === 'put' || requete.type === 'add') {
            const ops = requete.values.map((v: { op_uuid?: unknown }) => v.op_uuid).filter((op): op is string => typeof op === 'string');
            (requete.trans as unknown as IDBTransaction).addEventListener('complete', () => {
              const maintenant = Date.now();
              for (const op of ops) if (!arrivees.has(op)) arrivees.set(op, maintenant);
            });
          }
          return table.mutate(requete);
        },
      };
    },
  }),
};
baseLocale.use(suiviArrivees);

/** A host command timed as the page sees it (relay included). */
async function chronometrer<T>(commande: string, appel: () => Promise<T>): Promise<T> {
  const debut = performance.now();
  try {
    return await appel();
  } finally {
    const ms = performance.now() - debut;
    dureeHote += ms;
    commandes.push({ commande, ms });
  }
}

// The host's part of a cycle is the time its two commands take; what is left is the page's.
const services: ServicesBoucleProprietaire = {
  ...servicesProprietaireNatifs,
  tirer: () => chronometrer('tirer_mutations_wifi', () => servicesProprietaireNatifs.tirer()),
  pousser: (texte) => chronometrer('maj_snapshot_wifi', () => servicesProprietaireNatifs.pousser(texte)),
};

const racine = {
  get etat() {
    return etat;
  },
  lire: () => etat,
  modifier: (c: Parameters<ContexteRacine['modifier']>[0]) => {
    etat = { ...etat, ...(typeof c === 'function' ? c(etat) : c) };
  },
  refs: { titreEnTete: null, derniereActivite: 0, debutArrierePlan: null, tirageEnCours: false },
  recompterFiches: async () => undefined,
  compterDepuisTables: () => ({}),
} as unknown as ContexteRacine;

async function tick(): Promise<{ total: number; hote: number; page: number }> {
  dureeHote = 0;
  const debut = performance.now();
  await tirerEtAppliquerMutations(racine, services);
  const total = performance.now() - debut;
  return { total, hote: dureeHote, page: total - dureeHote };
}

/** The floor of applying one saved record: the versioned write alone, median of `n`. */
async function plancherEcriture(n: number): Promise<number> {
  const durees: number[] = [];
  for (let i = 0; i < n; i++) {
    const debut = performance.now();
    await enregistrerFiche(TABLE, { nom_resident: `Plancher ${i}` }, 'banc');
    durees.push(performance.now() - debut);
  }
  return durees.sort((a, b) => a - b)[Math.floor(n / 2)];
}

/**
 * Building the snapshot after one saved record, `n` times: from the kept record texts, beside
 * the way it was built before (every module table read again and the whole object serialised).
 * Medians; both give the same text.
 */
async function constructionSnapshot(n: number) {
  const mediane = (v: number[]) => v.sort((a, b) => a - b)[Math.floor(v.length / 2)];
  const textes: number[] = [];
  const relectures: number[] = [];
  let identiques = true;
  for (let i = 0; i < n; i++) {
    await enregistrerFiche(TABLE, { nom_resident: `Construction ${i}` }, 'banc');
    let debut = performance.now();
    const texte = await construireSnapshotWifi(racine.lire());
    textes.push(performance.now() - debut);
    debut = performance.now();
    const tables: Record<string, unknown[]> = {};
    const lues = await Promise.all(modulesMetier.map((m) => lireTableModule(m.table)));
    modulesMetier.forEach((m, j) => (tables[m.table] = lues[j].filter((f) => f.est_formation !== true)));
    // The members after the tables are read afresh at each build: taken from the snapshot itself.
    const { tombstones, mutations_tirees_appliquees } = JSON.parse(texte) as Record<string, unknown>;
    const entier = JSON.stringify({ ...(JSON.parse(texte.slice(0, texte.indexOf(',"tables":')) + '}') as object), tables, tombstones, mutations_tirees_appliquees });
    relectures.push(performance.now() - debut);
    identiques &&= entier === texte;
  }
  return { textes: mediane(textes), relectures: mediane(relectures), identiques };
}

let minuterie: ReturnType<typeof setInterval> | null = null;
const boucle = { lances: 0, sautes: 0 };

(window as unknown as Record<string, unknown>).bancLan = {
  async preparer(fiches: unknown[], comptes: unknown[]) {
    await Promise.all(baseLocale.tables.map((t) => t.clear()));
    await baseLocale.tableModule(TABLE).bulkPut(fiches as never[]);
    await baseLocale.comptes.bulkPut(comptes as never[]);
    etat = { ...etat, etatWifiCourant: await etatServeurWifi() };
    return etat.etatWifiCourant.actif;
  },
  tick,
  plancherEcriture,
  constructionSnapshot,
  /** The owner's 2 s timer, as the application runs it: a tick that finds a pull running is skipped. */
  demarrer() {
    minuterie = setInterval(() => {
      if (racine.refs.tirageEnCours) {
        boucle.sautes += 1;
        return;
      }
      boucle.lances += 1;
      void tirerEtAppliquerMutations(racine, services);
    }, 2000);
  },
  arreter() {
    if (minuterie) clearInterval(minuterie);
    return boucle;
  },
  arrivee: (op: string) => arrivees.get(op) ?? null,
  commandes: () => commandes.splice(0),
};
