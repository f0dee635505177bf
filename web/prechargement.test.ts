import { expect, test } from 'vitest';
import { registreEcrans } from './registre';
import { creerCacheEcrans, droitsDuRole, type DefinitionEcran, type IdEcran } from './shell';
import { prechargerEcransCollaborateur } from './shell/prechargement';

/** The registry's entries (or some of them, altered), with loaders that record their calls. */
function definitionsSuivies(definitions: readonly DefinitionEcran[]) {
  const demandes: IdEcran[] = [];
  const suivies = definitions.map((definition) => ({
    ...definition,
    charger:
      definition.charger &&
      (async () => {
        demandes.push(definition.ecran);
        return () => null;
      }),
  }));
  return { demandes, suivies };
}

test('un appareil d’équipe reçoit aussitôt chaque écran qu’il peut ouvrir, et pas ceux du patron', async () => {
  const cache = creerCacheEcrans();
  const { demandes, suivies } = definitionsSuivies(Object.values(registreEcrans));
  prechargerEcransCollaborateur(cache, suivies, droitsDuRole('gestionnaire'));
  const attendus: IdEcran[] = ['module', 'mises_a_jour', 'formation', 'aide', 'apropos'];
  await Promise.all(attendus.map((ecran) => cache.attendre(ecran)));
  expect([...demandes].sort()).toEqual([...attendus].sort());
  for (const ecran of attendus) expect(cache.lire(ecran, async () => () => null).etat).toBe('pret');
});

test('un écran ouvert à tous les appareils mais demandant un droit que le rôle n’a pas n’est pas téléchargé', () => {
  const { demandes, suivies } = definitionsSuivies([{ ...registreEcrans.aide, droit: 'peutGererEquipe' }]);
  prechargerEcransCollaborateur(creerCacheEcrans(), suivies, droitsDuRole('lecteur'));
  prechargerEcransCollaborateur(creerCacheEcrans(), suivies, droitsDuRole('proprietaire'));
  return Promise.resolve().then(() => expect(demandes).toEqual(['aide']));
});
