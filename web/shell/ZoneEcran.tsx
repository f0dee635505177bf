// The main area: the one screen of `ecranCourant`, mounted under its rights.
import { modulesMetier } from '../catalogue';
import { ecranRefuse } from './acces';
import type { ContexteRacine } from './etat';
import type { RaccordsApplication } from './raccords';
import { TableauDeBord } from './TableauDeBord';
import { EcranModuleMonte } from './EcranModuleMonte';

function EcranIndisponible({ titre }: { titre: string }) {
  return (
    <section class="kestro-card kestro-ecran-indisponible">
      <h2>{titre}</h2>
      <p>Cet écran n'est pas encore disponible dans cette version.</p>
    </section>
  );
}

export function ZoneEcran({
  racine,
  raccords,
  titre,
}: {
  racine: ContexteRacine;
  raccords: RaccordsApplication;
  titre: string;
}) {
  const { etat, droits } = racine;
  const ecran = etat.ecranCourant;
  if (ecran === 'accueil') {
    return (
      <TableauDeBord
        racine={racine}
        ouvrirRapportSynthese={
          raccords.ouvrirRapportSynthese ? () => raccords.ouvrirRapportSynthese?.(racine) : undefined
        }
        acquitterBienvenueMaj={raccords.acquitterBienvenueMaj}
      />
    );
  }
  if (ecran === 'module') {
    const definition = modulesMetier.find((m) => m.id === etat.moduleCourant) ?? modulesMetier[0];
    return <EcranModuleMonte racine={racine} raccords={raccords} definition={definition} />;
  }
  if (ecranRefuse(ecran, droits, etat.modeSecondaire)) return null;
  const rendre = raccords.ecrans?.[ecran];
  return rendre ? rendre(racine) : <EcranIndisponible titre={titre} />;
}
