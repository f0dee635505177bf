// The module screen as the root mounts it: the current module's definition and the callbacks
// that keep the root's navigation state in step with the screen.
// Loaded on first opening through the screen registry, with the whole module screen behind it.
import { EcranModule, type MutationExterne } from './module';
import { useMemo } from 'preact/hooks';
import type { ProprietesEcran } from './shell';
import { envoyerMutationTelephone } from './lan/envoi-telephone';
import { lireIssue, operationsDeLaFile, oublierRefus, refusPourModule } from './lan/gardes-membres';

export function EcranModuleMonte({ racine, raccords, derives }: ProprietesEcran) {
  const { etat } = racine;
  const definition = derives.definitionModuleCourant;
  const secondaire = etat.modeSecondaire;
  const operationsEnAttente = useMemo(() => operationsDeLaFile(etat.fileHorsLigne), [etat.fileHorsLigne]);
  return (
    <EcranModule
      config={definition}
      utilisateur={etat.compteCourant?.identifiant ?? ''}
      role={etat.compteCourant?.role ?? ''}
      devise={etat.structure.devise}
      structure={etat.structure}
      modeFormation={etat.modeFormation}
      tablesExternes={secondaire ? etat.tablesExternes : undefined}
      refusExternes={secondaire && !etat.modeFormation ? refusPourModule(etat.refusWifi, etat.compteCourant, definition.table) : undefined}
      onOublierRefus={secondaire ? (op: string) => oublierRefus(racine, op) : undefined}
      operationsEnAttente={secondaire ? operationsEnAttente : undefined}
      issueOperation={secondaire ? lireIssue : undefined}
      // On a staff phone the change is kept on it, under its member, before anything is awaited.
      onMutationExterne={
        secondaire ? (mutation: MutationExterne, quandGardee?: () => void) => envoyerMutationTelephone(racine, mutation, quandGardee) : undefined
      }
      onDirtyChange={(modifie) => racine.modifier({ formulaireModifie: modifie })}
      onVueChange={(sousVue) => racine.modifier({ sousVueModule: sousVue })}
      onEntrainerFormulaire={(moduleId) => racine.modifier({ moduleCourant: moduleId, modeFormation: true })}
      onDonneesModifiees={() => {
        void racine.recompterFiches();
        const maintenant = racine.lire();
        if (!maintenant.modeSecondaire && maintenant.etatWifiCourant.actif) raccords.apresModificationDonnees?.(racine);
      }}
    />
  );
}
