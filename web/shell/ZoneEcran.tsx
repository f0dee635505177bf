// The main area: the one screen of `ecranCourant`, mounted under its rights.
import { ecranRefuse } from './acces';
import type { ValeursDerivees } from './derives';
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
  derives,
  raccords,
}: {
  racine: ContexteRacine;
  derives: ValeursDerivees;
  raccords: RaccordsApplication;
}) {
  const { etat, droits } = racine;
  const ecran = etat.ecranCourant;
  if (ecran === 'accueil') {
    return (
      <TableauDeBord
        racine={racine}
        derives={derives}
        ouvrirRapportSynthese={
          raccords.ouvrirRapportSynthese ? () => raccords.ouvrirRapportSynthese?.(racine) : undefined
        }
        acquitterBienvenueMaj={raccords.acquitterBienvenueMaj}
      />
    );
  }
  if (ecran === 'module') {
    return <EcranModuleMonte racine={racine} raccords={raccords} definition={derives.definitionModuleCourant} />;
  }
  if (ecranRefuse(ecran, droits, etat.modeSecondaire)) return null;
  const rendre = raccords.ecrans?.[ecran];
  return rendre ? rendre(racine) : <EcranIndisponible titre={derives.definitionEcran.titreDefaut} />;
}
