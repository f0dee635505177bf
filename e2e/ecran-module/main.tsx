// Test page: mounts the module screen alone, as the root would, driven by the query string
// (?module=module2&role=lecteur). The test seeds records through `window.__essai`.
import { render } from 'preact';
import { useState } from 'preact/hooks';
import { moduleParId, modulesMetier } from '../../web/catalogue';
import { EcranModule } from '../../web/module';
import { structureParDefaut } from '../../web/settings';
import { baseLocale, enregistrerFiche } from '../../web/store';

const parametres = new URLSearchParams(location.search);
const config = moduleParId(parametres.get('module') ?? '') ?? modulesMetier[0];
const role = parametres.get('role') ?? 'proprietaire';

const journalRacine: string[] = [];
let remonter = () => {};

function Racine() {
  const [cle, setCle] = useState(0);
  remonter = () => setCle((c) => c + 1);
  return (
    <EcranModule
      key={cle}
      config={config}
      utilisateur="dir01"
      role={role}
      devise="FCFA"
      structure={{ ...structureParDefaut, nomOrganisme: 'Résidence Ombreval' }}
      modeFormation={false}
      onDonneesModifiees={() => journalRacine.push('donnees')}
      onDirtyChange={(d) => journalRacine.push(`dirty:${d}`)}
      onVueChange={(v, t) => journalRacine.push(`vue:${v}:${t}`)}
    />
  );
}

Object.assign(window, {
  __essai: {
    baseLocale,
    journalRacine,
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
