// Test page: the real application root and database, opened on the owner's account, with the
// sync package buttons and the team message on the team screen (the only part of it used here).
import { render } from 'preact';
import { Application } from '../../web/Application';
import type { RaccordsApplication } from '../../web/shell';
import { BoutonsPaquetSync } from '../../web/team';
import { raccordsConflits } from '../../web/team/raccords';
import '../../web/shell/style.css';

const appareil = new URLSearchParams(location.search).get('appareil') ?? 'QMV-0000000A';

const raccords: RaccordsApplication = {
  demarrage: async (racine) => {
    racine.modifier({
      compteCourant: { id: 'compte-essai', identifiant: 'patron', nom_complet: 'Patron Essai', role: 'proprietaire' },
      idCourtCetAppareil: appareil,
    });
    await racine.recompterFiches();
    racine.modifier({ applicationPrete: true });
  },
  ...raccordsConflits(() => import('../../web/lan/envoi-telephone').then((m) => m.resoudreConflitLan)),
  ecrans: {
    equipe: (racine) => (
      <section class="kestro-card" data-testid="ecran-equipe">
        {racine.etat.messageEquipe && (
          <div class="kestro-alert-info" data-testid="message-equipe">
            {racine.etat.messageEquipe}
          </div>
        )}
        <BoutonsPaquetSync racine={racine} />
      </section>
    ),
  },
};

render(<Application raccords={raccords} />, document.getElementById('root')!);
