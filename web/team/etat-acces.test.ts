import { describe, expect, test, vi } from 'vitest';
import { racineEssai } from '../session/racine-essai.test-outils';
import { structureParDefaut } from '../settings';
import { documentAccesEquipe, nomBaseEtatAccesEquipe, ouvrirEtatAccesEquipe } from './etat-acces';

const comptes = [
  { id: 'p', identifiant: 'dir', nom_complet: 'Mme Koné', role: 'proprietaire', actif: true },
  { id: 'a', identifiant: 'awa', nom_complet: 'Awa Diop', role: 'gestionnaire', actif: true, premier_acces: true },
  { id: 'b', identifiant: 'paul', nom_complet: 'Paul M.', role: 'operateur', actif: false, premier_acces: false },
  { id: 'c', identifiant: 'zoe', nom_complet: 'Zoé', role: 'lecteur', actif: true },
];

describe('état des accès d’équipe', () => {
  const structure = { ...structureParDefaut, nomOrganisme: 'Résidence Les Palmiers' };
  const arrete = { actif: false, ip: '127.0.0.1', port: 47820, url_base: '', sessions: [], demandes: [], revision: 0 };

  test('une ligne par compte, dans l’ordre ; le propriétaire sans premier accès', () => {
    const document = documentAccesEquipe({ etatWifiCourant: arrete, listeComptes: comptes, structure }, 'portrait', '02/03/2026');
    expect(document).toEqual({
      titre: "État des accès d'équipe & partage Wi-Fi local",
      sousTitre: 'Serveur Wi-Fi local arrêté',
      reference: 'EQP-QMV',
      dateDocument: '02/03/2026',
      structure,
      orientation: 'portrait',
      entetes: ['Identifiant', 'Nom complet', 'Rôle', 'Premier accès', 'Statut'],
      alignements: ['left', 'left', 'center', 'center', 'center'],
      lignes: [
        ['dir', 'Mme Koné', 'Propriétaire', '—', 'Actif'],
        ['awa', 'Awa Diop', 'Gestionnaire', 'À personnaliser', 'Actif'],
        ['paul', 'Paul M.', 'Opérateur', 'Personnalisé', 'Révoqué'],
        ['zoe', 'Zoé', 'Lecteur', 'Personnalisé', 'Actif'],
      ],
      signable: true,
    });
  });

  test('pendant le partage, le sous-titre donne l’adresse du serveur', () => {
    const actif = { ...arrete, actif: true, url_base: 'http://192.168.1.20:47820' };
    expect(documentAccesEquipe({ etatWifiCourant: actif, listeComptes: [], structure }, 'landscape').sousTitre).toBe(
      'Serveur Wi-Fi actif : http://192.168.1.20:47820',
    );
  });

  test('aperçu : le visualiseur de l’application s’ouvre en portrait, reconstruit à chaque orientation', async () => {
    const racine = racineEssai({ listeComptes: comptes, statutOperation: 'ancien' });
    await ouvrirEtatAccesEquipe(racine);
    const ouvert = racine.etat.documentOuvert!;
    expect(racine.etat.statutOperation).toBe('');
    expect(ouvert.nomBaseFichier).toBe(nomBaseEtatAccesEquipe);
    expect(nomBaseEtatAccesEquipe).toBe('Equipe-WiFi-qmv');
    expect(ouvert.orientation).toBe('portrait');
    expect(ouvert.construireOptions('landscape')).toMatchObject({ orientation: 'landscape', lignes: expect.any(Array) });
    // Rebuilt from the state of the moment: an account added since appears.
    racine.modifier({ listeComptes: comptes.slice(0, 1) });
    expect(ouvert.construireOptions('portrait').lignes).toHaveLength(1);
  });

  test('imprimer : le document portrait part à l’impression, le visualiseur reste fermé', async () => {
    const imprimer = vi.fn(async () => ({ ok: true }));
    const racine = racineEssai({ listeComptes: comptes });
    await ouvrirEtatAccesEquipe(racine, true, imprimer);
    expect(imprimer).toHaveBeenCalledWith(expect.objectContaining({ orientation: 'portrait', titre: "État des accès d'équipe & partage Wi-Fi local" }));
    expect(racine.etat.documentOuvert).toBeNull();
    await ouvrirEtatAccesEquipe(racine, true, async () => {
      throw new Error('impression refusée');
    });
    expect(racine.etat.documentOuvert).toBeNull();
  });
});
