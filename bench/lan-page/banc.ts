// Page side of the LAN exchange benchmark: the owner's real pull-and-apply cycle over a real
// IndexedDB, its host commands relayed to the windowless host. The driver calls window.bancLan.
import { etatServeurWifi } from '../../web/bridge';
import { tirerEtAppliquerMutations, servicesProprietaireNatifs, type ServicesBoucleProprietaire } from '../../web/lan';
import type { ContexteRacine, EtatApplication } from '../../web/shell';
import { etatInitial } from '../../web/shell/etat';
import { baseLocale } from '../../web/store';

let etat: EtatApplication = etatInitial();
let dureeHote = 0;
const arrivees = new Map<string, number>();

// The host's part of a cycle is the time its two commands take; what is left is the page's.
const services: ServicesBoucleProprietaire = {
  ...servicesProprietaireNatifs,
  async tirer() {
    const debut = performance.now();
    const tirage = await servicesProprietaireNatifs.tirer();
    dureeHote += performance.now() - debut;
    for (const m of tirage.mutations as { op_uuid?: string }[]) if (m.op_uuid) arrivees.set(m.op_uuid, -1);
    return tirage;
  },
  async pousser(texte) {
    const debut = performance.now();
    const r = await servicesProprietaireNatifs.pousser(texte);
    dureeHote += performance.now() - debut;
    return r;
  },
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
  // The operations pulled in this cycle are on the owner's list from now on.
  const maintenant = Date.now();
  for (const [op, t] of arrivees) if (t === -1) arrivees.set(op, maintenant);
  return { total, hote: dureeHote, page: total - dureeHote };
}

let minuterie: ReturnType<typeof setInterval> | null = null;

(window as unknown as Record<string, unknown>).bancLan = {
  async preparer(fiches: unknown[], comptes: unknown[]) {
    await Promise.all(baseLocale.tables.map((t) => t.clear()));
    await baseLocale.tableModule('residents_seniors_chambres').bulkPut(fiches as never[]);
    await baseLocale.comptes.bulkPut(comptes as never[]);
    etat = { ...etat, etatWifiCourant: await etatServeurWifi() };
    return etat.etatWifiCourant.actif;
  },
  tick,
  demarrer() {
    minuterie = setInterval(() => void tick(), 2000);
  },
  arreter() {
    if (minuterie) clearInterval(minuterie);
  },
  arrivee: (op: string) => arrivees.get(op) ?? null,
};
