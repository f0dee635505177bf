// Test page: mounts the module screen alone, as the root would, driven by the query string
// (?module=module2&role=lecteur). The test seeds records through `window.__essai`.
import { render } from 'preact';
// The shared style sheet, so that the page looks as the screen does inside the application.
import '../../web/shell/style.css';
import { useState } from 'preact/hooks';
import { moduleParId, modulesMetier } from '../../web/catalogue';
import {
  EcranModule,
  filtrerFiches,
  ordonnerVisibles,
  ordreDeChargement,
  servicesModuleLocaux,
  trierFiches,
  type ServicesModule,
} from '../../web/module';
import { structureParDefaut } from '../../web/settings';
import { baseLocale, enregistrerFiche, lireTableModule, type FicheModule } from '../../web/store';
import type { MutationExterne, ResultatMutationExterne } from '../../web/module';

const parametres = new URLSearchParams(location.search);
const configDepart = moduleParId(parametres.get('module') ?? '') ?? modulesMetier[0];
const role = parametres.get('role') ?? 'proprietaire';
// ?collab=1: a collaborator device; the owner's tables live in memory and every change is handed
// over, answered from `reponses` (accepted by default) and laid over the tables as a snapshot would.
const collaborateur = parametres.get('collab') === '1';
const mutations: MutationExterne[] = [];
const reponses: ResultatMutationExterne[] = [];
let poserTables = (_t: Record<string, FicheModule[]>) => {};
let tablesCourantes: Record<string, FicheModule[]> = {};

async function onMutationExterne(m: MutationExterne): Promise<ResultatMutationExterne> {
  mutations.push(m);
  const reponse = reponses.shift() ?? { ok: true };
  if ((reponse as { jeter?: boolean }).jeter) throw new Error('liaison coupée');
  if (reponse.ok) {
    const lignes = (tablesCourantes[m.table] ?? []).filter((f) => f.id !== (m.type === 'delete' ? m.id : m.record.id));
    if (m.type === 'upsert') lignes.push(m.record);
    tablesCourantes = { ...tablesCourantes, [m.table]: lignes };
    poserTables(tablesCourantes);
  }
  return reponse;
}

// ?lent=1: each read of the whole table hands over what it read only when the test lets it go, as
// a long read would: a save or a delete may then come between the read and its result.
const lecturesRetenues: (() => void)[] = [];
const services: ServicesModule | undefined =
  parametres.get('lent') === '1'
    ? {
        ...servicesModuleLocaux,
        async lireTableModule(table, surPartie) {
          const lignes = await servicesModuleLocaux.lireTableModule(table, surPartie);
          await new Promise<void>((ok) => lecturesRetenues.push(ok));
          return lignes;
        },
      }
    : undefined;

const journalRacine: string[] = [];
let remonter = () => {};
let changerModule = (_id: string) => {};
let changerFormation = (_f: boolean) => {};

function Racine() {
  const [cle, setCle] = useState(0);
  const [tables, setTables] = useState<Record<string, FicheModule[]>>({});
  const [config, setConfig] = useState(configDepart);
  const [formation, setFormation] = useState(false);
  remonter = () => setCle((c) => c + 1);
  changerModule = (id) => setConfig(moduleParId(id) ?? modulesMetier[0]);
  changerFormation = setFormation;
  poserTables = setTables;
  return (
    <EcranModule
      key={cle}
      config={config}
      utilisateur="dir01"
      role={role}
      devise="FCFA"
      structure={{ ...structureParDefaut, nomOrganisme: 'Résidence Ombreval' }}
      modeFormation={formation}
      tablesExternes={collaborateur ? tables : undefined}
      onMutationExterne={collaborateur ? onMutationExterne : undefined}
      onDonneesModifiees={() => journalRacine.push('donnees')}
      onDirtyChange={(d) => journalRacine.push(`dirty:${d}`)}
      onVueChange={(v, t) => journalRacine.push(`vue:${v}:${t}`)}
      services={services}
    />
  );
}

// Links the page would open (WhatsApp) are kept here instead: a test never leaves the machine.
const ouvertures: string[] = [];
window.open = ((url?: string | URL) => {
  ouvertures.push(String(url));
  return null;
}) as typeof window.open;

Object.assign(window, {
  __essai: {
    ouvertures,
    baseLocale,
    journalRacine,
    // The list's pure steps, for the benchmark's breakdown.
    etapes: { filtrerFiches, ordonnerVisibles, ordreDeChargement, trierFiches, lireTableModule, config: configDepart },
    /** As the root does: same screen, another module or the training flag. */
    changerModule: (id: string) => changerModule(id),
    changerFormation: (f: boolean) => changerFormation(f),
    mutations,
    reponses,
    lecturesRetenues: () => lecturesRetenues.length,
    /** Lets the held reads go, the newest first: the older ones end last, as a long read would. */
    async relacherLectures() {
      for (const relacher of lecturesRetenues.splice(0).reverse()) {
        relacher();
        await new Promise((ok) => setTimeout(ok, 20));
      }
    },
    semerExterne(table: string, fiches: FicheModule[]) {
      tablesCourantes = { ...tablesCourantes, [table]: fiches };
      poserTables(tablesCourantes);
    },
    async semer(table: string, fiches: Record<string, unknown>[]) {
      for (const f of fiches) await enregistrerFiche(table, f, 'essai');
      remonter();
    },
    async lire(table: string) {
      return baseLocale.tableModule(table).toArray();
    },
    /** One back step as the root raises it; true when the screen handled it. */
    retour() {
      const e = new Event('kestro-back-module', { cancelable: true });
      window.dispatchEvent(e);
      return e.defaultPrevented;
    },
  },
});

render(<Racine />, document.getElementById('root')!);
