// Test bench of the date field: a few fields with their current value shown beside them.
import { render } from 'preact';
import { useState } from 'preact/hooks';
import { ChampDate } from '../../../web/fields';

interface Banc {
  id: string;
  libelle: string;
  initiale: string;
  obligatoire?: boolean;
  erreurExterne?: string;
}

const bancs: Banc[] = [
  { id: 'date_soin', libelle: 'Date de contrôle / soin', initiale: '', obligatoire: true },
  { id: 'date_ancienne', libelle: 'Date de naissance', initiale: '15/06/1905' },
  { id: 'date_externe', libelle: 'Date de règlement', initiale: '', erreurExterne: 'Erreur signalée par le formulaire.' },
  { id: 'date_fevrier', libelle: 'Date de la visite', initiale: '31/01/2026' },
];

// Escape presses that reach the window after the field had its turn.
(window as unknown as { echappementsVus: number }).echappementsVus = 0;
window.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') (window as unknown as { echappementsVus: number }).echappementsVus += 1;
});

function ChampAvecValeur({ banc }: { banc: Banc }) {
  const [valeur, setValeur] = useState(banc.initiale);
  return (
    <section style={{ marginBottom: '380px', maxWidth: '420px' }}>
      <ChampDate
        id={banc.id}
        libelle={banc.libelle}
        valeur={valeur}
        obligatoire={banc.obligatoire}
        erreurExterne={banc.erreurExterne}
        onChange={setValeur}
      />
      <output data-testid={`valeur-${banc.id}`}>{valeur}</output>
    </section>
  );
}

render(
  <div>
    {bancs.map((banc) => (
      <ChampAvecValeur key={banc.id} banc={banc} />
    ))}
  </div>,
  document.getElementById('racine') as HTMLElement,
);
